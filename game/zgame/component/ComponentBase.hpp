// The component pattern of the board's objects: a base class wiring up to three
// companions, a state machine wrapper, a layout holding the display parts and a constant
// data record. The wrapper is typed by the component's own state and input enums, so the
// component base that holds it (GridBaseBase, BlockBase) names it; ComponentBase keeps
// the parts every component shares. State behaviour is a table of handlers per state: one
// run on entering the state and one on leaving it; a state without a handler is skipped.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fsm.hpp"
#include "libs/GameObject.hpp"

namespace zen {

class ComponentBase;

/// The layout companion: a Sprite with a fixed id and one entry per named control.
class ComponentLayout : public Sprite {
public:
    ComponentLayout(std::string layoutId, eng::TablePtr params = nullptr)
        : Sprite(std::move(params)), id(std::move(layoutId)) {}
    const std::string id;
    /// The control of that name that setupView built, or null.
    eng::DisplayPtr getControl(const std::string& name) const;
    void setControl(const std::string& name, eng::DisplayPtr obj) { controls_[name] = std::move(obj); }

protected:
    std::map<std::string, eng::DisplayPtr> controls_;
};

/// The state machine wrapper: the component's transition table, running the handlers
/// registered for each state on entry and leave while it is active.
template <class State, class Input>
class ComponentFSM {
public:
    using Machine = eng::StateMachine<State, Input>;
    using Transition = typename Machine::Transition;
    using Rule = typename Machine::Rule;
    using Handler = std::function<void(const Transition&)>;

    ComponentFSM(std::string fsmId, ComponentBase& t, std::vector<Rule> rules)
        : id(std::move(fsmId)), target(&t), machine_(std::move(rules)) {}
    ComponentFSM(const ComponentFSM&) = delete;
    ComponentFSM& operator=(const ComponentFSM&) = delete;

    const std::string id;
    ComponentBase* target;
    bool active = true;

    void doEvent(Input input) {
        if (active) machine_.fire(input);
    }
    void doEvent(Input input, std::vector<eng::Value> args) {
        if (active) machine_.fire(input, std::move(args));
    }
    /// None until the component has fired its first input.
    const std::optional<State>& getState() const { return machine_.current(); }
    /// Marks the wrapper inactive; inputs are ignored and handlers skipped from then on.
    void destroy() { active = false; }
    /// Registers the entry (`on` + state) and leave (`onleave` + state) behaviour; a later
    /// registration for the state replaces the earlier one. No handler refuses a change.
    void setStateHandlers(State state, Handler on, Handler onleave = nullptr) {
        machine_.onEnter(state, [this, on = std::move(on)](const Transition& t) {
            if (active && on) on(t);
        });
        machine_.onLeave(state, [this, onleave = std::move(onleave)](const Transition& t) {
            if (active && onleave) onleave(t);
            return true;
        });
    }

private:
    Machine machine_;
};

/// What a concrete component gives its base.
struct ComponentSpec {
    std::string name;      // `Block`, `GridBase`, ...: the data record's config id
    bool withFSM = false;  // the component base holds a state machine wrapper
    std::function<std::unique_ptr<ComponentLayout>(const eng::TablePtr& params)> makeLayout;  // null: none
    bool withData = true;
};

class ComponentBase : public GameObject {
public:
    ComponentBase(eng::TablePtr params, const ComponentSpec& form);
    ~ComponentBase() override;

    ComponentLayout* getLayout() const { return layout_.get(); }
    const eng::TablePtr& getData() const { return data_; }
    eng::DisplayPtr getControl(const std::string& name) const;
    /// Layout destroyed, then tweens and timers cancelled, then the view removed. The
    /// state machine wrapper survives (its own destroy only marks it inactive).
    void destroy() override;

    /// Which companions exist: "FSM", "Layout", "Data".
    std::set<std::string> component_name_list;

private:
    std::unique_ptr<ComponentLayout> layout_;
    eng::TablePtr data_;
};

}  // namespace zen
