// Platform facilities outside the display: system alerts with buttons, opening a web
// address, the platform's name and device model, and the wall-clock time. The window
// build draws alerts itself and opens addresses in the browser; the driver presses alert
// buttons and records addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/display.hpp"

namespace eng {

class HttpClient;

/// Text entry asked of the platform: where it goes and how much it takes.
struct TextEntry {
    Rect box;          // content units
    int maxChars = 0;  // at most this many characters (code points); 0: no limit
    std::string text;  // the text the entry starts from (a field that shows it takes it)
};

struct Alert {
    int id = 0;
    std::string title, message;
    std::vector<std::string> buttons;
    /// Called with the 1-based index of the pressed button.
    std::function<void(int)> onComplete;
};

class Platform {
public:
    static Platform& get();

    /// Opens an alert; alerts stack, the newest on top. Returns its id.
    int showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                  std::function<void(int)> onComplete = nullptr);
    /// Presses a button (1-based) of the newest alert; false when there is none or the
    /// index is out of range.
    bool pressAlertButton(int index);
    /// Closes an alert without a press.
    void cancelAlert(int id);
    const std::vector<Alert>& openAlerts() const { return alerts_; }

    /// Opens a web address; false when it could not be opened.
    bool openURL(const std::string& url);
    using UrlOpener = std::function<bool(const std::string&)>;
    void setUrlOpener(UrlOpener o) { opener_ = std::move(o); }
    /// Puts a text on the system clipboard; false when there is no clipboard (none set)
    /// or it refused. Each platform sets its own writer.
    bool copyToClipboard(const std::string& text);
    using ClipboardWriter = std::function<bool(const std::string&)>;
    void setClipboardWriter(ClipboardWriter w) { clipboard_ = std::move(w); }

    /// Asks the platform for text entry, or moves the entry under way; typed text then
    /// arrives as "text" keys.
    void startTextInput(const TextEntry& entry);
    /// Ends the text entry, if one is under way.
    void stopTextInput();
    /// The text entry under way, if any.
    const std::optional<TextEntry>& textInput() const { return textEntry_; }
    /// What the platform does for text entry: the entry, or nothing to end it.
    using TextInputHandler = std::function<void(const std::optional<TextEntry>&)>;
    void setTextInputHandler(TextInputHandler h) { textInput_ = std::move(h); }

    /// The platform's HTTP client, or null where the build has none.
    HttpClient* http() const { return http_.get(); }
    void setHttp(std::shared_ptr<HttpClient> client) { http_ = std::move(client); }

    // Observers for the driver's event log and the window's alert drawing.
    std::function<void(const Alert&)> onAlertOpened;
    std::function<void()> onAlertsChanged;
    std::function<void(const std::string&)> onUrlOpened;

    std::string platformName = "Linux";
    std::string model = "Desktop";
    bool isSimulator = true;

    /// Seconds since 1970: the real time, unless set (then it moves only when told).
    int64_t wallClock() const;
    void setWallClock(int64_t seconds) { wallClock_ = seconds; }
    void addWallClock(int64_t seconds);
    void useRealWallClock() { wallClock_.reset(); }

    /// No alerts, openers, text entry, HTTP client, observers or set wall clock: the end
    /// of a run.
    void reset();

private:
    std::vector<Alert> alerts_;
    int nextId_ = 1;
    UrlOpener opener_;
    ClipboardWriter clipboard_;
    TextInputHandler textInput_;
    std::optional<TextEntry> textEntry_;
    std::shared_ptr<HttpClient> http_;
    std::optional<int64_t> wallClock_;
};

}  // namespace eng
