/*
 * Turns a feed post into a call of the browser's share sheet or clipboard, and reports how it went
 * as bridge events. A login or dialog call does its work at once, then passes its outcome to a
 * zero-delay timer, which hands it to the listener. The login token and the count of successful
 * shares last as long as the object.
 */
#include "engine/web/web_services.hpp"

#include <emscripten.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/services/simulators.hpp"

// The browser's share sheet when there is one, else the clipboard, with the game's own
// address: the page's folder on its origin. 1: handed to the sheet, 2: copied, 0: neither.
EM_JS(int, zen_web_share, (const char* titlePtr, const char* textPtr), {
    const title = UTF8ToString(titlePtr), text = UTF8ToString(textPtr);
    const url = new URL(".", location.href).href;
    try {
        if (navigator.share) {
            // The promise settles after this function has returned, so a sheet the user closes is
            // only logged and still counts as 1.
            navigator.share({title, text, url}).catch((e) => console.info("share: " + e));
            return 1;
        }
        if (navigator.clipboard && navigator.clipboard.writeText) {
            navigator.clipboard.writeText([text, url].filter((s) => s).join("\n")).catch((e) => console.info("share: " + e));
            return 2;
        }
    } catch (e) {
        console.info("share: " + e);
    }
    return 0;
});

namespace eng {

namespace {

class WebShare final : public FbBridge {
public:
    void setListener(FbListener listener) override { listener_ = std::move(listener); }
    std::optional<FbAccessToken> accessToken() const override { return token_; }
    void login(const std::vector<std::string>& permissions) override;
    /// "feed": shares the post's name, caption and description with the page's address;
    /// answers a post id "sheet_N" or "copied_N".
    void dialog(const std::string& action, const TablePtr& params) override;

private:
    void answer(FbEvent e);

    FbListener listener_;
    std::optional<FbAccessToken> token_;
    SimTimers timers_;
    int shared_ = 0;
};

// The event is copied into the timer's callback, and the listener is looked up when that runs, so
// one set in between gets the answer.
void WebShare::answer(FbEvent e) {
    timers_.after(0, [this, e] {
        if (listener_) listener_(e);
    });
}

void WebShare::login(const std::vector<std::string>& permissions) {
    // A second login keeps the token and adds its permissions to it.
    if (!token_) token_.emplace();
    token_->grant(permissions);
    answer({"session", "login", false, ""});
}

void WebShare::dialog(const std::string& action, const TablePtr& params) {
    if (action != "feed") {
        answer({"dialog", "", true, "the web build has no dialog " + action});
        return;
    }
    auto field = [&](const char* name) {
        const Value v = params ? params->get(name) : Value();
        return v.isString() ? v.asString() : std::string();
    };
    std::string text = field("caption");
    // Caption "A" and description "B" give "A\nB"; without a caption the text is just "B", with no
    // leading line break.
    if (const std::string d = field("description"); !d.empty()) text += (text.empty() ? "" : "\n") + d;
    const int how = zen_web_share(field("name").c_str(), text.c_str());
    // Only successes advance the number, and both kinds share it: a copy and then a sheet give
    // "copied_1" and "sheet_2".
    if (how != 0)
        answer({"dialog", "", false,
                std::string("fbconnect://success?PostID=") + (how == 1 ? "sheet_" : "copied_") + std::to_string(++shared_)});
    else
        answer({"dialog", "", true, "this browser can neither share nor copy"});
}

}  // namespace

FbBridgePtr createWebShare() { return std::make_shared<WebShare>(); }

}  // namespace eng
