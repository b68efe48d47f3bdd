#include "zgame/component/ComponentBase.hpp"

namespace zen {

eng::DisplayPtr ComponentLayout::getControl(const std::string& name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

ComponentFSM::ComponentFSM(std::string fsmId, ComponentBase& t, std::vector<eng::TransitionRule> rules)
    : id(std::move(fsmId)), target(&t), machine_(std::move(rules)) {
    for (const std::string& state : machine_.states()) {
        machine_.onEnter(state, [this, state](const eng::Transition& tr) {
            if (active && target) target->enter(state, tr);
        });
        machine_.onLeave(state, [this, state](const eng::Transition& tr) {
            if (active && target) target->leave(state, tr);
            return true;
        });
    }
}

void ComponentFSM::doEvent(const std::string& input, std::vector<eng::Value> args) {
    if (!active) return;
    machine_.fire(input, std::move(args));
}

ComponentBase::ComponentBase(eng::TablePtr params, const ComponentSpec& form) : GameObject(std::move(params)) {
    if (!form.fsmId.empty()) {
        fsm_ = std::make_unique<ComponentFSM>(form.fsmId, *this, form.rules);
        component_name_list.insert("FSM");
    }
    if (form.makeLayout) {
        auto lp = eng::Table::make();
        layout_ = form.makeLayout(lp);
        insert(layout_->getView());
        component_name_list.insert("Layout");
    }
    if (form.withData) {
        data_ = eng::Table::make();
        auto config = eng::Table::make();
        config->set("id", form.name);
        data_->set("config", config);
        component_name_list.insert("Data");
    }
}

ComponentBase::~ComponentBase() {
    if (fsm_) fsm_->target = nullptr;
}

eng::DisplayPtr ComponentBase::getControl(const std::string& name) const {
    return layout_ ? layout_->getControl(name) : nullptr;
}

std::string ComponentBase::getState() const { return fsm_ ? fsm_->getState() : std::string(); }

void ComponentBase::doEvent(const std::string& input, std::vector<eng::Value> args) {
    if (fsm_) fsm_->doEvent(input, std::move(args));
}

void ComponentBase::setStateHandlers(const std::string& state, EnterHandler on, LeaveHandler onleave) {
    handlers_[state] = {std::move(on), std::move(onleave)};
}

void ComponentBase::enter(const std::string& state, const eng::Transition& t) {
    auto it = handlers_.find(state);
    if (it != handlers_.end() && it->second.first) it->second.first(t);
}

void ComponentBase::leave(const std::string& state, const eng::Transition& t) {
    auto it = handlers_.find(state);
    if (it != handlers_.end() && it->second.second) it->second.second(t);
}

void ComponentBase::destroy() {
    if (layout_) layout_->destroy();
    GameObject::destroy();
}

}  // namespace zen
