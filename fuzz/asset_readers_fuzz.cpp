// Asset files as they come from disk: the first byte picks the reader (bitmap font,
// particle description, sound header), the rest is the file. Each reader returns a result
// or refuses with its own error; a result holds only values the game can draw or play.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/sound_file.hpp"
#include "engine/display/particles.hpp"
#include "engine/render/asset_error.hpp"
#include "engine/render/bmfont.hpp"

namespace {

void font(std::string_view text) {
    eng::BitmapFont f;
    try {
        f = eng::parseBmFont(text, "fuzz.fnt");
    } catch (const eng::AssetError&) {
        return;
    }
    if (f.lineHeight <= 0 || f.pages.empty()) __builtin_trap();
    for (const auto& [id, g] : f.glyphs) {
        if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0) __builtin_trap();
        if (g.page < 0 || static_cast<size_t>(g.page) >= f.pages.size()) __builtin_trap();
    }
    (void)eng::layoutText(f, "Zenbloc \xc3\xa9 ?", 24, eng::TextAlign::Center);
}

void particles(std::string_view text) {
    eng::ParticleDesc d;
    try {
        d = eng::parseParticleDesc(text, "particles/fuzz.json");
    } catch (const eng::ParticleDescError&) {
        return;
    }
    for (double v : {d.startParticleSize, d.finishParticleSize, d.speed, d.particleLifespan, d.gravityx, d.gravityy})
        if (!std::isfinite(v) || std::fabs(v) > 1e6) __builtin_trap();
    // A few steps of the simulation itself: nothing may run away or stall.
    eng::ParticleSystem sys(std::make_shared<const eng::ParticleDesc>(d), 0, 0, 1);
    for (int i = 0; i < 8; ++i) sys.step(1000.0 / 60);
    for (const eng::Particle& p : sys.particles())
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.size)) __builtin_trap();
}

void sound(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    const auto info = eng::parseSoundFile(bytes, "fuzz.snd", error);
    if (!info && error.empty()) __builtin_trap();  // a refusal says why
    if (info && !(info->lengthMs >= 0 && std::isfinite(info->lengthMs))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: font(rest); break;
        case 1: particles(rest); break;
        default: sound(data + 1, size - 1); break;
    }
    return 0;
}
