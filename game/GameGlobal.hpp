// The one global application object: it owns, for the whole run, the settings store, the
// audio manager, the ad manager, the rating prompt, the leaderboard service, the shared
// event bus, the loaded atlases and the screen navigator, and holds the engine context the
// run was built in (clock, frame loop, timers, tweens, stage, audio, random source). Every
// module reaches it through global(), which the context keeps for its run.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value_fwd.hpp"
#include "engine/display/display.hpp"
#include "model/GameModel.hpp"


namespace eng {
class Context;
}

namespace zen {

class Setting;
class AudioManager;
class AdManager;
class AppRater;
class GameCenter;
class OnlineGames;
class EventBus;
class SceneTransition;
enum class NavEvent;
class LoadingImpl;

/// A frame table: the sheet description of an atlas and its name-to-number lookup.
struct FrameTable {
    const eng::SheetDesc& (*getSheet)() = nullptr;
    std::optional<int> (*getFrameIndex)(std::string_view name) = nullptr;
};

struct TextureItem {
    std::string name;      // atlas name
    FrameTable info;       // its frame table
    std::string img_path;  // its image file
};

struct ImageSheetEntry {
    eng::ImageSheetPtr sheet;
    FrameTable info;
};

/// An unknown atlas or frame name.
class AtlasError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GameGlobal {
public:
    /// Holds the current engine context.
    GameGlobal();
    ~GameGlobal();

    /// The engine context of this run: what the game's timers, tweens, stage and audio run on.
    eng::Context& engine;

    std::shared_ptr<Setting> setting;
    std::shared_ptr<AudioManager> audio_manager;
    std::shared_ptr<AdManager> ads;
    std::shared_ptr<AppRater> apprater;
    std::shared_ptr<GameCenter> gamecenter;
    /// The leaderboard server's binding behind `gamecenter`; null without a server.
    std::shared_ptr<OnlineGames> online;
    std::shared_ptr<EventBus> eventbus;
    std::vector<TextureItem> texture_list;
    std::map<std::string, ImageSheetEntry> image_sheet_list;
    int total_texture = 0;
    std::shared_ptr<LoadingImpl> loading;
    std::shared_ptr<SceneTransition> sceneManager;
    /// The released desktop game: no ad network, the local high-score table for the
    /// leaderboards, sharing through the clipboard.
    bool release_desktop = false;
    /// The released game, on the desktop or a web page (no simulator, not driven): its
    /// share is the player's score and level, never the advertising post.
    bool released = false;
    /// Place of the last finished game in the high-score table (0: it did not enter).
    int last_table_place = 0;
    /// The game in progress or the last one played; null before any game.
    std::shared_ptr<model::GameModel> game;
    /// The record of the game that has just ended (the game-over screen submits it); none
    /// while a game runs, before any game, and for a game resumed from a save without its
    /// moves, which cannot be replayed.
    std::optional<model::GameRecord> finishedGameRecord() const;
    /// The seed of a new game: the run's seed (--seed, or the wall clock's) for the first
    /// game of the run, then one drawn from it for each further game.
    uint64_t nextGameSeed();
    uint64_t games_started = 0;
    /// Today's daily board, asked for by the menu: the next new game deals from its seed.
    struct DailyGame {
        std::string date;  // YYYY-MM-DD (UTC)
        uint64_t seed = 0;
    };
    std::optional<DailyGame> daily_next;
    /// The daily board the game in progress or the last one played was dealt from, if any.
    std::optional<DailyGame> daily_game;
    double m_lastFrameTimer = 0;

    // Atlas lookups; an unknown atlas or frame throws AtlasError naming both.
    eng::ImageSheetPtr getImageSheet(const std::string& atlas) const;
    const FrameTable& getImageSheetInfo(const std::string& atlas) const;
    int getFrameIndex(const std::string& atlas, const std::string& frame) const;
    /// A new image of that frame at the frame's own width and height.
    std::shared_ptr<eng::Image> newFrameImage(const std::string& atlas, const std::string& frame) const;
    /// Enters a loaded atlas in image_sheet_list.
    void addImageSheet(const std::string& atlas, eng::ImageSheetPtr sheet, FrameTable info);

    // Forwarded unchanged to audio_manager.
    void playSound(const eng::TablePtr& request);
    void playMusic(const eng::TablePtr& request);
    void stopSound(const eng::TablePtr& request);
    void stopMusic(const eng::TablePtr& request);
    void setEnableMusic(int v);
    void setEnableSound(int v);

    /// Fires a navigation event on the navigator, with or without parameters.
    void goTo(NavEvent event);
    void goTo(NavEvent event, eng::Value params);
};

/// The global object; throws when it has not been built yet.
GameGlobal& global();
bool hasGlobal();
/// Makes obj the global object (start-up; tests install their own).
void setGlobal(std::shared_ptr<GameGlobal> obj);

}  // namespace zen
