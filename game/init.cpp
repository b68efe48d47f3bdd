#include "init.hpp"
#include "engine/system/context.hpp"

#include <algorithm>
#include <filesystem>

#include "AudioManager.hpp"
#include "GameGlobal.hpp"
#include "SceneTransition.hpp"
#include "Setting.hpp"
#include "data/sheet_common.hpp"
#include "data/sheet_game.hpp"
#include "driver/DriverEvents.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/value.hpp"
#include "engine/display/emitter.hpp"
#include "engine/display/image_size.hpp"
#include "engine/render/preload.hpp"
#include "engine/render/renderer.hpp"
#include "engine/storage/store.hpp"
#include "engine/system/alert_view.hpp"
#include "engine/system/platform.hpp"
#include "engine/system/runtime.hpp"
#include "libs/devinfo.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/gui/PleaseWait.hpp"
#include "libs/loading/LoadingBase.hpp"
#include "scene/screens.hpp"
#include "services.hpp"
#include "zgame/component/Block.hpp"
#include "zgame/component/BoardPreview.hpp"
#include "zgame/component/TextBonus.hpp"

namespace zen {

namespace {
constexpr const char* kErrorTitle = "Opp!";
constexpr const char* kErrorMessage = "Something break, please restart your game, we so sorry about that.";

/// What the game screen and the screens shown over it (pause, game over, high scores)
/// draw, the atlases included: loaded while the menu shows so that no frame of play
/// decodes a picture when something first shows (a burst, the flying bonus score).
eng::PreloadList playPreloads(const std::vector<TextureItem>& atlases) {
    eng::PreloadList list;
    for (const TextureItem& t : atlases) list.pictures.push_back(t.img_path);
    for (const char* button : {"btn_pause", "btn_menu", "btn_newgame", "btn_resume", "btn_home_gameover", "btn_replay",
                               "btn_highscore_gameover", "btn_fb_gameover"})
        list.pictures.push_back(std::string("img/button/") + button + ".png");
    list.pictures.push_back("img/close.png");
    // The system fonts: the wait overlay's and the alerts' (the game's end may ask one).
    list.fonts = {"as_60", "as_50", "as_28", BoardPreview::kPointsFont, TextBonusLayout::kFont, "system", "system_bold"};
    for (int type = 1; type <= Block::kTypes; ++type) list.effects.push_back(Block::burstFile(type));
    return list;
}
}  // namespace

App& App::get() { return eng::Context::current().slot<App>(); }

App::~App() { shutdown(); }

std::string App::defaultAssetRoot(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::canonical(argv0 ? argv0 : "", ec);
    if (!ec) {
        auto beside = exe.parent_path().parent_path() / "assets";
        if (std::filesystem::exists(beside)) return beside.string();
    }
    return "assets";
}

void App::start(const StartOptions& options, eng::PlatformHost& host) {
    if (started_) shutdown();
    host_ = &host;
    eng::RenderBackend& backend = host.renderBackend();
    options_ = options;
    assetRoot_ = options.assetsDir.empty() ? defaultAssetRoot(nullptr) : options.assetsDir;

    // Seed the shared generator; the release configuration silences levelled logs.
    eng::rng().setSeed(options.seed ? *options.seed : static_cast<uint64_t>(eng::Platform::get().wallClock()));
    eng::log::setEnabled(options.verbose);

    // Device record and platform facts.
    eng::Platform& platform = eng::Platform::get();
    platform.model = options.model;
    DevInfo& dev = devinfo();
    dev.model = options.model;
    dev.isAndroid = options.model.rfind("iP", 0) != 0;
    dev.isSimulator = options.simulator;
    dev.platformName = dev.isAndroid ? "Android" : "iPhone OS";
    platform.platformName = dev.platformName;
    platform.isSimulator = options.simulator;
    if (options.wallClock) platform.setWallClock(*options.wallClock);

    // Content area, drawing and the screen metrics.
    int cw = 0, ch = 0;
    contentSizeFor(options.deviceWidth, options.deviceHeight, cw, ch);
    viewport_ = std::make_unique<eng::Viewport>(cw, ch);
    const eng::OutputSize out = backend.outputSize();
    viewport_->setOutputSize(out.width, out.height);
    textures_ = std::make_unique<eng::TextureCache>(backend, assetRoot_);
    textures_->setPreferDoubleRes(viewport_->prefersDoubleRes());
    fonts_ = std::make_unique<eng::FontLibrary>(*textures_);
    renderer_ = std::make_unique<eng::Renderer>(backend, *textures_, *fonts_, *viewport_);
    eng::setImageSizeProvider(eng::pngSizeProvider(assetRoot_));
    eng::setParticleAssetRoot(assetRoot_);
    metrics() = computeMetrics(cw, ch, out.width, out.height, options.model);

    eng::log::setColor(false);
    eng::log::setMinLevel(eng::log::Level::Trace);
    eng::log::info("Log Init");

    // Audio fades and ends follow the frame clock.
    eng::Runtime& rt = eng::Runtime::get();
    audioListener_ = rt.onAfterFrame([](double now) { eng::audio().update(now); });
    wakeListener_ = rt.onWakeQuery([] { return eng::audio().nextDue(); });
    // A frame draws only a new picture; a platform without a screen draws it when it is
    // read back.
    drawListener_ = rt.onAfterFrame([this](double) {
        frameDrew_ = host_->presentsFrames() ? renderer_->renderNewFrame(eng::stage()) : renderer_->nextPicture(eng::stage());
    });
    // A new content area waiting for the screens keeps frames coming until they are built.
    relayoutListener_ = rt.onEnterFrame([this](double) { relayout(); }, [this] { return relayoutPending_; });
    // All audio stops when the application is sent away or ends.
    appListener_ = rt.onSystem([](const eng::SystemEvent& ev) {
        if (ev.type == "applicationSuspend" || ev.type == "applicationExit") eng::audio().stopAll();
    });

    // One alert for every uncaught error; the game goes on.
    eng::setUncaughtErrorHandler([](const eng::UncaughtError& e) {
        eng::log::printOnly("uncaught error: " + e.message + (e.safeCall ? " (listener)" : ""));
        if (!e.trace.empty()) eng::log::printOnly(e.trace);
        eng::Platform::get().showAlert(kErrorTitle, kErrorMessage, {"OK"});
    });

    // Display layers, bottom to top: background, screens, wait indicator.
    background_group_ = eng::Group::create();
    background_group_->name = "background_group";
    screens_ = std::make_unique<eng::ScreenManager>();
    screens_->layer()->name = "screens";
    const ScreenMetrics& m = metrics();
    screens_->setSlideArea(m.MINX, m.W);
    registerScreens(*screens_);
    eng::stage().insert(background_group_);
    eng::stage().insert(screens_->layer());
    createPleaseWait(eng::stagePtr());
    // System alerts are drawn above everything, the wait indicator included.
    alerts_ = std::make_unique<eng::AlertView>([] {
        const ScreenMetrics& sm = metrics();
        return eng::Rect{sm.MINX, sm.MINY, sm.W, sm.H};
    });
    eng::stage().insert(alerts_->layer());

    buildGlobal();
    started_ = true;
}

std::string App::alertFocus() const { return alerts_ ? alerts_->focusedButton() : std::string(); }

void App::buildGlobal() {
    auto g = std::make_shared<GameGlobal>();
    const std::filesystem::path dataDir =
        options_.dataDir.empty() ? host_->dataDir() : std::filesystem::path(options_.dataDir);
    g->setting = Setting::openShared(dataDir);
    DriverEvents::watchStore(g->setting->store());  // the driver's log sees start-up's writes
    // Start-up's writes (the defaults of a first start, the counters of each start) go to
    // the disk as one transaction before the first frame: every sync of the disk holds
    // the first picture back.
    const eng::Store::Batch startWrites(g->setting->store());
    setGlobal(g);
    AudioManagerConfig ac;
    ac.assetRoot = assetRoot_;
    g->audio_manager = std::make_shared<AudioManager>(g->setting, ac);
    buildServices(*g, options_);
    g->eventbus = EventBus::shared();

    g->texture_list = {
        {"sheet_common", FrameTable{&sheet_common::getSheet, &sheet_common::getFrameIndex}, "img/sheet_common.png"},
        {"sheet_game", FrameTable{&sheet_game::getSheet, &sheet_game::getFrameIndex}, "img/sheet_game.png"},
    };
    g->total_texture = static_cast<int>(g->texture_list.size());
    // A platform without a screen decodes pictures only when one is read back.
    if (host_->presentsFrames())
        preloader_ = std::make_unique<eng::Preloader>(*textures_, *fonts_, playPreloads(g->texture_list));
    loadCount_ = 0;
    g->m_lastFrameTimer = 0;
    loadingListener_ = eng::Runtime::get().onEnterFrame([this](double now) { loadingFrame(now); });

    auto params = eng::Table::make();
    params->set("cx", metrics().CX);
    params->set("cy", metrics().CY);
    g->loading = std::make_shared<LoadingImpl>(params);
    eng::stage().insert(g->loading->getView());
    g->loading->doEvent(LoadingInput::Start);
}

void App::loadingFrame(double now) {
    GameGlobal& g = global();
    // The frame time handed to the loading screen is clamped to 50 ms; with no previous
    // frame it is the full 50.
    const double frameTime = g.m_lastFrameTimer == 0 ? 50.0 : std::min(50.0, now - g.m_lastFrameTimer);
    g.m_lastFrameTimer = now;
    if (!g.texture_list.empty()) {
        ++loadCount_;
        TextureItem item = g.texture_list.back();
        g.texture_list.pop_back();
        auto sheet = std::make_shared<eng::ImageSheet>(item.img_path, item.info.getSheet());
        g.addImageSheet(item.name, sheet, item.info);
        if (g.loading) g.loading->update(frameTime, loadCount_, g.total_texture);
        return;
    }
    finishLoading();
}

void App::finishLoading() {
    GameGlobal& g = global();
    eng::Runtime::get().remove(loadingListener_);
    loadingListener_ = 0;
    preloadAfterMenu();
    if (g.loading) {
        g.loading->destroy();
        g.loading.reset();
    }
    background_ = g.newFrameImage("sheet_common", "bkg_game");
    coverScreen();
    background_group_->insert(background_);
    if (!g.sceneManager) g.sceneManager = std::make_shared<SceneTransition>(*screens_);
    relayoutPending_ = false;
}

void App::preloadAfterMenu() {
    if (!preloader_) return;
    // The menu's own pictures load as it is built; the sounds (the menu plays none before a
    // tap), then what the later screens draw, load one item a frame from the frame after
    // the menu's first, while the player looks at it. A sound asked for before its turn is
    // read on that request.
    soundsPending_ = true;
    preloadListener_ = eng::Runtime::get().onEnterFrame(
        [this](double) {
            if (soundsPending_) {
                soundsPending_ = hasGlobal() && global().audio_manager && global().audio_manager->loadNext();
                return;
            }
            if (!preloader_ || preloader_->remaining() == 0) return;
            preloader_->load(1);
            if (preloader_->remaining() > 0) return;
            eng::Runtime::get().remove(preloadListener_);
            preloadListener_ = 0;
            preloader_.reset();
        },
        [this] { return soundsPending_ || (preloader_ && preloader_->remaining() > 0); });
}

void App::coverScreen() {
    if (!background_) return;
    // Centred, and grown (never shrunk) until it covers the visible area: a screen taller
    // or wider than the picture shows no bare edges.
    const ScreenMetrics& m = metrics();
    const double w = background_->width(), h = background_->height();
    const double scale = w > 0 && h > 0 ? std::max({1.0, m.W / w, m.H / h}) : 1.0;
    background_->setPosition(m.CX, m.CY);
    background_->xScale = background_->yScale = scale;
}

void App::resize(int outputWidth, int outputHeight) {
    if (!viewport_) return;
    // The content area of a start on a device of the output's size.
    int cw = 0, ch = 0;
    contentSizeFor(std::max(outputWidth, 1), std::max(outputHeight, 1), cw, ch);
    const bool reshaped = cw != viewport_->contentWidth() || ch != viewport_->contentHeight();
    viewport_->setOutputSize(outputWidth, outputHeight);
    if (reshaped) viewport_->setContentSize(cw, ch);
    textures_->setPreferDoubleRes(viewport_->prefersDoubleRes());
    metrics() = computeMetrics(static_cast<int>(viewport_->contentWidth()), static_cast<int>(viewport_->contentHeight()),
                               outputWidth, outputHeight, options_.model);
    screens_->setSlideArea(metrics().MINX, metrics().W);
    coverScreen();
    if (reshaped) relayoutPending_ = true;
    eng::Runtime::get().dispatchResize();
}

bool App::relayout() {
    if (!relayoutPending_) return false;
    // While loading there is no screen yet: the navigator, once made, builds for the new area.
    if (!hasGlobal() || !global().sceneManager || !screens_->settled()) return true;
    relayoutPending_ = false;
    screens_->rebuild();
    return false;
}

void App::redraw() {
    if (renderer_) renderer_->renderFrame(eng::stage());
}

eng::Point App::outputToContent(double px, double py) const {
    const eng::Vec2d c = viewport_->outputToContent(px, py);
    return {c.x, c.y};
}

eng::Point App::contentToOutput(double x, double y) const {
    const eng::Vec2d p = viewport_->contentToOutput(x, y);
    return {p.x, p.y};
}

uint64_t App::drawnFrames() const { return renderer_ ? renderer_->drawnFrames() : 0; }

void App::shutdown() {
    if (!started_) return;
    eng::Runtime& rt = eng::Runtime::get();
    for (int id : {loadingListener_, preloadListener_, appListener_, audioListener_, wakeListener_, drawListener_,
                   relayoutListener_})
        if (id) rt.remove(id);
    loadingListener_ = preloadListener_ = appListener_ = audioListener_ = wakeListener_ = drawListener_ =
        relayoutListener_ = 0;
    relayoutPending_ = false;
    soundsPending_ = false;
    frameDrew_ = false;
    if (hasGlobal()) {
        GameGlobal& g = global();
        g.sceneManager.reset();
        if (g.loading) g.loading->destroy();
    }
    screens_.reset();
    alerts_.reset();
    setGlobal(nullptr);
    Setting::closeShared();
    rt.reset();
    preloader_.reset();
    renderer_.reset();
    fonts_.reset();
    textures_.reset();
    viewport_.reset();
    eng::setImageSizeProvider(nullptr);
    eng::setUncaughtErrorHandler(nullptr);
    eng::Platform::get().reset();
    host_ = nullptr;
    started_ = false;
}

}  // namespace zen
