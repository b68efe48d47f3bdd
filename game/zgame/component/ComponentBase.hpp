// The component pattern of the board's objects: a base class wiring up to three
// companions, a state machine wrapper, a layout holding the display parts and a constant
// data record. State behaviour is a table of handlers per state: one run on entering the
// state and one on leaving it; a state without a handler is simply skipped.
#pragma once

#include <functional>
#include <map>
#include <memory>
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

/// The state machine wrapper: the component's transition table, calling the target's
/// handlers on entry and leave.
class ComponentFSM {
public:
    ComponentFSM(std::string fsmId, ComponentBase& target, std::vector<eng::TransitionRule> rules);
    const std::string id;
    ComponentBase* target;
    bool active = true;

    void doEvent(const std::string& input, std::vector<eng::Value> args = {});
    const std::string& getState() const { return machine_.current(); }
    /// Marks the wrapper inactive; inputs are ignored from then on.
    void destroy() { active = false; }
    eng::StateMachine& machine() { return machine_; }

private:
    eng::StateMachine machine_;
};

/// What a concrete component gives its base.
struct ComponentSpec {
    std::string name;                       // `Block`, `GridBase`, ...: the data record's config id
    std::string fsmId;                      // empty: no state machine
    std::vector<eng::TransitionRule> rules;
    std::function<std::unique_ptr<ComponentLayout>(const eng::TablePtr& params)> makeLayout;  // null: none
    bool withData = true;
};

class ComponentBase : public GameObject {
public:
    ComponentBase(eng::TablePtr params, const ComponentSpec& form);
    ~ComponentBase() override;

    ComponentLayout* getLayout() const { return layout_.get(); }
    ComponentFSM* getFSM() const { return fsm_.get(); }
    const eng::TablePtr& getData() const { return data_; }
    eng::DisplayPtr getControl(const std::string& name) const;
    /// The machine's current state, or empty without one.
    std::string getState() const;
    void doEvent(const std::string& input, std::vector<eng::Value> args = {});
    /// Layout destroyed, then tweens and timers cancelled, then the view removed. The
    /// state machine wrapper survives (its own destroy only marks it inactive).
    void destroy() override;

    /// Which companions exist: "FSM", "Layout", "Data".
    std::set<std::string> component_name_list;

    using EnterHandler = std::function<void(const eng::Transition&)>;
    using LeaveHandler = std::function<void(const eng::Transition&)>;

protected:
    /// Registers the entry (`on` + state) and leave (`onleave` + state) behaviour.
    void setStateHandlers(const std::string& state, EnterHandler on, LeaveHandler onleave = nullptr);

private:
    friend class ComponentFSM;
    void enter(const std::string& state, const eng::Transition& t);
    void leave(const std::string& state, const eng::Transition& t);

    std::unique_ptr<ComponentFSM> fsm_;
    std::unique_ptr<ComponentLayout> layout_;
    eng::TablePtr data_;
    std::map<std::string, std::pair<EnterHandler, LeaveHandler>> handlers_;
};

}  // namespace zen
