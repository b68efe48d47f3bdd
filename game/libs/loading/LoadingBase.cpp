/*
 * Drives the loading screen through a state machine: doEvent fires inputs, update runs the current
 * state's step, and the machine's hooks call the virtual enter and leave methods. In LoadingImpl,
 * entering Prepare fires Run, which carries the screen on to Loading, where the spinner turns
 * until Done.
 */
#include "libs/loading/LoadingBase.hpp"

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

const char* toText(LoadingState state) {
    switch (state) {
        case LoadingState::Prepare: return "prepare";
        case LoadingState::Loading: return "loading";
        case LoadingState::Finish: return "finish";
    }
    return "";
}

const char* toText(LoadingInput input) {
    switch (input) {
        case LoadingInput::Start: return "event_start";
        case LoadingInput::Run: return "event_run";
        case LoadingInput::Done: return "event_done";
    }
    return "";
}

// Start is accepted in any state, so it also takes a finished screen back to Prepare; Run counts
// only in Prepare and Done only in Loading.
LoadingBase::LoadingBase(eng::TablePtr params)
    : Sprite(std::move(params)),
      fsm_(std::make_unique<Machine>(std::vector<Machine::Rule>{
          {LoadingInput::Start, eng::anyState, LoadingState::Prepare},
          {LoadingInput::Run, LoadingState::Prepare, LoadingState::Loading},
          {LoadingInput::Done, LoadingState::Loading, LoadingState::Finish},
      })) {
    // No input is fired in this constructor, so the virtual hooks run only later, when a derived
    // class's overrides can be reached.
    for (LoadingState st : fsm_->states()) {
        fsm_->onEnter(st, [this, st](const Machine::Transition&) { onEnterState(st); });
        fsm_->onLeave(st, [this, st](const Machine::Transition&) {
            onLeaveState(st);
            return true;
        });
    }
}

LoadingBase::~LoadingBase() = default;

void LoadingBase::doEvent(LoadingInput input) {
    if (fsm_) fsm_->fire(input);
}

void LoadingBase::update(double frameTime, int count, int total) {
    beforeUpdate(frameTime, count, total);
    // No step runs before Start, after destroy or during a transition; the hooks around it run
    // regardless.
    if (fsm_ && fsm_->current() && !fsm_->inTransition()) execute(*fsm_->current(), frameTime, count, total);
    afterUpdate(frameTime, count, total);
}

void LoadingBase::destroy() {
    fsm_.reset();
    Sprite::destroy();
}

// Calls init() here and not in the base constructor, where virtual calls would not reach this
// class's overrides.
LoadingImpl::LoadingImpl(eng::TablePtr params) : LoadingBase(std::move(params)) { init(); }

void LoadingImpl::setupView(const eng::TablePtr& params) {
    auto img = eng::Image::fromFile("img/loading.png", 97, 97);
    img->name = "img/loading.png";
    img->setPosition((*params)["cx"].asNumber(), (*params)["cy"].asNumber());
    spinner_ = img;
    insert(img);
}

bool LoadingImpl::execute(LoadingState state, double frameTime, int, int) {
    if (state != LoadingState::Loading) return false;
    // 100 degrees per millisecond of frame time.
    if (spinner_) spinner_->rotation += frameTime * 100;
    return true;
}

void LoadingImpl::onEnterState(LoadingState state) {
    eng::log::debug(std::string("LoadingImpl :: on") + toText(state));
    if (state == LoadingState::Prepare) doEvent(LoadingInput::Run);
}

void LoadingImpl::onLeaveState(LoadingState state) {
    eng::log::debug(std::string("LoadingImpl :: onleave") + toText(state));
}

}  // namespace zen
