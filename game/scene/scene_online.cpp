/*
 * Builds and runs two overlays: one where the player types a name, one that shows leaderboard
 * pages fetched from a server. The name panel's controller collects keys into typed_; OK stores a
 * cleaned name in accepted_ and closes the panel, and once it is hidden NamePrompt passes that
 * value, or none, to the stored callback. In the leaderboards panel a tab, an arrow key or a
 * showing leads to choose, which blanks the rows, asks the server and lets show draw the reply.
 * Replies arrive by callback, so a generation count and a lifetime token decide whether one is
 * still wanted.
 */
#include "scene/scene_online.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "GameGlobal.hpp"
#include "engine/system/context.hpp"
#include "libs/BitmapString.hpp"
#include "libs/online/OnlineGames.hpp"
#include "scene/panel_rows.hpp"
#include "scene_impl/SceneImpl.hpp"

namespace zen {

// The callback is moved out and the member cleared before the call, so the callback may set a new
// `answer` without losing it on return, and a second give does nothing. With no callback set, the
// name is dropped.
void NamePrompt::give(std::optional<std::string> name) {
    auto f = std::move(answer);
    answer = nullptr;
    if (f) f(std::move(name));
}

NamePrompt& namePrompt() { return eng::Context::current().slot<NamePrompt>(); }

namespace {

std::shared_ptr<BitmapString> text(const char* font, const std::string& initial,
                                   std::optional<double> size = std::nullopt) {
    return std::make_shared<BitmapString>(BitmapStringOptions{.font_name = font, .font_size = size, .text = initial});
}

/// Drops the last character (a whole UTF-8 sequence).
void popCharacter(std::string& s) {
    // UTF-8 continuation bytes have 10 as their top bits, so bytes go until one without them, the
    // lead byte, has gone. For é (C3 A9), A9 is removed and the loop goes on, then C3 is removed
    // and ends it. An empty string is left as it is.
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// Counts the bytes that begin a character, so "aé", three bytes long, counts as 2.
size_t characters(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// ---- the name panel ----

// The name typed so far, kept while the panel is built again for a new screen size.
struct TypedName {
    std::optional<std::string> text;
};
TypedName& keptTyped() { return eng::Context::current().slot<TypedName>(); }

class SCENE_NAME_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;

    void will_show(const eng::SceneEvent& event) override {
        // Taken and cleared in one step, whether used or not, so that text kept for a rebuild
        // can't turn up in a later, ordinary opening, which starts empty.
        std::optional<std::string> kept = std::exchange(keptTyped().text, std::nullopt);
        typed_ = event.rebuilt && kept ? *kept : std::string();
        // The controller may serve several showings; without this, closing the panel unanswered
        // would give the name accepted the time before.
        accepted_.reset();
        refresh();
    }
    void will_rebuild() override { keptTyped().text = typed_; }
    void did_show(const eng::SceneEvent&) override {
        // Asked before the screen's own key listener: typed text and editing keys.
        keys_ = eng::Runtime::get().onKey([this](const eng::KeyEvent& ev) {
            if (ev.phase != "down") return false;
            if (ev.keyName == "text") {
                // The text is appended whole and then cut from its end, so an entry that is too
                // long keeps what was typed first. The limit counts characters and not bytes, so
                // an accented letter takes one place.
                typed_ += ev.text;
                while (characters(typed_) > OnlineGames::kNameMost) popCharacter(typed_);
                refresh();
                return true;
            }
            if (ev.keyName == "backspace") {
                popCharacter(typed_);
                refresh();
                return true;
            }
            // The result is the button's: when it isn't shown, the key counts as not handled and
            // passes on.
            if (ev.keyName == "enter") return parent.pressControl("btn_ok");
            if (ev.keyName == "escape") return parent.pressControl("btn_close");
            // Keys that also type a character (their text comes as "text") do nothing else
            // here: a space must not press the focused button.
            return ev.keyName == "space" || ev.keyName == "p";
        });
        // The platform's text entry at the name's box: an input method's place on the
        // desktop, the page's text field (and with it a phone's keyboard) in a browser.
        const Transform& panel = parent.transformOf("img_layout");
        // The box lies between the side margins, its middle on the panel's centre where txt_name
        // is placed. typed_ goes along so that the platform's field starts with the text kept over
        // a rebuild.
        const double margin = scene_boards::kSideMargin, h = scene_name::kNameBoxHeight;
        eng::Platform::get().startTextInput(
            {{panel.left + margin, panel.cy - h / 2, panel.width() - 2 * margin, h},
             static_cast<int>(OnlineGames::kNameMost), typed_});
    }
    // Input stops as the panel begins to leave, so keys pressed during the slide no longer change
    // the name. The listener holds this controller's pointer and must not outlive it.
    void will_hide(const eng::SceneEvent&) override {
        eng::Platform::get().stopTextInput();
        eng::Runtime::get().remove(keys_);
        keys_ = 0;
    }
    // The answer goes once the panel has gone, so that what it opens (the boards) is not
    // taken for the panel's own overlay. Closed by anything but OK: declined.
    void did_hide(const eng::SceneEvent&) override { namePrompt().give(accepted_); }
    /// Takes the typed name as the answer; false (the panel stays) while there is none.
    bool accept() {
        // The cleaned name is what did_hide passes on, not the raw typing. An empty result keeps
        // the panel open for more typing.
        accepted_ = OnlineGames::cleanName(typed_);
        return accepted_.has_value();
    }

private:
    void refresh() {
        auto t = parent.getText("txt_name");
        // The underscore stands for the cursor and is never part of typed_. The text is fitted
        // again after each change, so it shrinks as it grows too wide and recovers as characters
        // are deleted.
        t->setText(typed_ + "_");
        fitWidth(t, parent.transformOf("img_layout").width() - 2 * scene_boards::kSideMargin);
        tint(t, true);
    }

    std::string typed_;
    std::optional<std::string> accepted_;
    int keys_ = 0;
};

}  // namespace

scene_name::scene_name(eng::ScreenManager& screens) : SceneBase("SCENE_NAME", screens) {
    dispatch_table["btn_close"] = [this] { this->screens().hideOverlay(kCloseSlideMs); };
    dispatch_table["btn_ok"] = [this] {
        auto* panel = dynamic_cast<SCENE_NAME_IMPL*>(impl());
        // The name must be accepted before the overlay is hidden, because hiding leads to
        // did_hide, which gives whatever accepted_ holds. The close button skips this step and so
        // leaves it empty.
        if (panel && panel->accept()) this->screens().hideOverlay(kCloseSlideMs);
    };
}

std::shared_ptr<SceneImpl> scene_name::makeImpl() { return std::make_shared<SCENE_NAME_IMPL>(*this); }

void scene_name::buildControls() {
    addFrameImage("img_layout", "sheet_common", "layout", transform, {Align::Centre}, transform, {Align::Centre});
    const Transform& panel = transformOf("img_layout");
    addText("lbl_title", text("as_50", kTitle), panel, {Align::Centre}, panel, {Align::InsideStart, 50});
    addText("lbl_hint", text("as_28", kHint), panel, {Align::Centre}, panel, {Align::InsideStart, 130});
    addText("txt_name", text("as_40", "_"), panel, {Align::Centre}, panel, {Align::Centre});
    tint(getText("lbl_title"), false);
    tint(getText("lbl_hint"), false);
    addButton("btn_close", "img/close.png", panel, {Align::InsideEnd, 12}, panel, {Align::InsideStart, 12});
    addButton("btn_ok", "img/button/btn_ok.png", panel, {Align::Centre}, panel, {Align::InsideEnd, 40});
}

// ---- the leaderboards panel ----

namespace {

struct Choice {
    const char* control;
    const char* label;
    const char* key;  // the server's board or scope
};
// board_ and scope_ index these two arrays, and both start at 0, so the first entries are what the
// panel opens with.
constexpr std::array<Choice, 2> kBoards{{{"tab_score", "Best score", "Sunwhirl"}, {"tab_stage", "Highest level", "level"}}};
constexpr std::array<Choice, 3> kScopes{
    {{"tab_alltime", "All time", "alltime"}, {"tab_today", "Today", "today"}, {"tab_daily", "Daily board", "daily"}}};
// Each column's anchor as a share of the row's width, its text's anchor, and the widest its
// text may be.
constexpr RowColumn kColumns[] = {{"rank", 0.0, 0.0, 0.12}, {"name", 0.16, 0.0, 0.55}, {"value", 1.0, 1.0, 0.25}};
constexpr PanelRows kTable{kColumns, scene_boards::kRows, scene_boards::kRowsTop, scene_boards::kRowHeight,
                           scene_boards::kSideMargin};

class SCENE_BOARDS_IMPL : public GroupSceneImpl {
public:
    using GroupSceneImpl::GroupSceneImpl;

