/*
 * Runs a table of named transitions over one current state, with callbacks that can veto leaving a
 * state or react to entering one. fire is the way in: it runs the input at once, or queues it when
 * a callback fires during a running transition, so transitions never nest. The outermost fire then
 * works through the queue in order before it returns.
 */
#include "engine/core/fsm.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace eng {

StateMachine::StateMachine(std::vector<TransitionRule> rules) : rules_(std::move(rules)) {
    for (const TransitionRule& r : rules_) {
        if (r.name.empty()) throw std::invalid_argument("state machine: a transition has no input");
        if (r.from.empty())
            throw std::invalid_argument("state machine: transition '" + r.name +
                                        "' has no source state");
        // The destination is stored as the current state as it stands, so the wildcard would
        // become a state of its own.
        if (r.to.empty() || r.to == kAny)
            throw std::invalid_argument("state machine: transition '" + r.name +
                                        "' needs a named destination state");
    }
}

void StateMachine::onEnter(const std::string& state, EnterCallback callback) {
    enter_[state] = std::move(callback);
}

void StateMachine::onLeave(const std::string& state, LeaveCallback callback) {
    leave_[state] = std::move(callback);
}

// The first fitting rule in table order wins, so a rule for a particular state must come before a
// wildcard rule with the same input.
const TransitionRule* StateMachine::match(const std::string& name) const {
    for (const TransitionRule& r : rules_) {
        if (r.name != name) continue;
        for (const std::string& s : r.from)
            if (s == kAny || s == current_) return &r;
    }
    return nullptr;
}

std::vector<std::string> StateMachine::states() const {
    std::vector<std::string> out;
    auto add = [&out](const std::string& s) {
        if (s != kAny && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    for (const TransitionRule& r : rules_) {
        for (const std::string& s : r.from) add(s);
        add(r.to);
    }
    return out;
}

StateMachine::Fired StateMachine::run(const std::string& name, std::vector<Value> args) {
    const TransitionRule* rule = match(name);
    if (!rule) return Fired::Ignored;
    Transition t{name, current_, rule->to, std::move(args)};
    // Copies: a callback may replace its own registration while it runs.
    if (auto it = leave_.find(t.from); it != leave_.end() && it->second) {
        LeaveCallback leave = it->second;
        // A refusal returns before current_ changes, so the machine stays where it was and no
        // enter callback runs.
        if (!leave(t)) return Fired::Refused;
    }
    // Set before the enter callback, which therefore already sees the new state; if that callback
    // throws, the change stands.
    current_ = t.to;
    if (auto it = enter_.find(t.to); it != enter_.end() && it->second) {
        EnterCallback enter = it->second;
        enter(t);
    }
    return Fired::Changed;
}

StateMachine::Fired StateMachine::fire(const std::string& name, std::vector<Value> args) {
    if (busy_) {
        queue_.push_back({name, std::move(args)});
        return Fired::Queued;
    }
    // Clears the busy mark and the queue however the callbacks end.
    struct Busy {
        StateMachine& m;
        explicit Busy(StateMachine& machine) : m(machine) { m.busy_ = true; }
        ~Busy() {
            m.busy_ = false;
            m.queue_.clear();
        }
    } busy(*this);

    Fired result = run(name, std::move(args));
    size_t chained = 0;
    while (!queue_.empty()) {
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        if (++chained > kMaxChained)
            throw std::runtime_error("state machine: inputs keep firing each other from callbacks; "
                                     "stopped at '" + next.name + "' in state '" + current_ + "'");
        run(next.name, std::move(next.args));
    }
    // The outcome of the caller's own input only; results of queued inputs are dropped, and a
    // refused or ignored one does not stop those behind it.
    return result;
}

}  // namespace eng
