// Start-up of the application: the content area and screen metrics, logging, the
// application-wide handlers, the display layers, the global object with its services and
// the loading of the atlases, one per frame, behind the loading screen. The window, the
// headless driver and the tests all start the game through App.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/display.hpp"
#include "engine/services/fb_bridge.hpp"
#include "engine/scene/screen_manager.hpp"
#include "engine/system/host.hpp"

namespace eng {
class RenderBackend;
class TextureCache;
class FontLibrary;
class Viewport;
class Renderer;
class AlertView;
class Preloader;
}  // namespace eng

namespace zen {

struct StartOptions {
    bool headless = false;
    bool driver = false;
    bool help = false;
    bool verbose = false;      // logs on (the release configuration silences them)
    std::string script;        // headless: run request lines from this file
    std::string renderWhat;    // headless: "atlas" or "board"
    std::string renderOut;     // ... written to this PNG
    std::string replay;        // replay this game record, print its verdict and exit
    std::string dataDir;       // empty: the user's data folder
    std::string assetsDir;     // empty: the build's assets
    std::optional<uint64_t> seed;
    int deviceWidth = 640, deviceHeight = 960;
    std::string model = "Desktop";
    bool simulator = true;
    bool simulatorGiven = false;  // --simulator was on the command line
    std::optional<int64_t> wallClock;
    std::optional<std::string> adUnitInterstitial;
    /// The leaderboard server's address: a URL, "" to forget the saved one, unset to keep
    /// the saved one (none saved: the local table).
    std::optional<std::string> server;
    /// The platform's own sharing (the web page's share sheet), which the released game
    /// uses instead of the clipboard; empty: none.
    std::function<eng::FbBridgePtr()> platformShare;
};

class App final : public eng::FrameClient {
public:
    /// The run's application, kept in the current engine context.
    static App& get();
    ~App() override;

    /// Runs the start order up to the building of the global object; the frames that
    /// follow load the atlases and then create the navigator, which shows the main menu.
    /// The platform's backend draws the output (the window or the headless surface); its
    /// output size gives the screen metrics. The platform outlives the run.
    void start(const StartOptions& options, eng::PlatformHost& host);
    /// Drops the global object, the screens and the display (tests, process end).
    void shutdown();
    bool started() const { return started_; }

    const StartOptions& options() const { return options_; }
    const std::string& assetRoot() const { return assetRoot_; }

    eng::ScreenManager& screens() { return *screens_; }
    const eng::GroupPtr& backgroundGroup() const { return background_group_; }
    eng::Renderer& renderer() { return *renderer_; }
    eng::Viewport& viewport() { return *viewport_; }
    eng::TextureCache& textures() { return *textures_; }
    /// Follows a new output size: the content area a start at that size gets, the
    /// viewport, the screen metrics and the resize event. When the content area changes
    /// (a rotation, a window of another shape), the shown screens are built again for it
    /// at the next frame (several resizes in one frame give one rebuild), once they are
    /// settled.
    void resize(int outputWidth, int outputHeight) override;
    /// Builds the shown screens again now when a new content area waits for it and they
    /// are settled; true when a rebuild waits still afterwards.
    bool relayout();
    bool relayoutPending() const { return relayoutPending_; }
    bool frameDrew() const override { return frameDrew_; }
    void redraw() override;
    eng::Point outputToContent(double px, double py) const override;
    eng::Point contentToOutput(double x, double y) const override;
    /// Frames whose picture was new (and was drawn) since start.
    uint64_t drawnFrames() const;
    /// The button of the open alert holding the focus ring; empty when none (or no alert view).
    std::string alertFocus() const;
    eng::PlatformHost* host() const { return host_; }

    /// The folder of the build's generated assets, or the one next to the binary.
    static std::string defaultAssetRoot(const char* argv0);

private:
    void buildGlobal();
    void loadingFrame(double nowMs);
    void finishLoading();
    void preloadAfterMenu();
    void coverScreen();

    bool started_ = false;
    StartOptions options_;
    std::string assetRoot_;
    std::unique_ptr<eng::ScreenManager> screens_;
    eng::GroupPtr background_group_;
    eng::DisplayPtr background_;  // the full-screen background, once loading is over
    std::unique_ptr<eng::TextureCache> textures_;
    std::unique_ptr<eng::FontLibrary> fonts_;
    std::unique_ptr<eng::Viewport> viewport_;
    std::unique_ptr<eng::Renderer> renderer_;
    std::unique_ptr<eng::AlertView> alerts_;
    std::unique_ptr<eng::Preloader> preloader_;
    eng::PlatformHost* host_ = nullptr;
    bool frameDrew_ = false;
    int drawListener_ = 0;
    int wakeListener_ = 0;
    int loadingListener_ = 0;
    int preloadListener_ = 0;
    int appListener_ = 0;
    int audioListener_ = 0;
    int relayoutListener_ = 0;
    int loadCount_ = 0;
    bool relayoutPending_ = false;
    bool soundsPending_ = false;  // sounds of the catalogue not read yet, read after the menu shows
};

}  // namespace zen
