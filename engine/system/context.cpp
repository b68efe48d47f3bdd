#include "engine/system/context.hpp"

#include "engine/system/host.hpp"

namespace eng {

namespace {
Context* g_current = nullptr;  // the innermost live context; never an owner
}

Context::Context()
    : previous_(g_current),
      previousLog_(log::bindSettings(&logSettings)),
      previousErrorHandler_(bindUncaughtErrorHandler(&errorHandler)) {
    audio = createSilentAudio();
    g_current = this;
}

Context::~Context() {
    // What goes here may still reach the engine (a display object cancelling its tweens, a
    // listener's captures letting go of a sprite), so it goes while this context is current.
    closing_ = true;
    while (!slots_.empty()) {
        std::shared_ptr<void> last = std::move(slots_.back().object);
        last.reset();
        slots_.pop_back();
    }
    runtime.reset();  // listeners, timers and tweens; the stage emptied
    platform.reset();
    stage.reset();
    audio.reset();
    particleDescs.clear();
    bindUncaughtErrorHandler(previousErrorHandler_);
    log::bindSettings(previousLog_);
    g_current = previous_;
}

Context& Context::current() {
    if (!g_current) throw std::logic_error("no engine context: build an eng::Context first");
    return *g_current;
}

bool Context::exists() { return g_current != nullptr; }

Random& rng() { return Context::current().rng; }

void Context::runOn(PlatformHost& host) {
    audio = std::make_unique<Audio>(host.createAudioBackend());
    runtime.setClockMode(host.clockMode());
    platform.setUrlOpener([&host](const std::string& url) { return host.openUrl(url); });
    platform.setClipboardWriter([&host](const std::string& text) { return host.copyToClipboard(text); });
    platform.setTextInputHandler([&host](const std::optional<TextEntry>& entry) {
        if (entry) host.startTextInput(*entry);
        else host.stopTextInput();
    });
}

}  // namespace eng
