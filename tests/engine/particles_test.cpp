/*
 * Exercises the particle description parser, its file loader and cache, and the two simulations
 * that run from a seed: the described emitter and the confetti. Descriptions start from one plain
 * JSON object, are patched per test, and go through the real parser as text before a system is
 * built from them. Systems are then stepped by hand in milliseconds and their live particles read
 * back between steps, so no display or clock is involved. Motion, lifetimes and counts are
 * compared with values worked out from the patch, within a tolerance where stepping makes them
 * inexact. Tests that watch the log swap the global sink and put it back afterwards.
 */
#include "engine/display/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"

using namespace eng;
using nlohmann::json;

namespace {

/// A plain gravity emitter without any variance, so single particles can be followed.
json baseDesc() {
    // With these values the emission rate is 10 / 1.0 = 10 a second for half a second. Speed is 0,
    // so a particle stays where it was born unless a patch moves it. Red falls and blue rises
    // while green holds at 0.5, which lets a test tell the channels apart.
    return json{{"emitterType", 0},
                {"maxParticles", 10},
                {"duration", 0.5},
                {"particleLifespan", 1.0},
                {"angle", 0},
                {"speed", 0},
                {"startParticleSize", 20},
                {"finishParticleSize", 10},
                {"startColorRed", 1},
                {"startColorGreen", 0.5},
                {"startColorBlue", 0},
                {"startColorAlpha", 1},
                {"finishColorRed", 0},
                {"finishColorGreen", 0.5},
                {"finishColorBlue", 1},
                {"finishColorAlpha", 0},
                {"textureFileName", "dot.png"}};
}

// The JSON is turned back into text so that every system in these tests gets a description that
// passed the parser's checks. The source is only a label here: no file of that name is opened.
std::shared_ptr<const ParticleDesc> descOf(const json& j, const std::string& source = "test/burst.json") {
    return std::make_shared<const ParticleDesc>(parseParticleDesc(j.dump(), source));
}

// The base is taken by value, so the caller's object is left unchanged. A key in the patch
// replaces or adds a field; under merge patch rules a null value would remove it.
json with(json j, const json& patch) {
    j.merge_patch(patch);
    return j;
}

/// One particle emitted at once, then none: maxParticles 1, a very long duration.
json single(const json& patch) { return with(baseDesc(), with(json{{"maxParticles", 1}, {"duration", -1}}, patch)); }

/// Runs whole 60 fps frames for `ms`.
void run(ParticleSystem& s, double ms) {
    // The small tolerance absorbs rounding in the summed frame times: 500 ms must be 30 frames,
    // and a sum landing a hair below 500 would otherwise add a 31st. A span that is no whole
    // number of frames is rounded up, so 1020 ms runs 62 frames.
    for (double t = 0; t < ms - 1e-9; t += 1000.0 / 60) s.step(1000.0 / 60);
}

// Sets the rectangle only; the other parameters keep their defaults.
ConfettiParams area(double left, double top, double width, double height) {
    ConfettiParams p;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    return p;
}

// A folder that lives as long as the object and is removed with everything in it. The path uses
// the name of the running test, so the object has to be created inside a test body, where the
// current test info is not null.
struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("zen_particles_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& body) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(path / name) << body;
        return (path / name).string();
    }
};

}  // namespace

