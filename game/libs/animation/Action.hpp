// Actions: small objects that each do one thing to a target display object and then hand
// the target on to the next action of their chain. A chain is built once, started on a
// target, and runs its actions one after another; tween actions take time, the others
// complete within their start, so a run of them takes effect in order within one call.
//
//     auto blink = Fade::out({.time = 100});
//     blink->chain(FadeIn({.time = 100}))->chain(Callback::with([] { ... }));
//     blink->start(view);
//
// Every action lives in the global registry ActionManager() from its construction (and
// again from any later start) until clearAll, which cancels them all; the registry is what
// keeps fire-and-forget chains alive while they run. Each action holds its own tween set
// and timer set; cancel stops both, so a cancelled chain stops at its running action and
// never goes on. Actions are made only through the factories below.
//
// A chain keeps the clock's time, not the frames': when a tween action ends more than a
// frame before the step that noticed it (a long frame, a stall), the next action counts
// from that end rather than from now, and its tween is stepped in the same step. A chain of
// nine 100 ms fades after a 10 s stall thus finishes within that one step, every action and
// callback in order. An end within the last frame counts from now.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"
#include "engine/display/display.hpp"
#include "libs/extend/TimerLib.hpp"
#include "libs/extend/TransitionLib.hpp"

namespace zen {

class Action;
using ActionPtr = std::shared_ptr<Action>;

class Action : public std::enable_shared_from_this<Action> {
protected:
    /// Only the factories construct actions (through make), so every one is registered.
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static constexpr const char* kDefaultId = "ActionID -1";

    explicit Action(Passkey, std::string actionId = kDefaultId);
    virtual ~Action();

    /// Used in log lines.
    std::string id;
    /// Joined actions: started on the same target whenever this one starts.
    std::vector<ActionPtr> actions;
    /// The action that follows this one in its chain.
    ActionPtr next_action;
    /// The display object this action last started on.
    eng::DisplayPtr target;
    /// From start until the action finishes or is cancelled.
    bool started = false;
    /// Every tween and timer the action starts; cancel empties both.
    TransitionSet transitions;
    TimerSet timers;

    /// Starts this action and its joined actions on the target. Starting a running action
    /// logs a warning and restarts it. Throws std::invalid_argument for a null target, or
    /// one of the wrong kind (a sprite action needs a sprite).
    void start(const eng::DisplayPtr& on);
    /// Appends the action at the end of this chain; returns this action, so calls can be
    /// strung together. Throws std::invalid_argument for null or an action already in the
    /// chain (the chain would never end).
    ActionPtr chain(const ActionPtr& action);
    /// The action starts, on the same target, whenever this one starts, and runs on its own.
    /// Returns this action.
    ActionPtr join(const ActionPtr& action);
    /// Called by the action when it completes: starts next_action on the same target.
    void finished();
    /// The same, for an action that reached its end at clock time `end` (none: now).
    void finishedAt(std::optional<double> end);
    /// Cancels the joined actions and the rest of the chain, then every timer and tween of
    /// this action; none of them fires afterwards. The action may be started again.
    virtual void cancel();

    /// The last action of this chain.
    Action& last();

    /// Creates a registered action with a generated id ("<prefix><number>") unless `given`
    /// is non-empty; an empty prefix means the default id. The factories use it.
    template <class T, class... Args>
    static std::shared_ptr<T> make(const std::string& prefix, const std::string& given, Args&&... args);

protected:
    /// The kind's own work; completes at once by calling finished(), or later.
    virtual void run() = 0;
    /// Throws std::invalid_argument when this kind cannot work on the target.
    virtual void checkTarget(const eng::DisplayPtr& on) const;
    /// While run() runs: the clock time this start counts from when the chain is behind
    /// the clock; none when it starts now.
    std::optional<double> clock_;

private:
    void begin(const eng::DisplayPtr& on, std::optional<double> from);
    bool inChain(const Action* a) const;
    bool registered_ = false;
    friend class Manager;
};

/// The registry of actions and the id counter shared by all kinds.
class Manager {
public:
    /// Registered actions, in registration order.
    std::vector<ActionPtr> action_list;

