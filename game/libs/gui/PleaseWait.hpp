// The blocking wait overlay shown while a full-screen advertisement comes up: a dim layer
// over the whole visible area that takes every touch, a white box with "Please wait...",
// and a close button ("btn_back") in the top right corner. It closes by itself `delay` ms
// after it was shown (3500 unless given, or the showing's own time limit), when its close
// button is released, or on hide.
//
// The game has one instance, `please_wait_group`, created hidden at start-up in the
// topmost display layer (createPleaseWait) and reached through pleaseWait().
#pragma once

#include <memory>

#include "engine/core/value_fwd.hpp"
#include "engine/display/button.hpp"
#include "libs/Sprite.hpp"
#include "libs/extend/TimerLib.hpp"
#include "libs/gui/ScreenCover.hpp"

namespace zen {

class PleaseWait : public Sprite {
public:
    static constexpr double kDefaultDelay = 3500;
    static constexpr const char* kCloseTimer = "auto_close";

    /// Options: `delay` (ms, a number >= 0; anything else throws std::invalid_argument).
    /// Built hidden.
    explicit PleaseWait(eng::TablePtr options = nullptr);

    /// Holds the auto-close timer.
    TimerSet timers;

    /// Brings the overlay up and starts the auto-close timer of `delay` ms; while it is up,
    /// nothing happens (the running timer is neither restarted nor extended).
    void show();
    /// The same with a timer of `timeoutMs` for this showing only; `delay` is unchanged.
    void show(double timeoutMs);
    /// Takes it down at once and cancels the auto-close timer; harmless when hidden.
    void hide();

    double delay = kDefaultDelay;
    bool is_show = false;

    std::shared_ptr<eng::RectShape> dim, box;
    std::unique_ptr<ScreenCover> dimCover;  // the dim covers the visible area after a resize too
    std::shared_ptr<eng::Text> label;
    std::shared_ptr<eng::PushButton> btn_back;
};

/// Creates the run's overlay, hidden, on top of `parentLayer` (replacing an older one).
std::shared_ptr<PleaseWait> createPleaseWait(const eng::GroupPtr& parentLayer, eng::TablePtr options = nullptr);
/// The run's overlay; throws std::logic_error before createPleaseWait.
PleaseWait& pleaseWait();
bool hasPleaseWait();

}  // namespace zen