    void create(const eng::SceneEvent&) override {
        // The tabs are texts and not push buttons, so they need listeners of their own and don't
        // pass through the dispatch table. A tap acts on its release; the other phases are only
        // claimed.
        auto onTap = [this](const char* control, std::function<void()> f) {
            parent.getText(control)->getView()->setTouchListener([f = std::move(f)](const eng::TouchEvent& ev) {
                if (ev.phase == eng::TouchEvent::Phase::Ended) f();
                return true;
            });
        };
        // The index is copied into each listener while the other choice is read at the tap, so
        // changing the board keeps the current scope, and the reverse below.
        for (size_t i = 0; i < kBoards.size(); ++i) onTap(kBoards[i].control, [this, i] { choose(i, scope_); });
        for (size_t i = 0; i < kScopes.size(); ++i) onTap(kScopes[i].control, [this, i] { choose(board_, i); });
    }
    // Asks again at each showing, with the tabs as they were left.
    void will_show(const eng::SceneEvent&) override { choose(board_, scope_); }
    // Makes any request still under way stale, so its reply doesn't draw on a hidden panel.
    void will_hide(const eng::SceneEvent&) override { ++generation_; }
    bool key(const std::string& keyName) override {
        if (keyName == "escape") return parent.pressControl("btn_close");
        if (keyName == "left" || keyName == "right") {
            // With two boards a step either way reaches the other one, so both keys share it. A
            // third board would need separate steps, as the scopes have.
            choose((board_ + 1) % kBoards.size(), scope_);
            return true;
        }
        if (keyName == "up" || keyName == "down") {
            const size_t n = kScopes.size();
            // Going up adds n - 1, because taking 1 from an unsigned 0 would wrap round to a huge
            // number. From scope 0 of 3, up gives (0 + 2) % 3 = 2 and down gives 1.
            choose(board_, (scope_ + (keyName == "down" ? 1 : n - 1)) % n);
            return true;
        }
        return false;
    }

private:
    void choose(size_t board, size_t scope) {
        board_ = board;
        scope_ = scope;
        for (size_t i = 0; i < kBoards.size(); ++i) tint(parent.getText(kBoards[i].control), i == board_);
        for (size_t i = 0; i < kScopes.size(); ++i) tint(parent.getText(kScopes[i].control), i == scope_);
        // Clears the old rows at once, so they never stand under the newly lit tab while the reply
        // is awaited.
        show(std::nullopt, scene_boards::kLoading);
        // Each request remembers its number. If one tab's request is 4 and the next tab's is 5, a
        // late reply to 4 finds generation_ at 5 and is dropped.
        const int asked = ++generation_;
        auto online = hasGlobal() ? global().online : nullptr;
        if (!online) return show(std::nullopt, scene_boards::kOffline);
        online->fetchBoard(kBoards[board_].key, kScopes[scope_].key, [this, asked, alive = std::weak_ptr<int>(life_)](
                                                                         std::optional<BoardPage> page) {
            // The token is tested first: once the controller is gone, reading generation_ through
            // `this` would be invalid.
            if (alive.expired() || asked != generation_) return;
            if (!page) return show(std::nullopt, scene_boards::kOffline);
            show(page, page->rows.empty() ? scene_boards::kEmpty : "");
        });
    }