    /// Cancels every registered action in registration order and empties the registry.
    void clearAll();
    /// The next number of a generated id: 1, 2, 3, ...
    int nextId() { return ++lastId_; }
    void add(const ActionPtr& action);
    bool contains(const Action* action) const;

private:
    int lastId_ = 0;
};

/// The one registry.
Manager& ActionManager();

template <class T, class... Args>
std::shared_ptr<T> Action::make(const std::string& prefix, const std::string& given, Args&&... args) {
    std::string actionId = !given.empty()  ? given
                           : prefix.empty() ? std::string(kDefaultId)
                                            : prefix + std::to_string(ActionManager().nextId());
    auto a = std::make_shared<T>(Passkey{}, std::move(actionId), std::forward<Args>(args)...);
    ActionManager().add(a);
    return a;
}

/// Does nothing and completes at once; the usual head of a chain.
class EmptyAction : public Action {
public:
    EmptyAction(Passkey k, std::string actionId) : Action(k, std::move(actionId)) {}
    /// Id "EmptyAction <n>".
    static std::shared_ptr<EmptyAction> create(const std::string& id = {});

protected:
    void run() override { finished(); }
};

/// Display properties to set; absent ones are left alone.
struct ActionProps {
    std::optional<double> x{}, y{}, xScale{}, yScale{}, alpha{}, rotation{};
};

/// Sets properties of the target, then completes at once.
class ChangePropertiesAction : public Action {
public:
    ChangePropertiesAction(Passkey k, std::string actionId, ActionProps props)
        : Action(k, std::move(actionId)), params(props) {}
    /// Keeps the default id unless one is given.
    static std::shared_ptr<ChangePropertiesAction> create(const ActionProps& props, const std::string& id = {});

    ActionProps params;

protected:
    void run() override;
};

/// Selects the sequence `name` on the target sprite and plays it; when the sprite reports
/// that the sequence has ended, completes 1 ms later through the timer "FinishSpriteAction".
/// While it waits it listens on the sprite, passing every event on to the listener that was
/// there before, and puts that listener back when it completes or is cancelled.
class SpriteAction : public Action {
public:
    SpriteAction(Passkey k, std::string actionId, std::string seq) : Action(k, std::move(actionId)), name(std::move(seq)) {}
    ~SpriteAction() override;
    /// Id "SpriteAction <n>".
    static std::shared_ptr<SpriteAction> create(const std::string& name, const std::string& id = {});

    std::string name;

    void cancel() override;

protected:
    void run() override;
    void checkTarget(const eng::DisplayPtr& on) const override;

private:
    struct Forwarder;
    void onSpriteEvent(const eng::SpriteEvent& ev);
    void stopListening();
    std::weak_ptr<eng::SpriteObject> sprite_;
    std::function<void(const eng::SpriteEvent&)> before_;  // the sprite's listener before ours
    bool listening_ = false;
    bool waitingEnd_ = false;
};

/// Tweens the target to the end values of `trans_params`, keeping the tween under the key
/// `trans_id` of its own tween set, and completes when the tween completes. Restarted while the tween runs,
/// it replaces the tween, which stops where it is and never completes.
class TweenAction : public Action {
public:
    /// Throws std::invalid_argument for a negative or non-finite time or delay.
    TweenAction(Passkey k, std::string actionId, TweenDesc desc);

