#include "libs/animation/Action.hpp"
#include "engine/system/context.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"

namespace zen {

// ---------------------------------------------------------------- Manager

Manager& ActionManager() { return eng::Context::current().slot<Manager>(); }

void Manager::add(const ActionPtr& action) {
    action->registered_ = true;
    action_list.push_back(action);
}

bool Manager::contains(const Action* action) const {
    for (const auto& a : action_list)
        if (a.get() == action) return true;
    return false;
}

void Manager::clearAll() {
    // Taken out first, so the registry is empty while the actions are cancelled and an
    // action started again later registers anew.
    const std::vector<ActionPtr> list = std::exchange(action_list, {});
    for (const auto& a : list) a->registered_ = false;
    for (const auto& a : list) a->cancel();
}

// ---------------------------------------------------------------- Action

Action::Action(Passkey, std::string actionId) : id(std::move(actionId)) {}

Action::~Action() = default;

void Action::checkTarget(const eng::DisplayPtr&) const {}

void Action::start(const eng::DisplayPtr& on) { begin(on, std::nullopt); }

void Action::begin(const eng::DisplayPtr& on, std::optional<double> from) {
    if (!on) throw std::invalid_argument("action '" + id + "' started without a target");
    checkTarget(on);
    const ActionPtr self = shared_from_this();  // a callback of the chain may drop the last owner
    eng::log::info("Action start " + id);
    if (started) eng::log::warn("Try to start action with self.started == true (Not finieshed yet)");
    // After clearAll a long-lived chain is unregistered; running, it is registered again so
    // that the next clearAll stops it too.
    if (!registered_) ActionManager().add(self);
    started = true;
    target = on;
    const std::vector<ActionPtr> joined = actions;
    for (const auto& a : joined) a->begin(on, from);
    // An action that completes within run() hands the same clock on; one that completes
    // later (a sprite's end, say) hands on its own end.
    clock_ = from;
    run();
    clock_.reset();
}

void Action::finished() { finishedAt(clock_); }

void Action::finishedAt(std::optional<double> end) {
    const ActionPtr self = shared_from_this();
    eng::log::info("Action finished " + id);
    // Cleared before the next action starts: a chain whose end starts its own head again
    // must find that head running, not marked idle afterwards.
    started = false;
    if (next_action && target) next_action->begin(target, end);
}

void Action::cancel() {
    const ActionPtr self = shared_from_this();
    const std::vector<ActionPtr> joined = actions;
    for (const auto& a : joined) a->cancel();
    if (next_action) next_action->cancel();
    timers.stopAllTimers();
    transitions.cancelAllTransitions();
    started = false;
    eng::log::info("Cancel action with id " + id);
}

bool Action::inChain(const Action* a) const {
    for (const Action* p = this; p; p = p->next_action.get())
        if (p == a) return true;
    return false;
}

Action& Action::last() {
    Action* p = this;
    while (p->next_action) p = p->next_action.get();
    return *p;
}

ActionPtr Action::chain(const ActionPtr& action) {
    if (!action) throw std::invalid_argument("action '" + id + "': chain of no action");
    Action& tail = last();
    // Linking would close a loop when the appended chain runs into this chain's end.
    if (action->inChain(&tail))
        throw std::invalid_argument("action '" + action->id + "' is already in the chain of '" + id + "'");
    tail.next_action = action;
    return shared_from_this();
}

ActionPtr Action::join(const ActionPtr& action) {
    if (!action) throw std::invalid_argument("action '" + id + "': join of no action");
    if (action.get() == this) throw std::invalid_argument("action '" + id + "' cannot join itself");
    actions.push_back(action);
    return shared_from_this();
}

// ---------------------------------------------------------------- kinds

std::shared_ptr<EmptyAction> EmptyAction::create(const std::string& id) {
    return make<EmptyAction>("EmptyAction ", id);
}

std::shared_ptr<ChangePropertiesAction> ChangePropertiesAction::create(const ActionProps& props,
                                                                       const std::string& id) {
    return make<ChangePropertiesAction>("", id, props);
}

void ChangePropertiesAction::run() {
    const std::pair<const std::optional<double>&, eng::Prop> fields[] = {
        {params.x, eng::Prop::X},         {params.y, eng::Prop::Y},
        {params.xScale, eng::Prop::XScale}, {params.yScale, eng::Prop::YScale},
        {params.alpha, eng::Prop::Alpha},   {params.rotation, eng::Prop::Rotation}};
    for (const auto& [value, prop] : fields)
        if (value) target->setProp(prop, *value);
    finished();
}

// --- SpriteAction

// The listener put on the sprite: passes every event on to the one that was there before,
// then to the action while it lives.
struct SpriteAction::Forwarder {
    std::weak_ptr<SpriteAction> action;
    std::function<void(const eng::SpriteEvent&)> before;
    void operator()(const eng::SpriteEvent& ev) const {
        if (before) before(ev);
        if (auto a = action.lock()) a->onSpriteEvent(ev);
    }
};

std::shared_ptr<SpriteAction> SpriteAction::create(const std::string& name, const std::string& id) {
    return make<SpriteAction>("SpriteAction ", id, name);
}

SpriteAction::~SpriteAction() = default;

void SpriteAction::checkTarget(const eng::DisplayPtr& on) const {
    if (on->kind() != eng::DisplayObject::Kind::Sprite)
        throw std::invalid_argument("sprite action '" + id + "' started on a " +
                                    eng::DisplayObject::kindName(on->kind()) + ", not a sprite");
}

void SpriteAction::run() {
    auto sp = std::static_pointer_cast<eng::SpriteObject>(target);
    if (listening_ && sprite_.lock() != sp) stopListening();
    if (!listening_) {
        before_ = sp->listener;
        sp->listener = Forwarder{std::static_pointer_cast<SpriteAction>(shared_from_this()), before_};
        sprite_ = sp;
        listening_ = true;
    }
    timers.stopTimer("FinishSpriteAction");  // a restart waits for the new end
    waitingEnd_ = true;
    sp->setSequence(name);
    sp->play();
}

void SpriteAction::onSpriteEvent(const eng::SpriteEvent& ev) {
    if (!waitingEnd_ || ev.phase != eng::SpriteEvent::Phase::Ended || ev.sequence != name) return;
    waitingEnd_ = false;
    // Not from inside the sprite's own event call, where its listener cannot be replaced.
    timers.startTimer("FinishSpriteAction", 1, [this](const eng::TimerEvent&) {
        stopListening();
        finished();
    });
}

void SpriteAction::stopListening() {
    if (!listening_) return;
    listening_ = false;
    auto sp = sprite_.lock();
    sprite_.reset();
    if (!sp) return;
    // Put the old listener back only when ours is still the one on the sprite; otherwise
    // ours lies inside a later listener and, idle now, only passes events on.
    const auto* mine = sp->listener.target<Forwarder>();
    if (mine && mine->action.lock().get() == this) sp->listener = before_;
    before_ = nullptr;
}

void SpriteAction::cancel() {
    waitingEnd_ = false;
    stopListening();
    Action::cancel();
}

// --- TweenAction and its kinds

TweenAction::TweenAction(Passkey k, std::string actionId, TweenDesc desc)
    : Action(k, std::move(actionId)), trans_params(std::move(desc)), trans_id(id) {
    // Thrown here, inside the factory, so a bad action is never registered.
    const TweenDesc& d = trans_params;
    if (!std::isfinite(d.time) || d.time < 0 || !std::isfinite(d.delay) || d.delay < 0)
        throw std::invalid_argument("action '" + id + "': tween time and delay must be finite and not negative");
}

void TweenAction::run() { startTween(describe()); }

void TweenAction::startTween(TweenDesc desc) {
    std::weak_ptr<Action> weak = shared_from_this();
    auto mine = std::make_shared<std::weak_ptr<eng::Tween>>();  // this start's tween, set once started
    desc.startAt = clock_;
    desc.onComplete = [weak, mine, own = std::move(desc.onComplete)](const std::shared_ptr<eng::Tweenable>& t) {
        if (own) own(t);
        if (auto a = weak.lock()) a->finishedAt(behindEnd(mine->lock()));
    };
    const eng::TweenHandle tween = TransitionLib::to(target, desc);
    *mine = tween;
    transitions.addTransitionHandle(tween, eng::Key(trans_id));
}

std::optional<double> TweenAction::behindEnd(const eng::TweenHandle& tween) {
    if (!tween) return std::nullopt;
    const eng::TweenParams& p = tween->params();
    // A tween of no length adds no time: carrying its end on would let a chain that loops
    // through such tweens alone run without end inside one step.
    if (p.time + p.delay <= 0) return std::nullopt;
    const double end = tween->endTime();
    // Within a frame of the clock a chain goes on from now, as frame-paced play always has;
    // further behind, it goes on from its true end and catches up.
    return eng::tweens().now() - end >= eng::Runtime::kFrameMs ? std::optional<double>(end) : std::nullopt;
}

std::shared_ptr<Move> Move::to(const TweenDesc& desc, const std::string& id) {
    return make<Move>("MoveTo ", id, desc);
}

std::shared_ptr<Scale> Scale::to(double scale, const TweenDesc& desc, const std::string& id) {
    TweenDesc d = desc;
    d.xScale = scale;
    d.yScale = scale;
    return to(d, id);
}

std::shared_ptr<Scale> Scale::to(const TweenDesc& desc, const std::string& id) {
    return make<Scale>("ScaleTo ", id, desc);
}

std::shared_ptr<Scale> Scale::by(double factor, const TweenDesc& desc, const std::string& id) {
    return by(factor, factor, desc, id);
}

std::shared_ptr<Scale> Scale::by(double fx, double fy, const TweenDesc& desc, const std::string& id) {
    return make<Scale>("ScaleBy ", id, desc, fx, fy);
}

TweenDesc Scale::describe() const {
    TweenDesc d = trans_params;
    if (ref_x) d.xScale = target->xScale * *ref_x;
    if (ref_y) d.yScale = target->yScale * *ref_y;
    return d;
}

std::shared_ptr<Scale> Delay::with(double timeMs, const std::string& id) {
    TweenDesc d;
    d.time = timeMs;
    return Action::make<Scale>("Delay.with ", id, d, 1.0, 1.0);
}

namespace {
std::shared_ptr<Fade> makeFade(const char* prefix, double endAlpha, const TweenDesc& desc, const std::string& id) {
    TweenDesc d = desc;
    d.alpha = endAlpha;
    return Action::make<Fade>(prefix, id, d);
}
}  // namespace

std::shared_ptr<Fade> Fade::out(const TweenDesc& desc, const std::string& id) {
    return makeFade("FadeOut ", 0, desc, id);
}

std::shared_ptr<Fade> FadeIn(const TweenDesc& desc, const std::string& id) { return makeFade("FadeIn ", 1, desc, id); }

void Fade::run() {
    const double end = trans_params.alpha.value_or(0);
    if (target->alpha == end) {
        finished();
        return;
    }
    target->alpha = 1 - end;
    startTween(trans_params);
}

// --- Callback

Callback::Callback(Passkey k, std::string actionId, ActionCallback fn, eng::Value d)
    : Action(k, std::move(actionId)), callback(std::move(fn)),
      data(d.isNil() ? nullptr : std::make_unique<eng::Value>(std::move(d))) {}

Callback::~Callback() = default;

std::shared_ptr<Callback> Callback::with(ActionCallback fn) { return with(std::move(fn), eng::Value()); }

std::shared_ptr<Callback> Callback::with(ActionCallback fn, eng::Value data, const std::string& id) {
    return make<Callback>("Callback.with ", id, std::move(fn), std::move(data));
}

std::shared_ptr<Callback> Callback::with(std::function<void()> fn, const std::string& id) {
    ActionCallback call;
    if (fn) call = [fn = std::move(fn)](const eng::Value&) { fn(); };
    return with(std::move(call), eng::Value(), id);
}

ActionPtr Callback::delay(double timeMs, ActionCallback fn) { return delay(timeMs, std::move(fn), eng::Value()); }

ActionPtr Callback::delay(double timeMs, ActionCallback fn, eng::Value data) {
    auto wait = Delay::with(timeMs);
    wait->chain(with(std::move(fn), std::move(data)));
    return wait;
}

ActionPtr Callback::delay(double timeMs, std::function<void()> fn) {
    auto wait = Delay::with(timeMs);
    wait->chain(with(std::move(fn)));
    return wait;
}

void Callback::run() {
    if (callback) callback(data ? *data : eng::Value());
    finished();
}

// --- ScaleFadeIn

ActionPtr ScaleFadeIn::create(const ScaleFadeInOptions& options) {
    auto head = ChangePropertiesAction::create({.xScale = 0.1, .yScale = 0.1});
    auto grow = Scale::to(1, TweenDesc{.time = options.time, .transition = options.transition});
    grow->join(FadeIn(TweenDesc{.time = options.time}));
    head->chain(grow);
    return head;
}

}  // namespace zen