TEST(ParticleDesc, ReadsTheKeysAndResolvesTheTextureBesideTheFile) {
    // Only the patched keys differ from the base, so the checks below cover three sources of a
    // value: the base, the patch, and defaults for keys found in neither.
    json j = with(baseDesc(), {{"gravityy", -300}, {"angleVariance", 45}, {"blendFuncSource", 770}});
    ParticleDesc d = parseParticleDesc(j.dump(), "assets/particles/explode1.json");
    EXPECT_EQ(d.maxParticles, 10);
    EXPECT_DOUBLE_EQ(d.gravityy, -300);
    EXPECT_DOUBLE_EQ(d.angleVariance, 45);
    EXPECT_DOUBLE_EQ(d.startColor.g, 0.5);
    EXPECT_DOUBLE_EQ(d.finishColor.b, 1);
    EXPECT_EQ(d.blendFuncSource, 770);
    EXPECT_EQ(d.blendFuncDestination, 771);  // default
    EXPECT_DOUBLE_EQ(d.tangentialAcceleration, 0);  // optional keys default to 0
    EXPECT_DOUBLE_EQ(d.emissionRate(), 10.0);
    EXPECT_EQ(d.texturePath, "assets/particles/dot.png");
    // A source without a folder part leaves the texture name as it is, with no leading slash or
    // dot.
    EXPECT_EQ(parseParticleDesc(j.dump(), "bare.json").texturePath, "dot.png");
}

