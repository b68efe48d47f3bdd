// The common form of the sprite animator controllers: one frame-by-frame sprite cut from an
// atlas, with named sequences given by the frame name of their first frame. Frame numbers
// come from the atlas's frame table, whose numbered families are consecutive, so a sequence
// needs only its first frame and a count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GameGlobal.hpp"
#include "engine/display/display.hpp"

namespace zen {

class SpriteAnimatorController {
public:
    struct Sequence {
        std::string name;
        std::string firstFrame;  // frame name in the atlas
        int count = 1;           // consecutive frames from the first
        double time = 0;         // ms for one pass through its frames
        int loopCount = 0;       // passes; 0: repeats until the sprite is paused
    };

    /// Builds the sprite from the loaded atlas and puts it on the stage; it shows the first
    /// sequence. Throws AtlasError for an atlas or frame name the tables do not hold.
    SpriteAnimatorController(const std::string& atlas, const std::vector<Sequence>& sequences);
    virtual ~SpriteAnimatorController();
    SpriteAnimatorController(const SpriteAnimatorController&) = delete;
    SpriteAnimatorController& operator=(const SpriteAnimatorController&) = delete;

    const std::shared_ptr<eng::SpriteObject>& getSprite() const { return sprite_; }
    /// Selects the sequence and plays it from its start.
    void play(const std::string& sequence);

    /// The atlas's frame table.
    const FrameTable& info;
    /// The sequence last started through play.
    std::string current_sequence;

private:
    std::shared_ptr<eng::SpriteObject> sprite_;
};

}  // namespace zen
