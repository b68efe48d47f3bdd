// The block bursts: particles/explode1.json .. explode5.json, one short one-off burst
// per block colour (the shared block colour table), and their soft round texture
// particles/spark.png (white, so the description's colours tint it).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "data/block_colors.hpp"
#include "tools/assetgen/assetgen.hpp"

namespace assetgen {

namespace {

// Writes one soft round texture and one JSON particle description per block type into the
// particles folder. generateParticles creates that folder first, since the writers below it only
// open files. Each description is built in memory by burst from a block colour, turned into text
// and handed to writeText. The descriptions name the texture by its bare file name, so both belong
// in the same folder. A failed file is reported and remembered, but the remaining ones are still
// written.
constexpr const char* kTexture = "spark.png";
constexpr int kTextureSize = 64;

/// Four decimals: readable files, no float noise like 0.30000000000000004.
double tidy(double v) { return std::round(v * 10000.0) / 10000.0; }

// The ordered JSON type keeps keys in the order they are set here, so the files come out the same
// on each run and compare well.
nlohmann::ordered_json burst(const zen::data::BlockColor& c) {
    // Channels go from 0..255 to 0..1, the range used by all the colour keys below.
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    // Particles start as a lighter tint of the block and fade out in its own colour.
    auto light = [](double v) { return tidy(v + (1.0 - v) * 0.4); };
    // Only the name and the colour keys depend on the block; the motion and size values are the
    // same for each burst.
    nlohmann::ordered_json j;
    j["configName"] = std::string("explode_") + c.name;
    j["emitterType"] = 0;
    j["maxParticles"] = 96;
    j["duration"] = 0.1;  // 96 / 0.4 s = 240 a second: about 24 particles in all
    j["particleLifespan"] = 0.4;
    j["particleLifespanVariance"] = 0.15;
    j["angle"] = 90;
    j["angleVariance"] = 180;
    j["speed"] = 300;
    j["speedVariance"] = 90;
    j["gravityx"] = 0;
    j["gravityy"] = -500;
    j["radialAcceleration"] = -120;
    j["radialAccelVariance"] = 40;
    j["tangentialAcceleration"] = 0;
    j["tangentialAccelVariance"] = 60;
    j["sourcePositionx"] = 0;
    j["sourcePositiony"] = 0;
    j["sourcePositionVariancex"] = 18;
    j["sourcePositionVariancey"] = 18;
    j["maxRadius"] = 0;
    j["maxRadiusVariance"] = 0;
    j["minRadius"] = 0;
    j["minRadiusVariance"] = 0;
    j["rotatePerSecond"] = 0;
    j["rotatePerSecondVariance"] = 0;
    j["startParticleSize"] = 26;
    j["startParticleSizeVariance"] = 8;
    j["finishParticleSize"] = 6;
    j["finishParticleSizeVariance"] = 3;
    j["rotationStart"] = 0;
    j["rotationStartVariance"] = 180;
    j["rotationEnd"] = 0;
    j["rotationEndVariance"] = 360;
    const char* channels[] = {"Red", "Green", "Blue", "Alpha"};
    // light moves a channel 40 % of the way to white: 0 becomes 0.4, 0.5 becomes 0.7 and 1 stays
    // 1. Alpha runs from 1 here to 0 in finish, which gives the fade.
    const double start[] = {light(r), light(g), light(b), 1};
    const double finish[] = {tidy(r), tidy(g), tidy(b), 0};
    const double startVariance[] = {0.06, 0.06, 0.06, 0};
    // The four arrays share the index order of channels, so i = 0 sets startColorRed and i = 3
    // startColorAlpha.
    for (int i = 0; i < 4; ++i) j[std::string("startColor") + channels[i]] = start[i];
    for (int i = 0; i < 4; ++i) j[std::string("startColorVariance") + channels[i]] = startVariance[i];
    for (int i = 0; i < 4; ++i) j[std::string("finishColor") + channels[i]] = finish[i];
    for (int i = 0; i < 4; ++i) j[std::string("finishColorVariance") + channels[i]] = 0;
    j["blendFuncSource"] = 770;       // GL_SRC_ALPHA
    j["blendFuncDestination"] = 771;  // GL_ONE_MINUS_SRC_ALPHA
    j["textureFileName"] = kTexture;
    return j;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // A stream that did not open also fails the insertion above, so this one test catches a bad
    // path too.
    if (!f) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

/// White disc with a soft edge: full in the middle, fading out smoothly to the rim.
bool writeSpark(const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kTextureSize, kTextureSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        std::fprintf(stderr, "assetgen: cannot make a surface for %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    const double half = kTextureSize / 2.0;
    for (int y = 0; y < kTextureSize; ++y) {
        // Rows are found through pitch, in bytes, because a surface row may be longer than its
        // pixels need.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kTextureSize; ++x) {
            // The added 0.5 measures from the pixel's centre, which keeps the disc symmetric on an
            // even-sized texture.
            double d = std::hypot(x + 0.5 - half, y + 0.5 - half) / half;  // 0 centre, 1 rim
            // Stays 1 up to d = 0.45 and falls to 0 at the rim; d = 0.725 gives 0.5. The corners
            // have d above 1, and the clamp keeps them at 0 instead of negative.
            double core = std::clamp((1.0 - d) / 0.55, 0.0, 1.0);
            double a = core * core * (3 - 2 * core);  // smoothstep
            // Only alpha varies. The colour stays white even where alpha is 0, so filtering at the
            // edge brings in no dark fringe.
            row[x] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(std::lround(a * 255)));
        }
    }
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace

bool generateParticles(const std::string& out) {
    const std::string dir = out + "/particles";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    // Both parts are the texture's path; the name is the same constant that burst stores in each
    // description.
    bool ok = writeSpark(dir + "/" + kTexture);
    // Block types count from 1, and the same number picks the colour and names the file.
    for (int type = 1; type <= zen::data::kBlockTypeCount; ++type) {
        std::string path = dir + "/explode" + std::to_string(type) + ".json";
        ok = writeText(path, burst(zen::data::blockColor(type)).dump(2) + "\n") && ok;
    }
    return ok;
}

}  // namespace assetgen
