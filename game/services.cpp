#include "services.hpp"

#include <memory>

#include "GameGlobal.hpp"
#include "GameSetting.hpp"
#include "SceneTransition.hpp"
#include "Setting.hpp"
#include "data/game_setting.hpp"
#include "engine/display/display.hpp"
#include "engine/services/simulators.hpp"
#include "init.hpp"
#include "libs/FB.hpp"
#include "libs/GameCenter.hpp"
#include "libs/ads/AdManager.hpp"
#include "libs/apprater.hpp"
#include "libs/bridges/DesktopServices.hpp"
#include "libs/bridges/DriverBridges.hpp"
#include "libs/devinfo.hpp"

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
        g.gamecenter = std::make_shared<GameCenter>(highScoreTable(), !devinfo().isAndroid);
        FB::setShared(share ? std::make_shared<FB>(share, setting) : nullptr);
        return;
    }
    g.release_desktop = false;
    g.released = false;
    const Bridges b = options.driver ? driverBridges() : simulatorBridges(setting);
    g.ads = std::make_shared<AdManager>(b.ads);
    g.apprater = std::make_shared<AppRater>(setting);
    g.gamecenter = std::make_shared<GameCenter>(b.games, !devinfo().isAndroid);
    FB::setShared(std::make_shared<FB>(b.fb, setting));
}

}  // namespace zen
