/*
 * Keeps the run's one application object in a slot of the current engine context, and implements
 * its atlas lookups and its choice of game seeds. setGlobal has to fill the slot before global()
 * is used. A frame image is found in two steps: the atlas's frame table turns the frame name into
 * an index, and that index picks the picture from the sheet stored beside the table.
 */
#include "GameGlobal.hpp"

#include <utility>
#include "engine/system/context.hpp"
#include "model/DealStream.hpp"

namespace zen {

namespace {
std::shared_ptr<GameGlobal>& slot() { return eng::Context::current().slot<std::shared_ptr<GameGlobal>>(); }
}  // namespace

GameGlobal& global() {
    if (!slot()) throw std::logic_error("the global application object has not been built");
    return *slot();
}
bool hasGlobal() {
    auto* s = eng::Context::current().findSlot<std::shared_ptr<GameGlobal>>();
    // The slot may be absent, or present but holding null, as after setGlobal(nullptr); both count
    // as no global object.
    return s && *s;
}
void setGlobal(std::shared_ptr<GameGlobal> obj) { slot() = std::move(obj); }

GameGlobal::GameGlobal() : engine(eng::Context::current()) {}
GameGlobal::~GameGlobal() = default;

void GameGlobal::addImageSheet(const std::string& atlas, eng::ImageSheetPtr sheet, FrameTable info) {
    image_sheet_list[atlas] = ImageSheetEntry{std::move(sheet), info};
}

eng::ImageSheetPtr GameGlobal::getImageSheet(const std::string& atlas) const {
    auto it = image_sheet_list.find(atlas);
    if (it == image_sheet_list.end()) throw AtlasError("unknown atlas '" + atlas + "'");
    return it->second.sheet;
}

const FrameTable& GameGlobal::getImageSheetInfo(const std::string& atlas) const {
    auto it = image_sheet_list.find(atlas);
    if (it == image_sheet_list.end()) throw AtlasError("unknown atlas '" + atlas + "'");
    return it->second.info;
}

int GameGlobal::getFrameIndex(const std::string& atlas, const std::string& frame) const {
    const FrameTable& t = getImageSheetInfo(atlas);
    // A table without a lookup function is treated like an unknown frame, so it ends in AtlasError
    // instead of a call through null.
    auto idx = t.getFrameIndex ? t.getFrameIndex(frame) : std::nullopt;
    if (!idx) throw AtlasError("atlas '" + atlas + "' has no frame '" + frame + "'");
    return *idx;
}

std::shared_ptr<eng::Image> GameGlobal::newFrameImage(const std::string& atlas, const std::string& frame) const {
    const int idx = getFrameIndex(atlas, frame);
    return eng::Image::fromSheet(getImageSheet(atlas), idx);
}

}  // namespace zen

namespace zen {

std::optional<model::GameRecord> GameGlobal::finishedGameRecord() const {
    if (!game || !game->over() || !game->recorded()) return std::nullopt;
    return game->record();
}

uint64_t GameGlobal::nextGameSeed() {
    const uint64_t runSeed = engine.rng.seed();
    // Daily games are counted too. With run seed 7, the first game gets 7 and the third mix(7 + 2
    // * kGamma), even if the second was a daily board.
    const uint64_t n = games_started++;
    // Taking the request clears it, so it serves one game only; an ordinary game resets daily_game
    // to none.
    daily_game = std::exchange(daily_next, std::nullopt);
    if (daily_game) return daily_game->seed;
    return n == 0 ? runSeed : model::DealStream::mix(runSeed + n * model::DealStream::kGamma);
}

}  // namespace zen