    void show(const std::optional<BoardPage>& page, const std::string& status) {
        const Transform& panel = parent.transformOf("img_layout");
        const double width = panel.width() - 2 * scene_boards::kSideMargin;
        // An unknown player's name becomes an empty string.
        const std::string me = hasGlobal() && global().online ? global().online->playerName().value_or("") : "";
        for (int r = 1; r <= scene_boards::kRows; ++r) {
            const bool has = page && static_cast<size_t>(r) <= page->rows.size();
            const BoardRow row = has ? page->rows[static_cast<size_t>(r) - 1] : BoardRow{};
            // Both rank and name must match the player's, so a row that shares only one of them
            // stays in ink.
            const bool mine = has && page->me && page->me->rank == row.rank && row.name == me;
            const std::string values[] = {std::to_string(row.rank) + ".", row.name, std::to_string(row.value)};
            kTable.fill(parent, panel, r, has ? std::span<const std::string>(values) : std::span<const std::string>(),
                        mine);
        }
        auto own = parent.getText("txt_me");
        // Taken from the page's own record and not from the rows, so a player ranked below the
        // last row still sees a place and value.
        own->setText(page && page->me ? "You: No. " + std::to_string(page->me->rank) + "   " +
                                            std::to_string(page->me->value)
                                      : "");
        fitWidth(own, width);
        tint(own, true);
        auto st = parent.getText("txt_status");
        st->setText(status);
        fitWidth(st, width);
        tint(st, false);
    }

