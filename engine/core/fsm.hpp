// Finite-state machine over an enum of states and an enum of inputs.
//
// A machine is a table of transitions {input, source states, destination}; a source of
// `anyState` matches every state. It starts in no state and enters nothing by itself:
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
//
// The machine keeps no text of its own. Where a state or an input has one (shown to a
// player or a test harness), the enum's owner gives it one `toText` function; the machine
// finds it by argument-dependent lookup for its error messages and falls back to the
// enumerator's number without one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/value_fwd.hpp"

namespace eng {

/// Stands for every state as the source of a transition.
struct AnyState {};
inline constexpr AnyState anyState{};

/// What firing an input did.
enum class Fired {
    Changed,  // the transition ran
    Ignored,  // no transition of the table matches the current state
    Refused,  // the leave callback refused
    Queued,   // fired from a callback: runs once the running transition completes
};

/// The text of a state or an input: its owner's `toText` where there is one, else its
/// number.
template <class E>
std::string enumText(E value) {
    static_assert(std::is_enum_v<E>);
    if constexpr (requires { toText(value); })
        return std::string(toText(value));
    else
        return "#" + std::to_string(static_cast<long long>(value));
}

template <class State, class Input>
class StateMachine {
    static_assert(std::is_enum_v<State> && std::is_enum_v<Input>);

public:
    /// Inputs fired from callbacks in one go, beyond which the machine assumes a loop.
    static constexpr size_t kMaxChained = 10000;

    /// What a callback is told about the transition under way.
    struct Transition {
        Input input;
        std::optional<State> from;  // none for the machine's first transition
        State to;
        std::vector<Value> args;
    };

    /// The source states of a row: some named states, or any state.
    class Sources {
    public:
        Sources(AnyState) : any_(true) {}
        Sources(State s) : states_{s} {}
        Sources(std::initializer_list<State> states) : states_(states) {}
        bool any() const { return any_; }
        const std::vector<State>& states() const { return states_; }
        bool empty() const { return !any_ && states_.empty(); }
        bool matches(const std::optional<State>& s) const {
            return any_ || (s && std::find(states_.begin(), states_.end(), *s) != states_.end());
        }

    private:
        bool any_ = false;
        std::vector<State> states_;
    };

    /// One row of the transition table.
    struct Rule {
        Input input;
        Sources from;
        State to;
    };

    using EnterCallback = std::function<void(const Transition&)>;
    /// Returning false refuses the transition: the state stays as it is.
    using LeaveCallback = std::function<bool(const Transition&)>;

    /// Throws std::invalid_argument for a row without a source state.
    explicit StateMachine(std::vector<Rule> rules) : rules_(std::move(rules)) {
        for (const Rule& r : rules_)
            if (r.from.empty())
                throw std::invalid_argument("state machine: transition '" + enumText(r.input) +
                                            "' has no source state");
    }

    /// One callback per state and kind; a later one replaces an earlier one.
    void onEnter(State state, EnterCallback callback) { enter_[state] = std::move(callback); }
    void onLeave(State state, LeaveCallback callback) { leave_[state] = std::move(callback); }

    Fired fire(Input input) { return fire(input, {}); }
    Fired fire(Input input, std::vector<Value> args) {
        if (busy_) {
            queue_.push_back({input, std::move(args)});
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

        const Fired result = run(input, std::move(args));
        size_t chained = 0;
        while (!queue_.empty()) {
            Pending next = std::move(queue_.front());
            queue_.pop_front();
            if (++chained > kMaxChained)
                throw std::runtime_error("state machine: inputs keep firing each other from callbacks; stopped at '" +
                                         enumText(next.input) + "' in state '" +
                                         (current_ ? enumText(*current_) : std::string("none")) + "'");
            run(next.input, std::move(next.args));
        }
        return result;
    }

    /// The current state; none before the first transition.
    const std::optional<State>& current() const { return current_; }
    bool is(State state) const { return current_ == state; }
    /// Whether an input has a transition from the current state (leave callbacks aside).
    bool can(Input input) const { return match(input) != nullptr; }
    /// True while a transition's callbacks run.
    bool inTransition() const { return busy_; }

    /// Every state the table names (sources and destinations), in table order.
    std::vector<State> states() const {
        std::vector<State> out;
        auto add = [&out](State s) {
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        };
        for (const Rule& r : rules_) {
            for (State s : r.from.states()) add(s);
            add(r.to);
        }
        return out;
    }
    const std::vector<Rule>& rules() const { return rules_; }

private:
    struct Pending {
        Input input;
        std::vector<Value> args;
    };

    const Rule* match(Input input) const {
        for (const Rule& r : rules_)
            if (r.input == input && r.from.matches(current_)) return &r;
        return nullptr;
    }

    Fired run(Input input, std::vector<Value> args) {
        const Rule* rule = match(input);
        if (!rule) return Fired::Ignored;
        Transition t{input, current_, rule->to, std::move(args)};
        // Copies: a callback may replace its own registration while it runs.
        if (t.from) {
            if (auto it = leave_.find(*t.from); it != leave_.end() && it->second) {
                LeaveCallback leave = it->second;
                if (!leave(t)) return Fired::Refused;
            }
        }
        current_ = t.to;
        if (auto it = enter_.find(t.to); it != enter_.end() && it->second) {
            EnterCallback enter = it->second;
            enter(t);
        }
        return Fired::Changed;
    }

    std::vector<Rule> rules_;
    std::map<State, EnterCallback> enter_;
    std::map<State, LeaveCallback> leave_;
    std::optional<State> current_;
    bool busy_ = false;
    std::deque<Pending> queue_;
};

}  // namespace eng
