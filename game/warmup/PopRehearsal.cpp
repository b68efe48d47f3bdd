#include "warmup/PopRehearsal.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "GameGlobal.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/display/display.hpp"
#include "engine/render/backend.hpp"
#include "engine/render/bmfont.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/textures.hpp"
#include "engine/render/viewport.hpp"
#include "engine/system/context.hpp"
#include "engine/system/runtime.hpp"
#include "init.hpp"
#include "libs/BitmapString.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/event/TypedSignal.hpp"
#include "model/GameModel.hpp"
#include "zgame/BoardSignals.hpp"
#include "zgame/Grid.hpp"
#include "zgame/component/TextBonus.hpp"

namespace zen {

namespace {

// The deal of the rehearsal's board: any fixed seed gives the same code paths.
constexpr uint64_t kBoardSeed = 0x7a3b1c;
constexpr int kPops = 2;
constexpr double kAfterPopMs = 1500;  // bursts, falls, column moves, the score's flight
// The rehearsal's frames are far apart: every animation still runs each of its steps and
// ends, in a few frames rather than ninety a pop.
constexpr double kStepMs = 50;

// A backend whose textures are numbers and whose drawing goes nowhere: the renderer's own
// code runs in full, and no pixel of the page changes.
class DiscardingBackend final : public eng::RenderBackend {
public:
    explicit DiscardingBackend(eng::OutputSize size) : size_(size) {}

    int quads = 0;

    eng::TextureId createTexture(const std::uint8_t*, int, int) override { return ++lastId_; }
    void destroyTexture(eng::TextureId) override {}
    eng::PixelBuffer decodeImage(const std::string&) override { return {1, 1, std::vector<std::uint8_t>(4, 0)}; }
    eng::TextureId loadTexture(const std::string&, int& width, int& height) override {
        width = height = kSide;
        return ++lastId_;
    }
    void drawQuad(eng::TextureId, const eng::SrcRect&, const eng::Vec2 (&)[4], eng::DrawColor) override { ++quads; }
    void fillRect(float, float, float, float, eng::DrawColor) override {}
    void fillTriangles(std::span<const eng::Vec2>, eng::DrawColor) override {}
    void setClip(std::optional<eng::ClipRect>) override {}
    void clear(eng::DrawColor) override {}
    void present() override {}
    eng::PixelBuffer readPixels() override { return {}; }
    eng::OutputSize outputSize() const override { return size_; }

private:
    static constexpr int kSide = 2048;  // every texture's pretended size
    eng::OutputSize size_;
    eng::TextureId lastId_ = 0;
};

// What the rehearsal borrows from the running game: only descriptions, no live object.
struct Borrowed {
    std::map<std::string, ImageSheetEntry> sheets;
    std::string assetRoot, particleRoot;
    double contentWidth = 0, contentHeight = 0;
    eng::OutputSize output;
    bool preferDoubleRes = false;
};

Borrowed borrowFromGame() {
    Borrowed b;
    b.sheets = global().image_sheet_list;
    App& app = App::get();
    b.assetRoot = app.assetRoot();
    b.particleRoot = eng::Context::current().particleAssetRoot;
    const eng::Viewport& vp = app.viewport();
    b.contentWidth = vp.contentWidth();
    b.contentHeight = vp.contentHeight();
    b.output = {vp.outputWidth(), vp.outputHeight()};
    b.preferDoubleRes = app.textures().preferDoubleRes();
    return b;
}

void tapBlock(const Block& block) {
    const eng::Point c = block.centreOnScreen();
    eng::TouchEvent ev;
    ev.x = ev.xStart = c.x;
    ev.y = ev.yStart = c.y;
    for (auto phase : {eng::TouchEvent::Phase::Began, eng::TouchEvent::Phase::Ended}) {
        ev.phase = phase;
        eng::stage().dispatchTouch(ev);
    }
}

// A block of the largest group on the board, or null when no group is left.
Block* largestGroup(Grid& grid) {
    const model::GameModel& game = *grid.game();
    Block* best = nullptr;
    size_t bestSize = 1;
    for (int col = 1; col <= 10; ++col)
        for (int row = 11; row <= 20; ++row) {
            const size_t n = game.board().findGroup(col, row).size();
            if (n > bestSize) {
                bestSize = n;
                best = grid.blockAt(col, row);
            }
        }
    return best;
}

class Rehearsal {
public:
    explicit Rehearsal(const Borrowed& b)
        : backend_(b.output),
          textures_(backend_, b.assetRoot),
          fonts_(textures_),
          viewport_(b.contentWidth, b.contentHeight) {
        eng::log::setEnabled(false);
        viewport_.setOutputSize(b.output.width, b.output.height);
        textures_.setPreferDoubleRes(b.preferDoubleRes);
        renderer_.emplace(backend_, textures_, fonts_, viewport_);
        engine_.particleAssetRoot = b.particleRoot;
        engine_.runtime.setClockMode(eng::ClockMode::Real);
        engine_.runtime.setRealClock([this] { return clockMs_; });
        global_ = std::make_shared<GameGlobal>();
        global_->image_sheet_list = b.sheets;
        global_->eventbus = std::make_shared<EventBus>();
        setGlobal(global_);
        joined_ = connectSignal<JoinBlocks>(global_->eventbus, [this](const JoinBlocks& s) { scoreShown(s); });
    }
    ~Rehearsal() {
        // The board and texts go while the rehearsal's context is still the current one.
        joined_.disconnect();
        score_.reset();
        grid_.reset();
        renderer_.reset();
    }

