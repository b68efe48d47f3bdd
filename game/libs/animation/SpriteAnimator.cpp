/*
 * Turns named sequences into frame ranges of an atlas, builds one sprite from them, and keeps that
 * sprite on the stage from construction until the controller is destroyed.
 */
#include "libs/animation/SpriteAnimator.hpp"

namespace zen {

namespace {
std::vector<eng::SpriteSequence> resolve(const std::string& atlas, const FrameTable& table,
                                         const std::vector<SpriteAnimatorController::Sequence>& sequences) {
    std::vector<eng::SpriteSequence> out;
    for (const auto& s : sequences) {
        // A table without a lookup function counts as a missing frame, so both cases end in the
        // same AtlasError.
        const auto start = table.getFrameIndex ? table.getFrameIndex(s.firstFrame) : std::nullopt;
        if (!start) throw AtlasError("atlas '" + atlas + "' has no frame '" + s.firstFrame + "'");
        out.push_back({s.name, *start, s.count, s.time, s.loopCount});
    }
    return out;
}
}  // namespace

// `info` is declared before `sprite_` and so is set first; resolve reads it while the sprite is
// being built.
SpriteAnimatorController::SpriteAnimatorController(const std::string& atlas, const std::vector<Sequence>& sequences)
    : info(global().getImageSheetInfo(atlas)),
      sprite_(eng::SpriteObject::create(global().getImageSheet(atlas), resolve(atlas, info, sequences))) {
    eng::stage().insert(sprite_);
}

SpriteAnimatorController::~SpriteAnimatorController() { sprite_->removeSelf(); }

void SpriteAnimatorController::play(const std::string& sequence) {
    sprite_->setSequence(sequence);
    current_sequence = sequence;
    sprite_->play();
}

}  // namespace zen
