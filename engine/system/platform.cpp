/*
 * Keeps the run's open alerts, text entry and optional fixed time, and passes requests on to
 * handlers installed from outside. Alerts form a stack whose back is the one a press answers;
 * observers hear of a change once the list already shows it. Without a handler, addresses and
 * copies are logged and return false, while a text entry is still remembered.
 */
#include "engine/system/platform.hpp"

#include <chrono>

#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/net/http.hpp"
#include "engine/system/context.hpp"

namespace eng {

Platform& Platform::get() { return Context::current().platform; }

int Platform::showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                        std::function<void(int)> onComplete) {
    Alert a{nextId_++, std::move(title), std::move(message), std::move(buttons), std::move(onComplete)};
    // Stores a copy, so `a.id` stays valid for the return even if an observer closes the alert.
    alerts_.push_back(a);
    if (onAlertOpened) onAlertOpened(alerts_.back());
    if (onAlertsChanged) onAlertsChanged();
    return a.id;
}

bool Platform::pressAlertButton(int index) {
    if (alerts_.empty()) return false;
    // Copied and removed before its listener runs, so a listener that opens another alert finds
    // this one gone and the new one stays on top.
    Alert a = alerts_.back();
    if (index < 1 || index > static_cast<int>(a.buttons.size())) return false;
    alerts_.pop_back();
    if (onAlertsChanged) onAlertsChanged();
    if (a.onComplete) protectedCall([&] { a.onComplete(index); }, "alert listener");
    return true;
}

void Platform::cancelAlert(int id) {
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it)
        if (it->id == id) {
            // `it` is invalid after the erase, hence the return. onComplete is not called.
            alerts_.erase(it);
            if (onAlertsChanged) onAlertsChanged();
            return;
        }
}

bool Platform::openURL(const std::string& url) {
    if (onUrlOpened) onUrlOpened(url);
    if (!opener_) {
        log::info("open address (no opener in this build): " + url);
        return false;
    }
    return opener_(url);
}

bool Platform::copyToClipboard(const std::string& text) {
    if (!clipboard_) {
        log::info("copy to the clipboard (no clipboard in this build): " + text);
        return false;
    }
    return clipboard_(text);
}

void Platform::startTextInput(const TextEntry& entry) {
    textEntry_ = entry;
    if (textInput_) textInput_(textEntry_);
}

void Platform::stopTextInput() {
    if (!textEntry_) return;
    textEntry_.reset();
    if (textInput_) textInput_(textEntry_);
}

int64_t Platform::wallClock() const {
    if (wallClock_) return *wallClock_;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Starts from the real time when none is set, and fixes the clock from then on.
void Platform::addWallClock(int64_t seconds) { wallClock_ = wallClock() + seconds; }

// nextId_ keeps counting, so an id from before the reset cannot close a later alert. The text
// input handler is dropped without being told that the entry ended.
void Platform::reset() {
    alerts_.clear();
    opener_ = nullptr;
    clipboard_ = nullptr;
    textInput_ = nullptr;
    textEntry_.reset();
    http_.reset();
    onAlertOpened = nullptr;
    onAlertsChanged = nullptr;
    onUrlOpened = nullptr;
    wallClock_.reset();
}

}  // namespace eng
