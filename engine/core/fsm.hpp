// Finite-state machine driven by named inputs.
//
// A machine is a table of transitions {input, source states, destination}; a source of
// "*" matches every state. It starts in the state "none" and enters nothing by itself:
// the owner fires the first input. Firing an input looks up the first transition of the
// table whose input matches and whose source is the current state (or any); with none the
// input is ignored (no change, no callback). Otherwise the leave callback of the current
// state runs and may refuse by returning false; if it does not, the state changes and the
// entry callback of the new state runs. A transition to the state the machine already
// stands in still runs both callbacks.
//
// Re-entrancy: callbacks may fire inputs on their own machine (the loading screen fires
// its next input from an entry callback). Such an input is queued and fired, in order,
// once the running transition has completed, entry callback included; fire() then answers
// Queued. Each transition therefore runs leave, change, enter without interruption, and
// a queued input is matched against the state reached by then. Code in a callback that
// fires an input and reads current() right after still sees the transition in progress.
// A callback that throws ends the running transition where it is (the state has changed
// when the throw came from the entry callback), drops the queued inputs and propagates.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/value.hpp"

namespace eng {

/// What a callback is told about the transition under way.
struct Transition {
    std::string name;  // the input
    std::string from;
    std::string to;
    std::vector<Value> args;
};

/// One row of the transition table.
struct TransitionRule {
    std::string name;               // the input
    std::vector<std::string> from;  // source states; "*" stands for every state
    std::string to;
};

class StateMachine {
public:
    static constexpr const char* kAny = "*";
    static constexpr const char* kNone = "none";
    /// Inputs fired from callbacks in one go, beyond which the machine assumes a loop.
    static constexpr size_t kMaxChained = 10000;

    using EnterCallback = std::function<void(const Transition&)>;
    /// Returning false refuses the transition: the state stays as it is.
    using LeaveCallback = std::function<bool(const Transition&)>;

    enum class Fired {
        Changed,  // the transition ran
        Ignored,  // no transition of the table matches the current state
        Refused,  // the leave callback refused
        Queued,   // fired from a callback: runs once the running transition completes
    };

    /// Throws std::invalid_argument for a row without input, sources or destination, or
    /// with "*" as its destination.
    explicit StateMachine(std::vector<TransitionRule> rules);

    /// One callback per state and kind; a later one replaces an earlier one.
    void onEnter(const std::string& state, EnterCallback callback);
    void onLeave(const std::string& state, LeaveCallback callback);

    Fired fire(const std::string& name, std::vector<Value> args = {});

    const std::string& current() const { return current_; }
    bool is(const std::string& state) const { return current_ == state; }
    /// Whether an input has a transition from the current state (leave callbacks aside).
    bool can(const std::string& name) const { return match(name) != nullptr; }
    /// True while a transition's callbacks run.
    bool inTransition() const { return busy_; }

    /// Every state the table names (sources and destinations, "*" aside), in table order.
    std::vector<std::string> states() const;
    const std::vector<TransitionRule>& rules() const { return rules_; }

private:
    struct Pending {
        std::string name;
        std::vector<Value> args;
    };

    const TransitionRule* match(const std::string& name) const;
    Fired run(const std::string& name, std::vector<Value> args);

    std::vector<TransitionRule> rules_;
    std::map<std::string, EnterCallback> enter_;
    std::map<std::string, LeaveCallback> leave_;
    std::string current_ = kNone;
    bool busy_ = false;
    std::deque<Pending> queue_;
};

}  // namespace eng