    PopRehearsal play() {
        engine_.rng.setSeed(kBoardSeed);
        score_ = std::make_unique<BitmapString>(BitmapStringOptions{.font_name = TextBonusLayout::kFont,
                                                                    .updateable = true});
        eng::stage().insert(score_->getView());
        grid_ = std::make_unique<Grid>(nullptr);
        grid_->playSound = nullptr;
        eng::stage().insert(grid_->getView());
        grid_->centerGrid(viewport_.contentWidth() / 2, viewport_.contentHeight() / 2);
        grid_->addEventListeners();
        // Standing at once: the game's own board plays its start animation before any pop.
        grid_->initGrid(std::make_shared<model::GameModel>(eng::Random(kBoardSeed).nextU64()), true, false);
        run(kStepMs);
        for (int n = 0; n < kPops; ++n) {
            Block* block = largestGroup(*grid_);
            if (!block) break;
            tapBlock(*block);
            run(kAfterPopMs);
        }
        report_.quads = backend_.quads;
        report_.ran = report_.pops > 0;
        if (!report_.ran) report_.error = "the rehearsal's board took no group";
        return report_;
    }

private:
    // What the game screen shows of a taken group: a flying text per block and one for the
    // points, and the score counting up.
    void scoreShown(const JoinBlocks& joined) {
        ++report_.pops;
        for (const eng::Point& p : joined.positions) {
            auto bonus = TextBonus::create("+5", nullptr);
            bonus->getLayout()->setXY(p.x, p.y);
            bonus->showScore(p.x, p.y - 50);
        }
        const model::Outcome* move = grid_->currentMove();
        const int64_t points = move ? move->points : 0;
        score_->setUpdatableValue(static_cast<double>(points) + score_->value.value_or(0), 500, 50);
    }

    void run(double ms) {
        eng::Runtime& rt = eng::Runtime::get();
        for (double t = 0; t < ms; t += kStepMs) {
            clockMs_ += kStepMs;
            rt.runFrame();
            renderer_->draw(eng::stage());
            ++report_.frames;
            int bursts = 0;
            for (const auto& child : eng::stage().children()) bursts += child->kind() == eng::DisplayObject::Kind::Emitter;
            report_.bursts = std::max(report_.bursts, bursts);
        }
    }

    // Built first and destroyed last: everything below lives on it.
    eng::Context engine_;
    DiscardingBackend backend_;
    eng::TextureCache textures_;
    eng::FontLibrary fonts_;
    eng::Viewport viewport_;
    std::optional<eng::Renderer> renderer_;
    std::shared_ptr<GameGlobal> global_;
    SignalConnection joined_;
    std::unique_ptr<BitmapString> score_;
    std::unique_ptr<Grid> grid_;
    PopRehearsal report_;
    double clockMs_ = 0;  // the rehearsal's clock, moved kStepMs a frame
};

}  // namespace

PopRehearsal rehearsePop() {
    try {
        const Borrowed borrowed = borrowFromGame();
        Rehearsal rehearsal(borrowed);
        return rehearsal.play();
    } catch (const std::exception& e) {
        PopRehearsal failed;
        failed.error = e.what();
        return failed;
    }
}

}  // namespace zen
