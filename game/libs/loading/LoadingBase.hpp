// The loading screen shown while the atlases load: a Sprite with a small state machine
// (none -> prepare -> loading -> finish) whose per-frame step runs the handler of the
// current state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/fsm.hpp"
#include "libs/Sprite.hpp"

namespace zen {

/// The loading screen's states and inputs; the texts name them in the debug log.
enum class LoadingState { Prepare, Loading, Finish };
enum class LoadingInput { Start, Run, Done };
const char* toText(LoadingState state);
const char* toText(LoadingInput input);

class LoadingBase : public Sprite {
public:
    explicit LoadingBase(eng::TablePtr params = nullptr);
    ~LoadingBase() override;

    const std::string id = "loadingbase";

    using Machine = eng::StateMachine<LoadingState, LoadingInput>;

    void doEvent(LoadingInput input);
    /// beforeUpdate, the current state's step, afterUpdate, each with the same arguments.
    void update(double frameTime, int count, int total);
    /// None before LoadingInput::Start.
    std::optional<LoadingState> state() const { return fsm_ ? fsm_->current() : std::nullopt; }
    bool active() const { return static_cast<bool>(fsm_); }
    void destroy() override;

protected:
    virtual void beforeUpdate(double, int, int) {}
    virtual void afterUpdate(double, int, int) {}
    /// The step of the loading screen in `state`, once per frame; false when the state
    /// has none.
    virtual bool execute(LoadingState state, double frameTime, int count, int total) {
        (void)state, (void)frameTime, (void)count, (void)total;
        return false;
    }
    virtual void onEnterState(LoadingState state) { (void)state; }
    virtual void onLeaveState(LoadingState state) { (void)state; }

private:
    std::unique_ptr<Machine> fsm_;
};

/// The concrete loading screen: the spinner image turning while atlases load.
class LoadingImpl : public LoadingBase {
public:
    /// `cx`, `cy` from params: where the spinner sits (the content centre).
    explicit LoadingImpl(eng::TablePtr params = nullptr);
    void setupView(const eng::TablePtr& params) override;
    const eng::DisplayPtr& spinner() const { return spinner_; }

protected:
    bool execute(LoadingState state, double frameTime, int count, int total) override;
    void onEnterState(LoadingState state) override;
    void onLeaveState(LoadingState state) override;

private:
    eng::DisplayPtr spinner_;
};

}  // namespace zen
