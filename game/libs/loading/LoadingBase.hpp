// The loading screen shown while the atlases load: a Sprite with a small state machine
// (none -> prepare -> loading -> finish) whose per-frame step runs the handler of the
// current state.
#pragma once

#include <memory>
#include <string>

#include "engine/core/fsm.hpp"
#include "libs/Sprite.hpp"

namespace zen {

class LoadingBase : public Sprite {
public:
    explicit LoadingBase(eng::TablePtr params = nullptr);
    ~LoadingBase() override;

    const std::string id = "loadingbase";

    void doEvent(const std::string& event);
    /// beforeUpdate, the current state's step, afterUpdate, each with the same arguments.
    void update(double frameTime, int count, int total);
    const std::string& state() const { return fsm_->current(); }
    bool active() const { return static_cast<bool>(fsm_); }
    void destroy() override;

protected:
    virtual void beforeUpdate(double, int, int) {}
    virtual void afterUpdate(double, int, int) {}
    /// The step of the loading screen in `state`, once per frame; false when the state
    /// has none.
    virtual bool execute(const std::string& state, double frameTime, int count, int total) {
        (void)state, (void)frameTime, (void)count, (void)total;
        return false;
    }
    virtual void onEnterState(const std::string& state) { (void)state; }
    virtual void onLeaveState(const std::string& state) { (void)state; }

private:
    std::unique_ptr<eng::StateMachine> fsm_;
};

/// The concrete loading screen: the spinner image turning while atlases load.
class LoadingImpl : public LoadingBase {
public:
    /// `cx`, `cy` from params: where the spinner sits (the content centre).
    explicit LoadingImpl(eng::TablePtr params = nullptr);
    void setupView(const eng::TablePtr& params) override;
    const eng::DisplayPtr& spinner() const { return spinner_; }

protected:
    bool execute(const std::string& state, double frameTime, int count, int total) override;
    void onEnterState(const std::string& state) override;
    void onLeaveState(const std::string& state) override;

private:
    eng::DisplayPtr spinner_;
};

}  // namespace zen