TEST(ParticleDesc, BadDescriptionsGiveErrorsNamingFileAndField) {
    struct Case {
        std::string text;
        std::string expected;  // part of the message
    };
    const json b = baseDesc();
    // Works on a fresh copy each time, so every case built with it lacks exactly one field and the
    // error can only be about that one.
    auto without = [&](const char* key) {
        json j = b;
        j.erase(key);
        return j.dump();
    };
    // Each case spoils one thing in an otherwise valid description, so the expected message cannot
    // be hidden by an earlier error. Switching to emitterType 1 is enough to fail, because the
    // base has no radii. A size of -5 is refused for finishParticleSize although -1 is accepted
    // there as a special value. A maxParticles of 0 is an error, whereas a value above the upper
    // bound is reduced, as the clamping test shows.
    const Case cases[] = {
        {"{\"maxParticles\": 3,", "not valid JSON"},
        {"{\"speed\": 1e400}", "not valid JSON"},  // a number beyond a double
        {"[1, 2]", "must be a JSON object"},
        {without("maxParticles"), "missing field \"maxParticles\""},
        {without("particleLifespan"), "missing field \"particleLifespan\""},
        {without("startColorAlpha"), "missing field \"startColorAlpha\""},
        {without("textureFileName"), "missing field \"textureFileName\""},
        {without("speed"), "missing field \"speed\""},
        {with(b, {{"maxParticles", "ten"}}).dump(), "\"maxParticles\" must be a number"},
        {with(b, {{"maxParticles", true}}).dump(), "\"maxParticles\" must be a number"},
        {with(b, {{"maxParticles", 0}}).dump(), "\"maxParticles\" must lie in 1..10000"},
        {with(b, {{"maxParticles", 2.5}}).dump(), "\"maxParticles\" must be a whole number"},
        {with(b, {{"particleLifespan", 0}}).dump(), "\"particleLifespan\" must be greater than 0"},
        {with(b, {{"duration", -2}}).dump(), "\"duration\" must be -1 (endless) or at least 0"},
        {with(b, {{"emitterType", 2}}).dump(), "\"emitterType\" must be 0 (gravity) or 1 (radial)"},
        {with(b, {{"emitterType", 1}}).dump(), "missing field \"maxRadius\""},
        {with(b, {{"startColorRed", 1.5}}).dump(), "\"startColorRed\" must lie in 0..1"},
        {with(b, {{"speedVariance", -3}}).dump(), "\"speedVariance\" must be at least 0"},
        {with(b, {{"startParticleSize", -1}}).dump(), "\"startParticleSize\" must be at least 0"},
        {with(b, {{"finishParticleSize", -5}}).dump(), "\"finishParticleSize\" must be -1"},
        {with(b, {{"blendFuncDestination", 5}}).dump(), "\"blendFuncDestination\" is not a blend factor"},
        {with(b, {{"textureFileName", 7}}).dump(), "\"textureFileName\" must be a text"},
        {with(b, {{"textureFileName", ""}}).dump(), "\"textureFileName\" is empty"},
        {with(b, {{"textureFileName", "/etc/spark.png"}}).dump(), "relative to the description's folder"},
        {with(b, {{"textureFileName", "../img/spark.png"}}).dump(), "must not leave the description's folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The failure line is reached only when nothing is thrown. An exception of another type is
        // not caught here, so it also fails the test.
        try {
            parseParticleDesc(c.text, "particles/bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const ParticleDescError& e) {
            std::string msg = e.what();
            // A reverse search limited to position 0 is a "starts with" check: the message has to
            // open with the source name, not merely contain it.
            EXPECT_EQ(msg.rfind("particles/bad.json: ", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        }
    }
}

// Excessive but well-formed numbers are kept at the nearest limit instead of being refused, with
// one log line for each.
TEST(ParticleDesc, RunawayNumbersAreClampedNamingTheField) {
    struct Case {
        const char* key;
        double given;
        std::function<double(const ParticleDesc&)> read;
        double kept;
    };
    // Limits apply on both sides: a speed of -1e12 becomes -10000, not 10000. The count is given
    // as the double 1e9, so a whole number in floating point form passes the whole-number check
    // before it is reduced to 10000. A start size of 1024 sits exactly on its limit and counts as
    // within range.
    const Case cases[] = {
        {"startParticleSize", 1e9, [](const ParticleDesc& d) { return d.startParticleSize; }, 1024},
        {"finishParticleSize", 1e300, [](const ParticleDesc& d) { return d.finishParticleSize; }, 1024},
        {"startParticleSizeVariance", 5e6, [](const ParticleDesc& d) { return d.startParticleSizeVariance; }, 1024},
        {"particleLifespan", 1e9, [](const ParticleDesc& d) { return d.particleLifespan; }, 60},
        {"duration", 1e12, [](const ParticleDesc& d) { return d.duration; }, 3600},
        {"speed", -1e12, [](const ParticleDesc& d) { return d.speed; }, -10000},
        {"gravityy", 1e300, [](const ParticleDesc& d) { return d.gravityy; }, 100000},
        {"sourcePositionVariancex", 1e20, [](const ParticleDesc& d) { return d.sourcePositionVariancex; }, 10000},
        {"rotatePerSecond", -1e15, [](const ParticleDesc& d) { return d.rotatePerSecond; }, -36000},
        {"maxParticles", 1e9, [](const ParticleDesc& d) { return d.maxParticles; }, 10000},
        // Within range: kept as given, nothing logged.
        {"startParticleSize", 1024, [](const ParticleDesc& d) { return d.startParticleSize; }, 1024},
        {"speed", -300, [](const ParticleDesc& d) { return d.speed; }, -300},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // The sink holds a reference to this iteration's list, so it has to be reset before the
        // list goes out of scope.
        log::setSink([&](log::Level, std::string_view m) { lines.emplace_back(m); });
        const ParticleDesc d = parseParticleDesc(with(baseDesc(), {{c.key, c.given}}).dump(), "particles/big.json");
        log::resetSink();
        EXPECT_EQ(c.read(d), c.kept) << c.key << " " << c.given;
        // Whether a log line is due follows from the numbers themselves: a value that comes back
        // unchanged must be silent.
        const bool clamped = c.kept != c.given;
        // This has to be an assertion that stops the test, since the first element is read next.
        ASSERT_EQ(lines.size(), clamped ? 1u : 0u) << c.key;
        if (clamped) {
            EXPECT_NE(lines[0].find(std::string("\"") + c.key + "\""), std::string::npos) << lines[0];
        }
    }
}

TEST(ParticleDesc, MissingOrBrokenFilesFailWithoutThrowing) {
    TempDir dir;
    // One string serves all three loads on purpose: it still holds the previous failure when the
    // good file is read, which shows that success empties it.
    std::string error;
    const std::string missing = (dir.path / "nothing.json").string();
    EXPECT_FALSE(tryLoadParticleDesc(missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    const std::string broken = dir.write("broken.json", "{ not json");
    EXPECT_FALSE(tryLoadParticleDesc(broken, &error));
    EXPECT_NE(error.find(broken), std::string::npos) << error;
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;

    const std::string good = dir.write("good.json", baseDesc().dump());
    auto d = tryLoadParticleDesc(good, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_TRUE(error.empty());
    // The expected path is written with forward slashes, the form the parser's result is compared
    // in on every platform.
    EXPECT_EQ(d->texturePath, (dir.path / "dot.png").generic_string());
}

TEST(ParticleDesc, CacheReadsEachFileOnceAndReportsAFailureOnce) {
    TempDir dir;
    const std::string good = dir.write("good.json", baseDesc().dump());
    const std::string bad = dir.write("bad.json", "[]");
    int errors = 0;
    // Counts error-level lines only; the comparison adds 1 or 0. Lines of other levels leave the
    // count alone.
    log::setSink([&](log::Level level, std::string_view) { errors += level == log::Level::Error; });
    ParticleDescCache cache;
    auto first = cache.get(good);
    ASSERT_TRUE(first);
    std::filesystem::remove(good);  // the cached description no longer needs the file
    // Compares pointers, so the second call has to return the very same object and not an equal
    // copy.
    EXPECT_EQ(cache.get(good), first);
    EXPECT_EQ(cache.get(bad), nullptr);
    EXPECT_NE(cache.lastError().find(bad), std::string::npos);
    EXPECT_EQ(cache.get(bad), nullptr);
    // The bad file was requested twice and failed twice, yet only the first failure was logged.
    EXPECT_EQ(errors, 1);
    // A hit from the cache also clears the last error left by the bad file, so that text describes
    // the latest request only.
    EXPECT_TRUE(cache.get(good));
    EXPECT_TRUE(cache.lastError().empty());
    log::resetSink();
}

TEST(ParticleSystem, EmitsAtMaxOverLifespanAndNeverMoreThanMax) {
    // 50 particles of 1 s: 50 a second, so half full after 0.5 s and full from 1 s on.
    auto d = descOf(with(baseDesc(), {{"maxParticles", 50}, {"duration", -1}}));
    // The expected 26 after 500 ms is one particle at time zero plus 25 more at 50 a second.
    ParticleSystem s(d, 0, 0, 7);
    run(s, 500);
    EXPECT_NEAR(double(s.particles().size()), 26, 1);  // the first leaves at once
    size_t most = 0;
    // These 180 frames span 3 s, three full lifetimes, so births and deaths overlap for long
    // enough to expose a count that creeps over the maximum.
    for (int i = 0; i < 180; ++i) {
        s.step(1000.0 / 60);
        most = std::max(most, s.particles().size());
    }
    EXPECT_LE(most, 50u);
    EXPECT_GE(most, 49u);
    EXPECT_FALSE(s.finished());
    s.stop();
    // Stopping ends emission but lets live particles finish. Without variance the youngest has at
    // most 1 s left, and the extra 20 ms covers rounding to frames.
    run(s, 1000 + 20);
    EXPECT_TRUE(s.finished());
}

TEST(ParticleSystem, BurstEndsByItselfAfterDurationAndLastLife) {
    auto d = descOf(with(baseDesc(), {{"maxParticles", 100}, {"duration", 0.2}, {"particleLifespan", 0.4},
                                      {"particleLifespanVariance", 0.1}}));
    ParticleSystem s(d, 100, 100, 3);
    double t = 0;
    bool emittedLate = false;
    // The time limit keeps a burst that never ends from hanging the test; the check after the loop
    // then fails instead.
    while (!s.finished() && t < 5000) {
        uint64_t before = s.emittedCount();
        s.step(1000.0 / 60);
        t += 1000.0 / 60;
        // Emission ends at 200 ms, which may fall inside a frame, so one further frame is allowed
        // before a growing count is held to be late.
        if (t > 200 + 1000.0 / 60 && s.emittedCount() != before) emittedLate = true;
    }
    EXPECT_TRUE(s.finished());
    EXPECT_FALSE(emittedLate);
    EXPECT_GT(t, 200 + 300);                       // the shortest life follows the last emission
    EXPECT_LE(t, 200 + 500 + 1000.0 / 60 + 1e-6);  // duration + longest life, to the frame
    // The rate is 100 / 0.4 = 250 a second, giving 50 in 0.2 s, plus the one at time zero: about
    // 51.
    EXPECT_NEAR(double(s.emittedCount()), 1 + 0.2 * 250, 1);  // 100 / 0.4 s for 0.2 s
    // One long frame gives the same verdict.
    ParticleSystem once(d, 100, 100, 3);
    // 800 ms is beyond the latest possible end of 200 + 500 ms, so emission, ageing and death all
    // have to be settled within a single step.
    once.step(800);
    EXPECT_TRUE(once.finished());
}

TEST(ParticleSystem, SameSeedSameParticlesOtherSeedOthers) {
    auto d = descOf(with(baseDesc(), {{"maxParticles", 40}, {"speed", 100}, {"speedVariance", 50},
                                      {"angleVariance", 180}, {"sourcePositionVariancex", 10},
                                      {"startColorVarianceRed", 0.2}, {"rotationEndVariance", 90}}));
    // The first two share a seed and the third differs only in it, so any difference from the
    // third comes from the random draws that the variances use.
    ParticleSystem a(d, 5, 5, 42), b(d, 5, 5, 42), c(d, 5, 5, 43);
    bool differs = false;
    for (int i = 0; i < 30; ++i) {
        a.step(16);
        b.step(16);
        c.step(16);
        // Sizes must match before the loop indexes both lists by the same position.
        ASSERT_EQ(a.particles().size(), b.particles().size());
        for (size_t k = 0; k < a.particles().size(); ++k) {
            const Particle &p = a.particles()[k], &q = b.particles()[k];
            // Equality is exact, not approximate: the same seed and the same steps have to repeat
            // every bit.
            ASSERT_EQ(p.x, q.x);
            ASSERT_EQ(p.y, q.y);
            ASSERT_EQ(p.size, q.size);
            ASSERT_EQ(p.rotation, q.rotation);
            ASSERT_EQ(p.r, q.r);
            if (k < c.particles().size() && c.particles()[k].x != p.x) differs = true;
        }
    }
    EXPECT_TRUE(differs);
}

TEST(ParticleSystem, ForcesMoveParticlesOnScreen) {
    // One particle from (100, 100), followed for 0.5 s. Screen y points down; the
    // description's angles and gravity have y up.
    struct Case {
        const char* what;
        json patch;
        double dx, dy;  // expected displacement
    };
    // Over 0.5 s a speed of 100 covers 50, and an acceleration of 100 adds half of 100 * 0.25,
    // which is 12.5. Outward acceleration therefore gives 50 + 12.5 = 62.5. The tangential case is
    // approximate, since the push turns along with the particle's direction from its source.
    const Case cases[] = {
        {"angle 0 moves right", {{"speed", 100}}, 50, 0},
        {"angle 90 moves up", {{"speed", 100}, {"angle", 90}}, 0, -50},
        {"negative gravityy falls", {{"gravityy", -100}}, 0, 12.5},
        {"gravityx pushes right", {{"gravityx", 100}}, 12.5, 0},
        {"radial pull speeds outward motion", {{"speed", 100}, {"radialAcceleration", 100}}, 62.5, 0},
        {"tangential turns counter-clockwise", {{"speed", 100}, {"tangentialAcceleration", 100}}, 50, -12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lifespan of 2 s keeps the particle alive through the 0.5 s it is followed, and the
        // maximum of 1 keeps index 0 pointing at the same one.
        ParticleSystem s(descOf(single(with(c.patch, {{"particleLifespan", 2}}))), 100, 100, 1);
        s.step(1);  // emits the particle
        ASSERT_EQ(s.particles().size(), 1u);
        // The start is read after the emitting step, so the millisecond already spent does not
        // count towards the displacement.
        const double x0 = s.particles()[0].x, y0 = s.particles()[0].y;
        run(s, 500);
        ASSERT_EQ(s.particles().size(), 1u);
        // Euler steps at 60 fps: within a few percent of the exact path.
        EXPECT_NEAR(s.particles()[0].x - x0, c.dx, 2.0);
        EXPECT_NEAR(s.particles()[0].y - y0, c.dy, 2.0);
    }
}

TEST(ParticleSystem, SizeColourAndRotationFollowTheLife) {
    ParticleSystem s(descOf(single({{"rotationStart", 0}, {"rotationEnd", 90}})), 0, 0, 1);
    s.step(1);
    ASSERT_EQ(s.particles().size(), 1u);
    EXPECT_NEAR(s.particles()[0].size, 20, 0.1);
    EXPECT_NEAR(s.particles()[0].a, 1, 0.01);
    run(s, 500);
    // Half of the 1 s life has passed, so each value lies midway between its ends: size (20 + 10)
    // / 2 = 15, rotation 45, and red, blue and alpha 0.5. Green begins and ends at 0.5 and so gets
    // the tightest colour tolerance.
    const Particle& p = s.particles()[0];
    EXPECT_NEAR(p.size, 15, 0.2);
    EXPECT_NEAR(p.rotation, 45, 1);
    EXPECT_NEAR(p.r, 0.5, 0.02);
    EXPECT_NEAR(p.g, 0.5, 0.001);
    EXPECT_NEAR(p.b, 0.5, 0.02);
    EXPECT_NEAR(p.a, 0.5, 0.02);

    // A finish size of -1 means the start size is kept, so the particle stays at 20 instead of
    // shrinking towards a negative size.
    ParticleSystem same(descOf(single({{"finishParticleSize", -1}})), 0, 0, 1);
    same.step(1);
    run(same, 500);
    EXPECT_NEAR(same.particles()[0].size, 20, 1e-9);
}

TEST(ParticleSystem, RadialEmitterCirclesInwards) {
    auto d = descOf(single({{"emitterType", 1}, {"maxRadius", 100}, {"minRadius", 20}, {"rotatePerSecond", 90}}));
    ParticleSystem s(d, 0, 0, 1);
    s.step(1);
    ASSERT_EQ(s.particles().size(), 1u);
    // The source is at the origin, so the distance from it is just the length of the position. The
    // particle is looked up anew on each call, which lets the same helper serve before and after
    // the run.
    auto radius = [&] { return std::hypot(s.particles()[0].x, s.particles()[0].y); };
    EXPECT_NEAR(radius(), 100, 0.2);
    run(s, 500);
    EXPECT_NEAR(radius(), 60, 0.5);  // halfway from max to min radius
    // A quarter turn a second: after half a second the particle is 45 degrees on.
    double turned = std::atan2(s.particles()[0].y, -s.particles()[0].x) * 180 / M_PI;
    // Negating x measures the angle from the left of the source, where a particle with angle 0
    // begins. At radius 60 and 45 degrees it stands near (-42, 42), which is left of and below the
    // source on screen.
    EXPECT_NEAR(turned, 45, 1.5);
}

TEST(ConfettiSystem, ReleasesAboveTheTopWhileRunning) {
    ConfettiSystem c(area(0, 0, 600, 900), 9);
    c.step(500);
    EXPECT_TRUE(c.pieces().empty()) << "a new system waits for start";
    c.start();
    c.step(1000.0 / 60);
    // With the step before it, the loop makes 60 frames, or one second. Pieces may start or drift
    // up to 60 beyond either side of the 600 wide area. None has reached the end of its life yet,
    // so the number alive equals the number released.
    for (int i = 0; i < 59; ++i) {
        for (const ConfettiPiece& p : c.pieces()) {
            EXPECT_GE(p.x, -60);
            EXPECT_LE(p.x, 660);
        }
        c.step(1000.0 / 60);
    }
    // Two every tenth of a second, the first at once.
    EXPECT_NEAR(double(c.pieces().size()), 21, 1);
    // A top of 50 instead of 0 shows that the release height follows the area. One millisecond is
    // enough for the first piece and too short for a second.
    ConfettiSystem fresh(area(0, 50, 600, 900), 9);
    fresh.start();
    fresh.step(1);
    ASSERT_EQ(fresh.pieces().size(), 1u);
    const ConfettiPiece& p = fresh.pieces()[0];
    EXPECT_DOUBLE_EQ(p.y, 50 - 16.0) << "just above the top edge";
    // The ranges are 10 and 16 with a spread of 20 percent either way: 8 to 12 wide and 12.8 to
    // 19.2 high.
    EXPECT_GE(p.width, 8);
    EXPECT_LE(p.width, 12);
    EXPECT_GE(p.height, 12.8);
    EXPECT_LE(p.height, 19.2);
}

TEST(ConfettiSystem, PiecesFallDownTheAreaAndStopDies) {
    ConfettiParams params = area(0, 100, 640, 960);
    // Pure red and pure blue share no channel, so a blended or default colour would match neither
    // side of the check below.
    params.palette = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    ConfettiSystem c(params, 4);
    c.start();
    double lowest = 0;
    bool flipped = false;
    for (int i = 0; i < 180; ++i) {
        c.step(1000.0 / 60);
        for (const ConfettiPiece& p : c.pieces()) {
            // Screen y grows downwards, so the largest y is the lowest point reached. It has to
            // pass 100 + 720 = 820 within the 3 s of the loop.
            lowest = std::max(lowest, p.y);
            flipped |= p.flip < 0;
            EXPECT_TRUE((p.r == 1 && p.b == 0) || (p.r == 0 && p.b == 1)) << "colours from the palette";
        }
    }
    EXPECT_GT(lowest, 100 + 0.75 * 960) << "pieces cross most of the area in their life";
    EXPECT_TRUE(flipped);
    EXPECT_FALSE(c.finished());
    // Stopping only ends the release; the pieces in the air fall on until their lives are over,
    // and the system counts as finished after the last one.
    c.stop();
    double t = 0;
    while (!c.finished() && t < 5000) {
        c.step(1000.0 / 60);
        t += 1000.0 / 60;
    }
    EXPECT_TRUE(c.finished());
    EXPECT_LE(t, 2300 + 1000.0 / 60);  // life 2 s + 0.3 s variance
    // A finished system can be started again. Clearing, unlike stopping, then drops all pieces at
    // once.
    c.start();
    c.step(200);
    EXPECT_FALSE(c.pieces().empty());
    c.clear();
    EXPECT_TRUE(c.pieces().empty());
}

TEST(ConfettiSystem, SameSeedSamePieces) {
    ConfettiSystem a({}, 11), b({}, 11), other({}, 12);
    // Iterates over pointers because the elements of a braced list are copies, and starting copies
    // would leave the real systems waiting.
    for (ConfettiSystem* c : {&a, &b, &other}) c->start();
    for (int i = 0; i < 60; ++i) {
        a.step(16);
        b.step(16);
        other.step(16);
    }
    ASSERT_EQ(a.pieces().size(), b.pieces().size());
    // Without any pieces the loop below would compare nothing and prove nothing.
    ASSERT_FALSE(a.pieces().empty());
    bool differs = false;
    for (size_t i = 0; i < a.pieces().size(); ++i) {
        EXPECT_EQ(a.pieces()[i].x, b.pieces()[i].x);
        EXPECT_EQ(a.pieces()[i].y, b.pieces()[i].y);
        EXPECT_EQ(a.pieces()[i].rotation, b.pieces()[i].rotation);
        if (i < other.pieces().size() && other.pieces()[i].x != a.pieces()[i].x) differs = true;
    }
    EXPECT_TRUE(differs);
}
