#include "libs/loading/LoadingBase.hpp"

#include "engine/core/log.hpp"

namespace zen {

LoadingBase::LoadingBase(eng::TablePtr params)
    : Sprite(std::move(params)),
      fsm_(std::make_unique<eng::StateMachine>(std::vector<eng::TransitionRule>{
          {"event_start", {eng::StateMachine::kAny}, "prepare"},
          {"event_run", {"prepare"}, "loading"},
          {"event_done", {"loading"}, "finish"},
      })) {
    for (const char* s : {"prepare", "loading", "finish"}) {
        const std::string st = s;
        fsm_->onEnter(st, [this, st](const eng::Transition&) { onEnterState(st); });
        fsm_->onLeave(st, [this, st](const eng::Transition&) {
            onLeaveState(st);
            return true;
        });
    }
}

LoadingBase::~LoadingBase() = default;

void LoadingBase::doEvent(const std::string& event) {
    if (fsm_) fsm_->fire(event);
}

void LoadingBase::update(double frameTime, int count, int total) {
    beforeUpdate(frameTime, count, total);
    if (fsm_ && !fsm_->inTransition()) execute(fsm_->current(), frameTime, count, total);
    afterUpdate(frameTime, count, total);
}

void LoadingBase::destroy() {
    fsm_.reset();
    Sprite::destroy();
}

LoadingImpl::LoadingImpl(eng::TablePtr params) : LoadingBase(std::move(params)) { init(); }

void LoadingImpl::setupView(const eng::TablePtr& params) {
    auto img = eng::Image::fromFile("img/loading.png", 97, 97);
    img->name = "img/loading.png";
    img->setPosition((*params)["cx"].asNumber(), (*params)["cy"].asNumber());
    spinner_ = img;
    insert(img);
}

bool LoadingImpl::execute(const std::string& state, double frameTime, int, int) {
    if (state != "loading") return false;
    // 100 degrees per millisecond of frame time.
    if (spinner_) spinner_->rotation += frameTime * 100;
    return true;
}

void LoadingImpl::onEnterState(const std::string& state) {
    eng::log::debug("LoadingImpl :: on" + state);
    if (state == "prepare") doEvent("event_run");
}

void LoadingImpl::onLeaveState(const std::string& state) { eng::log::debug("LoadingImpl :: onleave" + state); }

}  // namespace zen
