// The engine's state for one run: the clock and frame loop, timers and tweens, the display
// stage, audio, the random sources, the platform's facilities and the display's measuring
// helpers, plus any objects of the application's own that live as long as the run (see
// `slot`). Nothing of it is process-wide: the entry point builds one context and hands it to
// the game, a test builds its own, and everything goes when the context goes.
//
// While a context lives it is the current one, and the engine's accessors (`timers()`,
// `tweens()`, `stage()`, `audio()`, `rng()`, `Runtime::get()`, `Platform::get()`, ...) reach
// it. Contexts nest: one built during another's life is current until it goes, then the
// outer one is current again. Reaching an accessor with no context is a logic error.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/display/display.hpp"
#include "engine/display/image_size.hpp"
#include "engine/display/particles.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "engine/timer/timer.hpp"
#include "engine/tween/tween.hpp"

namespace eng {

class PlatformHost;

class Context {
public:
    Context();
    /// Destroys the application's slots (newest first), then the stage, audio, tweens,
    /// timers, the runtime and the platform, while still current, so that what they run on
    /// the way out reaches this context; then the previous context is current again.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    /// The current context; throws std::logic_error when there is none.
    static Context& current();
    static bool exists();

    /// Runs on the platform: its audio backend, its clock, and its opening of addresses,
    /// clipboard and text entry behind `platform`. The platform must outlive the audio (drop
    /// it with setAudio(nullptr) before the platform goes) and the run's last address, copy
    /// or text entry.
    void runOn(PlatformHost& host);

    // The frame services, in the order a frame steps them.
    double now = 0;  // clock ms as of the current frame
    TimerService timers;
    TweenService tweens;  // every tween, display and frame-stepped, in start order
    Runtime runtime;

    Platform platform;
    std::shared_ptr<Stage> stage = Stage::create();
    std::unique_ptr<Audio> audio;  // silent until the platform installs its own
    Random rng{1};                 // the game's shared sequence (deals, wobbles)
    Random effectRng{0x5eed};      // particle seeds, apart so bursts never shift the game's
    TextMeasurer textMeasurer;
    ImageSizeProvider imageSizes;
    std::string particleAssetRoot;
    ParticleDescCache particleDescs;
    UncaughtErrorHandler errorHandler;
    log::Settings logSettings;

    /// The run's one object of type T, built on first use (default-constructed) and
    /// destroyed with the context, newest first. Lets a layer above the engine keep its
    /// run-wide objects here without the engine knowing their types. Throws
    /// std::logic_error once the context is being destroyed.
    template <class T>
    T& slot() {
        for (auto& s : slots_)
            if (s.type == std::type_index(typeid(T))) return *static_cast<T*>(s.object.get());
        if (closing_) throw std::logic_error(std::string("engine context closing: no new ") + typeid(T).name());
        auto obj = std::make_shared<T>();
        T& ref = *obj;
        slots_.push_back({std::type_index(typeid(T)), std::shared_ptr<void>(std::move(obj))});
        return ref;
    }
    /// The slot's object if it was built (and not yet destroyed), else null.
    template <class T>
    T* findSlot() {
        for (auto& s : slots_)
            if (s.type == std::type_index(typeid(T)) && s.object) return static_cast<T*>(s.object.get());
        return nullptr;
    }

private:
    struct Slot {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    std::vector<Slot> slots_;
    bool closing_ = false;
    Context* previous_ = nullptr;
    log::Settings* previousLog_ = nullptr;
    UncaughtErrorHandler* previousErrorHandler_ = nullptr;
};

}  // namespace eng