    size_t board_ = 0, scope_ = 0;
    int generation_ = 0;
    // Only its lifetime matters, not its number: callbacks hold it weakly, and it expires with the
    // controller.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace

scene_boards::scene_boards(eng::ScreenManager& screens) : SceneBase("SCENE_BOARDS", screens) {
    dispatch_table["btn_close"] = [this] { this->screens().hideOverlay(kCloseSlideMs); };
}

std::shared_ptr<SceneImpl> scene_boards::makeImpl() { return std::make_shared<SCENE_BOARDS_IMPL>(*this); }

void scene_boards::buildControls() {
    addFrameImage("img_layout", "sheet_common", "layout", transform, {Align::Centre}, transform, {Align::Centre});
    const Transform& panel = transformOf("img_layout");
    addText("lbl_title", text("as_50", "Leaderboards"), panel, {Align::Centre}, panel, {Align::InsideStart, 24});
    tint(getText("lbl_title"), false);
    const double left = panel.left + kSideMargin, width = panel.width() - 2 * kSideMargin;
    auto tabs = [&](const auto& choices, double y) {
        const double step = width / static_cast<double>(choices.size());
        for (size_t i = 0; i < choices.size(); ++i) {
            // The half step centres each tab in its share of the width: 600 px for three tabs
            // gives steps of 200 and centres at 100, 300 and 500 from the left margin.
            const Transform at = Transform::point(left + step * (static_cast<double>(i) + 0.5), panel.top + y);
            addText(choices[i].control, text("as_28", choices[i].label), at, {Align::Centre}, at, {Align::Centre});
            // Keeps at least 8 px between neighbouring tabs. Choosing a tab only tints it, so this
            // fit made once stays good.
            fitWidth(getText(choices[i].control), step - 8);
        }
    };
    tabs(kBoards, 96);
    tabs(kScopes, 128);
    kTable.eachCell(panel, [&](const std::string& name, const Transform& at, double anchor) {
        addText(name, text("as_28", "", kRowFontSize), at, {Align::Centre}, at, {Align::Centre}, anchor, 0.5);
    });
    // The last row's centre is one row height above the end of the rows, so the player's own line
    // sits a row and 6 px below it.
    const Transform below = Transform::point(panel.cx, panel.top + kRowsTop + kRows * kRowHeight + 6);
    addText("txt_me", text("as_28", ""), below, {Align::Centre}, below, {Align::Centre});
    // Shares the panel's middle with the rows; show leaves it empty whenever there are rows to
    // read.
    addText("txt_status", text("as_40", ""), panel, {Align::Centre}, panel, {Align::Centre});
    addButton("btn_close", "img/close.png", panel, {Align::InsideEnd, 12}, panel, {Align::InsideStart, 12});
}

}  // namespace zen