    TweenDesc trans_params;
    std::string trans_id;

protected:
    void run() override;
    /// The description of the tween to start now; by default trans_params.
    virtual TweenDesc describe() const { return trans_params; }
    void startTween(TweenDesc desc);

private:
    /// The clock time the finished tween ended at, when that lies a frame or more behind
    /// the clock; none otherwise.
    static std::optional<double> behindEnd(const eng::TweenHandle& tween);
};

/// A tween of x and y.
class Move : public TweenAction {
public:
    using TweenAction::TweenAction;
    /// To (desc.x, desc.y) over desc.time along desc.transition. Id "MoveTo <n>".
    static std::shared_ptr<Move> to(const TweenDesc& desc, const std::string& id = {});
};

/// A tween of xScale and yScale: to fixed values, or by factors of the scale the target has
/// when the action starts.
class Scale : public TweenAction {
public:
    Scale(Passkey k, std::string actionId, TweenDesc desc, std::optional<double> fx = {}, std::optional<double> fy = {})
        : TweenAction(k, std::move(actionId), std::move(desc)), ref_x(fx), ref_y(fy) {}
    /// To `scale` on both axes. Id "ScaleTo <n>".
    static std::shared_ptr<Scale> to(double scale, const TweenDesc& desc = {}, const std::string& id = {});
    /// To desc.xScale and desc.yScale. Id "ScaleTo <n>".
    static std::shared_ptr<Scale> to(const TweenDesc& desc, const std::string& id = {});
    /// To the start scale times `factor` on both axes. Id "ScaleBy <n>".
    static std::shared_ptr<Scale> by(double factor, const TweenDesc& desc = {}, const std::string& id = {});
    static std::shared_ptr<Scale> by(double fx, double fy, const TweenDesc& desc = {}, const std::string& id = {});

    std::optional<double> ref_x, ref_y;

protected:
    TweenDesc describe() const override;
};

/// A wait: a Scale by 1 over the time, which changes nothing and completes after it.
struct Delay {
    /// Id "Delay.with <n>".
    static std::shared_ptr<Scale> with(double timeMs, const std::string& id = {});
};

/// A fade to alpha 0 (out) or 1 (in). On a target already at the end alpha it completes at
/// once without a tween; otherwise the target first jumps to the opposite alpha (a fade-in
/// started at 0.4 drops to 0) and then tweens to the end.
class Fade : public TweenAction {
public:
    using TweenAction::TweenAction;
    /// Id "FadeOut <n>".
    static std::shared_ptr<Fade> out(const TweenDesc& desc = {}, const std::string& id = {});

protected:
    void run() override;
};
/// A fade to alpha 1. Id "FadeIn <n>".
std::shared_ptr<Fade> FadeIn(const TweenDesc& desc = {}, const std::string& id = {});

using ActionCallback = std::function<void(const eng::Value& data)>;

/// Calls `callback` with `data`, then completes at once.
class Callback : public Action {
public:
    Callback(Passkey k, std::string actionId, ActionCallback fn, eng::Value d);
    ~Callback() override;
    /// Id "Callback.with <n>"; without data the callback gets an absent value.
    static std::shared_ptr<Callback> with(ActionCallback fn);
    static std::shared_ptr<Callback> with(ActionCallback fn, eng::Value data, const std::string& id = {});
    static std::shared_ptr<Callback> with(std::function<void()> fn, const std::string& id = {});
    /// A wait of `timeMs` with the call chained behind it; returns the wait, the head of
    /// that two-action chain.
    static ActionPtr delay(double timeMs, ActionCallback fn);
    static ActionPtr delay(double timeMs, ActionCallback fn, eng::Value data);
    static ActionPtr delay(double timeMs, std::function<void()> fn);

    ActionCallback callback;
    std::unique_ptr<eng::Value> data;  // null for absent data

protected:
    void run() override;
};

/// The entrance of a text: scale set to 0.1, then a scale tween to 1 over `time` with
/// `transition`, with a linear fade-in over the same time joined to it. The chain completes
/// when the scale tween completes.
struct ScaleFadeInOptions {
    double time = 500;
    Curve transition{};
};
struct ScaleFadeIn {
    /// Returns the head of the chain.
    static ActionPtr create(const ScaleFadeInOptions& options = {});
};

}  // namespace zen
