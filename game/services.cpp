#include "services.hpp"

#include <memory>

#include "GameGlobal.hpp"
#include "GameSetting.hpp"
#include "SceneTransition.hpp"
#include "Setting.hpp"
#include "data/game_setting.hpp"
#include "engine/core/log.hpp"
#include "engine/display/display.hpp"
#include "engine/services/simulators.hpp"
#include "engine/system/platform.hpp"
#include "init.hpp"
#include "libs/FB.hpp"
#include "libs/GameCenter.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/apprater.hpp"
#include "libs/bridges/DesktopServices.hpp"
#include "libs/bridges/DriverBridges.hpp"
#include "libs/devinfo.hpp"
#include "libs/online/OnlineGames.hpp"
#include "model/Record.hpp"
#include "scene/scene_online.hpp"

namespace zen {

namespace {

struct Bridges {
    eng::AdsBridgePtr ads;
    eng::GamesBridgePtr games;
    eng::FbBridgePtr fb;
};

Bridges driverBridges() {
    return {std::make_shared<DriverAdsBridge>(), std::make_shared<DriverGamesBridge>(),
            std::make_shared<DriverFbBridge>()};
}

eng::VisibleArea visibleArea() {
    return [] {
        const ScreenMetrics& m = metrics();
        return eng::Rect{m.MINX, m.MINY, m.W, m.H};
    };
}

// Service panels sit above every screen and the please-wait overlay, as the services' own
// screens do, but under the system alerts.
eng::GroupPtr servicesLayer() {
    auto layer = eng::Group::create();
    layer->name = "service_simulators";
    eng::Stage& stage = eng::stage();
    size_t at = stage.numChildren();
    for (size_t i = 0; i < stage.numChildren(); ++i)
        if (stage.child(i)->name == "alerts") at = i;
    stage.insert(at, layer);
    return layer;
}

/// The simulated leaderboard, kept in the store.
eng::GamesBridgePtr localGames(const eng::GroupPtr& layer, const std::shared_ptr<Setting>& setting) {
    eng::VisibleArea area = visibleArea();
    eng::SimStorage storage{[setting](const std::string& key) { return setting->get(key); },
                            [setting](const std::string& key, const eng::Value& v) { setting->set(key, v); }};
    const GameSetting config;
    std::vector<std::pair<std::string, std::string>> boards;
    for (const auto& [key, label] : {std::pair{"Sunwhirl", "Best score"}, std::pair{"level", "Highest level"}}) {
        const eng::Value id = config.getLeaderBoardId(key);
        if (id.isString()) boards.emplace_back(id.asString(), label);
    }
    return std::make_shared<eng::SimulatedGames>(layer, std::move(area), std::move(storage), std::move(boards));
}

Bridges simulatorBridges(const std::shared_ptr<Setting>& setting) {
    const eng::GroupPtr layer = servicesLayer();
    eng::VisibleArea area = visibleArea();
    return {std::make_shared<eng::SimulatedAds>(layer, area), localGames(layer, setting),
            std::make_shared<eng::SimulatedFacebook>(layer, area)};
}

/// The game's own table of its ten best games as the leaderboards.
eng::GamesBridgePtr highScoreTable() {
    return std::make_shared<LocalGamesBridge>([] { global().goTo(NavEvent::Highscore); });
}

constexpr const char* kServerKey = "online_server";

/// The leaderboard server of this run: the one given at start (saved for later runs), else
/// the saved one; empty for none.
std::string serverUrl(const StartOptions& options, Setting& setting) {
    if (options.server) {
        setting.set(kServerKey, *options.server);
        return *options.server;
    }
    return setting.get(kServerKey).asString("");
}

/// The binding to the leaderboard server, or null when there is no server or no network.
std::shared_ptr<OnlineGames> onlineGames(const StartOptions& options, const std::shared_ptr<Setting>& setting) {
    const std::string url = serverUrl(options, *setting);
    eng::HttpClient* http = eng::Platform::get().http();
    if (url.empty()) return nullptr;
    if (!http) {
        eng::log::warn("no network on this platform: the leaderboard server is not used");
        return nullptr;
    }
    OnlineGames::Hooks hooks;
    hooks.askName = [](std::function<void(std::optional<std::string>)> answer) {
        namePrompt().give(std::nullopt);  // a question still open is declined
        namePrompt().answer = std::move(answer);
        global().goTo(NavEvent::Name);
    };
    hooks.showBoards = [] { global().goTo(NavEvent::Boards); };
    hooks.dailyOfLastGame = [] { return global().daily_game ? global().daily_game->date : std::string(); };
    hooks.lastRecord = []() -> std::optional<nlohmann::json> {
        const std::optional<model::GameRecord> record = global().finishedGameRecord();
        if (!record) return std::nullopt;
        return nlohmann::json::parse(model::encodeRecord(*record));
    };
    return std::make_shared<OnlineGames>(setting, *http, url, std::move(hooks));
}

}  // namespace

void buildServices(GameGlobal& g, const StartOptions& options) {
    std::shared_ptr<Setting> setting = g.setting ? g.setting : Setting::shared();
    if (options.adUnitInterstitial) setInterstitialUnitId(*options.adUnitInterstitial);
    // Unless driven or run with --simulator 1, this is the released game, in a desktop
    // window or a browser alike: no ad network and the local high-score table as the
    // leaderboards. It shares through the platform's own sharing where there is one (the
    // web page's share sheet), else through the clipboard.
    if (!options.driver && !options.simulator) {
        const eng::FbBridgePtr share = options.platformShare ? options.platformShare() : nullptr;
        g.release_desktop = !share;
        g.released = true;
        g.ads = std::make_shared<AdManager>(std::vector<AdManager::Entry>{{std::make_shared<NoAds>(), "none"}});
        g.apprater = std::make_shared<AppRater>(setting);
        g.online = onlineGames(options, setting);
        g.gamecenter = std::make_shared<GameCenter>(g.online ? g.online : highScoreTable(), !devinfo().isAndroid);
        FB::setShared(share ? std::make_shared<FB>(share, setting) : nullptr);
        if (g.online) g.online->flush();
        return;
    }
    g.release_desktop = false;
    g.released = false;
    const Bridges b = options.driver ? driverBridges() : simulatorBridges(setting);
    g.ads = std::make_shared<AdManager>(b.ads);
    g.apprater = std::make_shared<AppRater>(setting);
    // With a leaderboard server its binding takes the games service's place; ads and
    // sharing keep their bridges.
    g.online = onlineGames(options, setting);
    g.gamecenter = std::make_shared<GameCenter>(g.online ? g.online : b.games, !devinfo().isAndroid);
    FB::setShared(std::make_shared<FB>(b.fb, setting));
    if (g.online) g.online->flush();
}

}  // namespace zen
