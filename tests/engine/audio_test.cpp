// The audio layer's channel model on the silent backend, driven by a hand-moved clock, and
// a smoke run of the SDL_mixer backend where SDL's file-writing "disk" driver exists.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine/audio/audio.hpp"
#include "engine/audio_fixtures.hpp"
#include "engine/core/error.hpp"
#include "engine/core/log.hpp"
#include "engine/sdl/sdl_audio.hpp"
#include "engine/system/frame_services.hpp"

using namespace eng;
using namespace audio_fixtures;
using Action = AudioEvent::Action;

namespace {

// Sets an environment variable for a scope and puts back what was there.
struct ScopedEnv {
    // Kept because the constructor moves its argument here; the later getenv and setenv calls read
    // this member, not the moved-from parameter.
    std::string name;
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string; the destructor unsets it in the first case and writes the old text back in the
    // second.
    std::optional<std::string> old;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // hold it once the variable changes.
        if (const char* v = std::getenv(name.c_str())) old = v;
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Builds a small layer on the silent backend, with time standing still until a test moves it.
// GoogleTest makes a new fixture object for each test, so channels, events and t start afresh.
// Members are destroyed in reverse order, so the sound handles and the layer go before dir removes
// the files.
struct AudioTest : ::testing::Test {
    // With four effects and two streams, effects sit on channels 1 to 4 and streams on 5 and 6;
    // expected channel numbers below depend on this split.
    static constexpr int kEffects = 4;
    static constexpr int kStreams = 2;

    TempDir dir;
    std::unique_ptr<Audio> audio;
    // Time in milliseconds. The clock lambda reads it on each call, so a play made after at(100)
    // starts at 100.
    double t = 0;
    // Grows through the whole test; tests clear it just before the step whose events they want to
    // check alone.
    std::vector<AudioEvent> events;
    SoundHandle shortSound, longSound, music;

    void SetUp() override {
        audio = std::make_unique<Audio>(createSilentBackend(), AudioConfig{kEffects, kStreams});
        audio->setClock([this] { return t; });
        audio->addObserver([this](const AudioEvent& e) { events.push_back(e); });
        shortSound = audio->loadSound(dir.file("short.wav", wavBytes({.frames = 800})));  // 100 ms
        longSound = audio->loadSound(dir.file("long.wav", wavBytes({.frames = 8000})));   // 1 s
        music = audio->loadStream(dir.file("music.mp3", mp3Bytes({.frames = 100})));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can dereference
        // these handles without checking them again.
        ASSERT_TRUE(shortSound && longSound && music);
    }
    // The log sink and the error handler outlive the fixture, and tests install lambdas that
    // capture their own locals by reference. Resetting both here, after the body has ended, keeps
    // later messages from reaching dead variables.
    void TearDown() override {
        log::resetSink();
        setUncaughtErrorHandler(nullptr);
    }

    // Moves the clock first and then updates with the same time, so a callback that starts a sound
    // during the update sees the new time too.
    void at(double ms) {
        t = ms;
        audio->update(ms);
    }
    // Reduces the recorded events to their order of actions, for tests where channel and path do
    // not matter.
    std::vector<Action> actions() const {
        std::vector<Action> out;
        for (const auto& e : events) out.push_back(e.action);
        return out;
    }
};

}  // namespace

TEST_F(AudioTest, ChannelsAreNeverZeroAndRunOutAsZero) {
    EXPECT_NEAR(shortSound->lengthMs(), 100, 1e-9);
    // An MPEG-1 Layer III frame holds 1152 samples, so 100 frames at 44100 Hz last about 2612.2
    // ms.
    EXPECT_NEAR(music->lengthMs(), 100 * 1152 * 1000.0 / 44100, 1e-9);

    std::vector<int> got;
    got.reserve(kEffects);
    // The lowest free channel is expected first, which gives 1, 2, 3, 4 in order.
    for (int i = 0; i < kEffects; ++i) got.push_back(audio->play(longSound));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(audio->freeEffectChannels(), 0);

    // Drops the four successful Play events, so the refused play is the only one left to look at.
    events.clear();
    // A refused play still tells observers: one Play event with played false and channel 0,
    // carrying the path of the sound that found no room.
    EXPECT_EQ(audio->play(shortSound), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].action, Action::Play);
    EXPECT_FALSE(events[0].played);
    EXPECT_EQ(events[0].channel, 0);
    EXPECT_EQ(events[0].path, shortSound->path());

    // Music has channels of its own above the effects, so full effects do not block it.
    EXPECT_EQ(audio->play(music, {.loops = -1}), audio->firstStreamChannel());
    // The two stream channels are 5 and 6. The third music play returns 0 even though no limit on
    // effects is involved.
    EXPECT_EQ(audio->play(music, {.loops = -1}), audio->firstStreamChannel() + 1);
    EXPECT_EQ(audio->play(music), 0);

    // A freed channel is the next one chosen.
    audio->stop(3);
    EXPECT_EQ(audio->play(shortSound), 3);
    for (int ch = 1; ch <= audio->channelCount(); ++ch) EXPECT_TRUE(audio->isPlaying(ch)) << ch;
}

// A sound lasts (loops + 1) times its length, so loops counts the extra passes: 2 loops of the 100
// ms sound started at 50 end at 50 + 3 * 100 = 350.
TEST_F(AudioTest, SoundEndsAfterItsLengthTimesItsPasses) {
    struct Case {
        int loops;
        double start, end;
    };
    // The cases share one fixture and one clock, so their times must rise from row to row. The
    // half millisecond in the last row puts start and end off whole numbers.
    const Case cases[] = {{0, 0, 100}, {2, 50, 350}, {1, 1000.5, 1200.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        at(c.start);
        std::vector<AudioCompletion> done;
        const int ch = audio->play(shortSound, {.loops = c.loops, .onComplete = [&](const auto& d) {
                                                    done.push_back(d);
                                                }});
        ASSERT_NE(ch, 0);
        // Just short of the end nothing may have happened yet; the sound must end on the update
        // that reaches the exact end time, not one later.
        at(c.end - 0.01);
        EXPECT_TRUE(audio->isPlaying(ch));
        EXPECT_TRUE(done.empty());
        events.clear();
        at(c.end);
        EXPECT_FALSE(audio->isPlaying(ch));
        EXPECT_FALSE(audio->isActive(ch));
        ASSERT_EQ(done.size(), 1u);
        EXPECT_TRUE(done[0].completed);
        EXPECT_EQ(done[0].channel, ch);
        EXPECT_EQ(done[0].sound, shortSound);
        EXPECT_EQ(actions(), std::vector<Action>{Action::End});
    }
}

TEST_F(AudioTest, EndlessLoopPlaysUntilStopped) {
    // Starts as true so that the false checked at the end can only have come from the callback.
    bool completed = true;
    int calls = 0;
    const int ch = audio->play(shortSound, {.loops = -1, .onComplete = [&](const auto& d) {
                                                ++calls;
                                                completed = d.completed;
                                            }});
    // Steps 100 seconds at 60 updates a second, which is 1000 passes of the 100 ms sound.
    for (double ms = 0; ms <= 100000; ms += 1000.0 / 60) at(ms);
    EXPECT_TRUE(audio->isPlaying(ch));
    EXPECT_TRUE(audio->stop(ch));
    // The second stop finds nothing to stop, returns false and must not run the completion
    // callback again.
    EXPECT_FALSE(audio->stop(ch));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(completed);
}

TEST_F(AudioTest, FadesReachTheirTargetOnTime) {
    // fadeTo from the volume heard now.
    const int a = audio->play(longSound, {.loops = -1});
    at(100);
    // Fades from 1 at 100 ms to 0.2 at 500 ms. Halfway, at 300, the volume is 1 - 0.8 / 2 = 0.6.
    audio->fadeTo(a, 0.2, 400);
    at(300);
    EXPECT_NEAR(audio->getVolume(a), 0.6, 1e-9);
    at(500);
    EXPECT_NEAR(audio->getVolume(a), 0.2, 1e-9);
    // Well past the end of the fade the volume stays on the target and does not run on below it.
    at(900);
    EXPECT_NEAR(audio->getVolume(a), 0.2, 1e-9);

    // The fade-in option, and the same built by hand as the game's manager does it.
    const int b = audio->play(music, {.loops = -1, .fadeInMs = 1000, .volume = 0.6});
    const int c = audio->play(music, {.loops = -1});
    audio->setVolume(c, 0.6);
    audio->setMaxVolume(c, 0.6);
    audio->setVolume(c, 0);
    audio->fadeTo(c, 0.6, 1000);
    // No update has run since the fades began, so this shows that the starting volume of 0 holds
    // at once. Both fades start at 900, which puts their middle at 1400 and their end at 1900.
    for (int ch : {b, c}) EXPECT_EQ(audio->getVolume(ch), 0) << ch;
    at(1400);
    for (int ch : {b, c}) EXPECT_NEAR(audio->getVolume(ch), 0.3, 1e-9) << ch;
    at(1900);
    for (int ch : {b, c}) EXPECT_NEAR(audio->getVolume(ch), 0.6, 1e-9) << ch;

    // An explicit volume ends a running fade.
    audio->fadeTo(a, 1, 1000);
    // This is halfway through a fade that would reach 1 at 2900. The check at 3400 lies beyond
    // that time, so a fade still running underneath would show.
    at(2400);
    audio->setVolume(a, 0.1);
    at(3400);
    EXPECT_NEAR(audio->getVolume(a), 0.1, 1e-9);
}

TEST_F(AudioTest, FadeOutStopsTheChannelWhenItEnds) {
    std::vector<bool> completed;
    auto record = [&](const AudioCompletion& d) { completed.push_back(d.completed); };
    // The volume of 0.8 shows that the fade-out starts from the current volume: halfway, at 300,
    // it is 0.4.
    const int ch = audio->play(longSound, {.volume = 0.8, .onComplete = record});
    at(100);
    EXPECT_TRUE(audio->fadeOut(ch, 400));
    at(300);
    EXPECT_TRUE(audio->isPlaying(ch));
    EXPECT_NEAR(audio->getVolume(ch), 0.4, 1e-9);
    at(499);
    EXPECT_TRUE(audio->isPlaying(ch));
    at(500);
    EXPECT_FALSE(audio->isActive(ch));
    // A sound cut off by its fade counts as not completed, and the events end with Stop, not End.
    EXPECT_EQ(completed, std::vector<bool>{false});
    EXPECT_EQ(actions(), (std::vector<Action>{Action::Play, Action::FadeOut, Action::Stop}));

    // A fade-out longer than what is left ends as the sound does, completed.
    const int late = audio->play(shortSound, {.onComplete = record});
    audio->fadeOut(late, 1000);
    // The 100 ms sound started at 500 ends here, while the fade would have run until 1500.
    at(600);
    EXPECT_FALSE(audio->isActive(late));
    EXPECT_EQ(completed, (std::vector<bool>{false, true}));

    // A paused channel has nothing to fade and stops at once, instead of waiting paused
    // for a resume that may never come.
    const int paused = audio->play(music, {.onComplete = record});
    audio->pause(paused);
    // Returns true although no fade takes place, because the channel was active and the request
    // was carried out as a stop.
    EXPECT_TRUE(audio->fadeOut(paused, 500));
    EXPECT_FALSE(audio->isActive(paused));
    EXPECT_EQ(completed, (std::vector<bool>{false, true, false}));
}

TEST_F(AudioTest, PauseKeepsPositionAndFadeProgress) {
    const int ch = audio->play(longSound);
    audio->fadeTo(ch, 0, 1000);
    at(300);
    EXPECT_TRUE(audio->pause(ch));
    // Pausing twice, like resuming twice below, returns false and adds no event, as the list of
    // actions at the end confirms.
    EXPECT_FALSE(audio->pause(ch));
    EXPECT_NEAR(audio->getVolume(ch), 0.7, 1e-9);
    at(5000);
    EXPECT_FALSE(audio->isPlaying(ch));
    EXPECT_TRUE(audio->isPaused(ch));
    EXPECT_TRUE(audio->isActive(ch));
    EXPECT_NEAR(audio->getVolume(ch), 0.7, 1e-9);

    EXPECT_TRUE(audio->resume(ch));
    EXPECT_FALSE(audio->resume(ch));
    at(5350);
    EXPECT_NEAR(audio->getVolume(ch), 0.35, 1e-9);
    at(5699);
    EXPECT_TRUE(audio->isPlaying(ch));
    at(5700);  // 300 ms before the pause and 700 after it
    EXPECT_FALSE(audio->isActive(ch));
    EXPECT_EQ(actions(), (std::vector<Action>{Action::Play, Action::Pause, Action::Resume,
                                              Action::End}));
}

TEST_F(AudioTest, PauseAllAndResumeAllLeaveOthersAsTheyWere) {
    const int a = audio->play(longSound);
    const int b = audio->play(music, {.loops = -1});
    audio->pause(b);
    audio->pauseAll();
    EXPECT_TRUE(audio->isPaused(a) && audio->isPaused(b));
    at(2000);
    // Channel b was paused by its own call before pauseAll, and resumeAll starts it again as well.
    // Channel a was paused at 0 and still has its full second, so it ends at 3000.
    audio->resumeAll();
    EXPECT_TRUE(audio->isPlaying(a) && audio->isPlaying(b));
    at(2999);
    EXPECT_TRUE(audio->isPlaying(a));
    at(3000);
    EXPECT_FALSE(audio->isActive(a));

    const int c = audio->play(shortSound, {.loops = -1});
    std::vector<int> stopped;
    audio->addObserver([&](const AudioEvent& e) {
        if (e.action == Action::Stop) stopped.push_back(e.channel);
    });
    audio->stopAll();
    // Channels stop in rising order: c took channel 1, freed when a ended, and b is on the first
    // stream channel, 5.
    EXPECT_EQ(stopped, (std::vector<int>{c, b}));
    for (int ch = 1; ch <= audio->channelCount(); ++ch) EXPECT_FALSE(audio->isActive(ch));
}

TEST_F(AudioTest, RewindStartsTheSoundAgain) {
    const int a = audio->play(longSound);
    const int b = audio->play(longSound);
    const int other = audio->play(shortSound, {.loops = -1});
    at(600);
    EXPECT_TRUE(audio->rewind(longSound));  // both channels of that sound
    // Rewound at 600, both sounds now end at 1600 instead of 1000.
    at(1599);
    EXPECT_TRUE(audio->isPlaying(a) && audio->isPlaying(b));
    at(1600);
    EXPECT_FALSE(audio->isActive(a) || audio->isActive(b));
    EXPECT_FALSE(audio->rewind(longSound));  // nothing plays it now
    EXPECT_TRUE(audio->isPlaying(other));

    // A paused channel rewinds to its start and stays paused: all of it is left.
    const int c = audio->play(longSound, {.loops = 1});
    // Started at 1600 with two passes, c is 900 ms in when paused. Resumed at 4000 after the
    // rewind, it ends at 6000; without the rewind the remaining 1100 ms would end it at 5100.
    at(2500);
    audio->pause(c);
    EXPECT_TRUE(audio->rewind(c));
    EXPECT_TRUE(audio->isPaused(c));
    at(4000);
    audio->resume(c);
    at(5999);
    EXPECT_TRUE(audio->isPlaying(c));
    at(6000);
    EXPECT_FALSE(audio->isActive(c));
}

TEST_F(AudioTest, MissingAndUndecodableFilesGiveNullHandles) {
    std::vector<std::string> errors;
    // Only errors are kept, so messages of other levels cannot upset the count of one error per
    // failed load.
    log::setSink([&](log::Level l, std::string_view m) {
        if (l == log::Level::Error) errors.emplace_back(m);
    });
    const std::string missing = (dir.path / "absent.wav").string();
    // Repeated 0x42 bytes hold no 0xFF, so no MPEG frame sync can be found anywhere in the file.
    const std::string garbage = dir.file("garbage.mp3", Bytes(3000, 0x42));
    EXPECT_EQ(audio->loadSound(missing), nullptr);
    EXPECT_EQ(audio->loadStream(garbage), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find(missing), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find(garbage), std::string::npos) << errors[1];

    events.clear();
    // A null handle from a failed load can go straight to play: it gives 0 and a Play event marked
    // as not played, and no channel is listed as used.
    EXPECT_EQ(audio->play(nullptr), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].played);
    EXPECT_TRUE(audio->channels().empty());
}

TEST_F(AudioTest, ChannelZeroAndUnknownChannelsAreLeftAlone) {
    const int ch = audio->play(longSound);
    // The last value, 2, is a real channel with nothing on it, since the sound took channel 1; it
    // must be refused just like numbers outside the range.
    for (int bad : {0, -1, audio->channelCount() + 1, 2}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(audio->stop(bad));
        EXPECT_FALSE(audio->pause(bad));
        EXPECT_FALSE(audio->resume(bad));
        EXPECT_FALSE(audio->setVolume(bad, 0.5));
        EXPECT_FALSE(audio->setMaxVolume(bad, 0.5));
        EXPECT_FALSE(audio->fadeTo(bad, 0.5, 100));
        EXPECT_FALSE(audio->fadeOut(bad, 100));
        EXPECT_FALSE(audio->rewind(bad));
        EXPECT_FALSE(audio->isPlaying(bad));
        EXPECT_EQ(audio->getVolume(bad), 0);
    }
    EXPECT_TRUE(audio->isPlaying(ch));
    // An explicit channel outside the range gives 0 and does not fall back to a free one, though
    // effect channels are free here.
    EXPECT_EQ(audio->play(shortSound, {.channel = audio->channelCount() + 1}), 0);
    EXPECT_EQ(audio->play(shortSound, {.channel = -3}), 0);
}

TEST_F(AudioTest, ExplicitAndReservedChannels) {
    bool firstCompleted = true;
    const int a = audio->play(longSound, {.channel = 2, .onComplete = [&](const auto& d) {
                                              firstCompleted = d.completed;
                                          }});
    EXPECT_EQ(a, 2);
    events.clear();
    // Playing on a busy channel replaces its sound. The old one stops first, with completed false,
    // and only then is the new Play reported.
    EXPECT_EQ(audio->play(shortSound, {.channel = 2}), 2);
    EXPECT_FALSE(firstCompleted);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].action, Action::Stop);
    EXPECT_EQ(events[0].path, longSound->path());
    EXPECT_EQ(events[1].action, Action::Play);
    EXPECT_EQ(audio->soundOn(2), shortSound);

    audio->stopAll();
    // Reserving 2 takes channels 1 and 2 out of the automatic choice, so plays get 3, then 4, then
    // 0.
    EXPECT_EQ(audio->reserveChannels(2), 2);
    EXPECT_EQ(audio->play(shortSound), 3);
    EXPECT_EQ(audio->play(shortSound), 4);
    EXPECT_EQ(audio->play(shortSound), 0);
    EXPECT_EQ(audio->play(shortSound, {.channel = 1}), 1);  // reserved, but asked for
    // The return value is the count really reserved, held between 0 and the number of effect
    // channels.
    EXPECT_EQ(audio->reserveChannels(99), kEffects);
    EXPECT_EQ(audio->reserveChannels(-1), 0);
}

TEST_F(AudioTest, MaxVolumeCapsVolumesAndFades) {
    const int ch = audio->play(longSound, {.loops = -1});
    audio->setMaxVolume(ch, 0.5);
    EXPECT_NEAR(audio->getVolume(ch), 0.5, 1e-9);
    audio->setMaxVolume(ch, 1);
    EXPECT_NEAR(audio->getVolume(ch), 1, 1e-9);  // the volume underneath was kept

    audio->setMaxVolume(ch, 0.4);
    audio->setVolume(ch, 0);
    audio->fadeTo(ch, 1, 100);
    at(50);
    // The cap applies to the volume heard, not to the target of the fade. Halfway from 0 to 1
    // gives 0.5, cut to 0.4; a fade aimed at the capped target would read 0.2 here.
    EXPECT_NEAR(audio->getVolume(ch), 0.4, 1e-9);
    // Volumes out of range are accepted and clamped: 7 is held down to the cap, and -2 becomes 0.
    audio->setVolume(ch, 7);
    EXPECT_NEAR(audio->getVolume(ch), 0.4, 1e-9);
    audio->setVolume(ch, -2);
    EXPECT_EQ(audio->getVolume(ch), 0);

    // A new play starts afresh: the last sound's cap does not hold the next one down.
    audio->stop(ch);
    const int again = audio->play(longSound, {.channel = ch});
    audio->setVolume(again, 0.9);
    EXPECT_NEAR(audio->getVolume(again), 0.9, 1e-9);
    EXPECT_NEAR(audio->getMaxVolume(again), 1, 1e-9);
}

// A channel stays in the snapshot after its sound has ended, with both playing and paused false,
// so the list tells what was last on it. Names must be set before the play for the recorded events
// to carry them.
TEST_F(AudioTest, SnapshotListsEveryUsedChannel) {
    shortSound->setName("s_kill");
    music->setName("m_background");
    const int s = audio->play(shortSound);
    const int m = audio->play(music, {.loops = -1, .volume = 0.6});
    audio->pause(m);
    at(200);  // the effect has ended

    const auto list = audio->channels();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].channel, s);
    EXPECT_EQ(list[0].name, "s_kill");
    EXPECT_FALSE(list[0].playing);
    EXPECT_FALSE(list[0].paused);
    EXPECT_FALSE(list[0].stream);
    EXPECT_EQ(list[1].channel, m);
    EXPECT_EQ(list[1].name, "m_background");
    EXPECT_EQ(list[1].path, music->path());
    EXPECT_TRUE(list[1].stream);
    EXPECT_FALSE(list[1].playing);
    EXPECT_TRUE(list[1].paused);
    EXPECT_NEAR(list[1].volume, 0.6, 1e-9);

    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].name, "s_kill");
    EXPECT_EQ(events[1].name, "m_background");
    EXPECT_STREQ(actionName(events.back().action), "end");
}

TEST_F(AudioTest, CallbacksMayPlayAndFailingListenersAreCaught) {
    std::vector<std::string> errors;
    setUncaughtErrorHandler([&](const UncaughtError& e) { errors.push_back(e.message); });
    // Throws on each End, so the test fails if one bad observer keeps the completion callback or
    // later updates from running.
    audio->addObserver([](const AudioEvent& e) {
        if (e.action == Action::End) throw std::runtime_error("observer failed");
    });

    int replays = 0;
    // A std::function and not auto, because the lambda refers to itself to start the next play
    // from within its own completion.
    std::function<void(const AudioCompletion&)> again = [&](const AudioCompletion& d) {
        // The first two completions play again and the third only counts, which makes three plays,
        // three ends and three caught errors.
        if (d.completed && ++replays < 3) audio->play(shortSound, {.onComplete = again});
    };
    const int ch = audio->play(shortSound, {.onComplete = again});
    for (double ms = 0; ms <= 1000; ms += 1000.0 / 60) at(ms);
    EXPECT_EQ(replays, 3);
    EXPECT_FALSE(audio->isActive(ch));
    EXPECT_EQ(errors.size(), 3u);  // one per end, and play went on after each
}

// When time jumps back, the 300 ms already played are kept and the remaining 700 are counted from
// the new time, so the sound ends at 700.
TEST_F(AudioTest, ClockThatGoesBackKeepsPositions) {
    at(5000);
    const int ch = audio->play(longSound);
    at(5300);
    at(0);  // the frame loop was reset
    at(699);
    EXPECT_TRUE(audio->isPlaying(ch));
    at(700);
    EXPECT_FALSE(audio->isActive(ch));
}

TEST(AudioClock, OperationsTakeTheEngineClockByDefault) {
    TempDir dir;
    Audio a(createSilentBackend());
    auto s = a.loadSound(dir.file("s.wav", wavBytes({.frames = 800})));
    setNow(2000);
    a.update(1983.3);  // last frame's update; this frame's comes after the game's calls
    // Without setClock, play takes its start from setNow, here 2000. Had it used the last update,
    // 1983.3, the sound would end at 2083.3 and the check at 2099.9 would fail.
    const int ch = a.play(s);
    a.update(2000);
    a.update(2099.9);
    EXPECT_TRUE(a.isPlaying(ch));
    a.update(2100);
    EXPECT_FALSE(a.isPlaying(ch));
    // The engine clock is shared by the whole process, so it is put back to zero for later tests.
    setNow(0);
}

TEST(AudioBackends, DummyDriverAndGlobalInstanceFallBackToSilent) {
    std::unique_ptr<Audio> a;
    {
        // Must be set before the device is opened; the block then restores the environment while
        // the layer lives on.
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        a = std::make_unique<Audio>(openDeviceAudio(), AudioConfig{8, 1});
    }
    EXPECT_STREQ(a->backendName(), "silent");
    EXPECT_EQ(a->channelCount(), 9);

    // With no instance set, audio() still gives a usable layer on the silent backend, so callers
    // need no null check.
    setAudio(nullptr);
    EXPECT_STREQ(audio().backendName(), "silent");
    setAudio(std::move(a));
    EXPECT_EQ(audio().channelCount(), 9);
    // Drops the nine-channel layer, so that it does not stay behind as the shared instance for
    // other tests.
    setAudio(nullptr);
}

// SDL's "disk" driver writes the mix to a file instead of a device; where it is compiled
// in, the mixer backend runs for real. Without it the test is skipped.
TEST(AudioBackends, MixerBackendBehavesAsTheSilentOne) {
    TempDir dir;
    const std::string out = (dir.path / "mix.raw").string();
    std::string error;
    std::unique_ptr<AudioBackend> backend;
    {
        // Both variables have to be in place while the backend opens the device, and both are
        // restored when the block ends, even if opening fails.
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", out);
        backend = createMixerBackend(error);
    }
    if (!backend) GTEST_SKIP() << "no SDL disk audio driver: " << error;

    SoundHandle kept;  // outlives the layer: its chunk must go after the device's backend
    Audio a(std::move(backend), {4, 1});
    EXPECT_STREQ(a.backendName(), "mixer");
    double t = 0;
    a.setClock([&] { return t; });
    // Ten seconds, so the device (which plays in real time on its own thread) cannot
    // reach the end while the test steps the model.
    auto s = a.loadSound(dir.file("s.wav", wavBytes({.bits = 16, .frames = 80000})));
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->lengthMs(), 10000, 1e-9);
    EXPECT_EQ(a.loadSound((dir.path / "absent.wav").string()), nullptr);
    EXPECT_EQ(a.loadSound(dir.file("bad.wav", Bytes(100, 7))), nullptr);

    // The mixer's channel 0 mirrors the layer's channel 1.
    const int ch = a.play(s, {.loops = 1});
    ASSERT_EQ(ch, 1);
    EXPECT_EQ(Mix_Playing(0), 1);
    // A volume of -1 asks SDL_mixer for the current value without changing it.
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME);
    a.fadeTo(ch, 0.5, 100);
    t = 100;
    // The fade reaches the mixer through update: moving t alone would leave the mixer's channel at
    // its old volume.
    a.update(t);
    EXPECT_NEAR(a.getVolume(ch), 0.5, 1e-9);
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME / 2);
    a.pause(ch);
    EXPECT_EQ(Mix_Paused(0), 1);
    t = 1000;
    a.update(t);
    EXPECT_TRUE(a.isPaused(ch));
    a.resume(ch);
    EXPECT_EQ(Mix_Paused(0), 0);
    t = 20899.9;  // two plays of 10 s, plus 900 ms paused
    a.update(t);
    EXPECT_TRUE(a.isPlaying(ch));
    t = 20900;
    a.update(t);
    EXPECT_FALSE(a.isActive(ch));

    auto music = a.loadStream(dir.file("m.mp3", mp3Bytes({.frames = 100, .infoDelay = 576})));
    ASSERT_TRUE(music);
    // The leading "Info" frame adds no samples of its own, and its delay of 576 is taken off:
    // 115200 - 576 = 114624 samples, about 2599.2 ms.
    EXPECT_NEAR(music->lengthMs(), (100 * 1152 - 576) * 1000.0 / 44100, 1e-9);
    // Music streams through the mixer's music slot, which follows the layer's channel.
    const int m = a.play(music, {.loops = -1});
    EXPECT_EQ(m, a.firstStreamChannel());
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // The layer's stream channel has a matching mixer channel, but that one stays idle while the
    // music slot does the playing.
    EXPECT_EQ(Mix_Playing(m - 1), 0);
    a.setVolume(m, 0.25);
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 4);
    a.pause(m);
    EXPECT_EQ(Mix_PausedMusic(), 1);
    a.resume(m);
    EXPECT_EQ(Mix_PausedMusic(), 0);
    a.stop(m);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    // Started again and left running, so the layer is torn down with music playing and a handle to
    // it still held in kept.
    a.play(music, {.loops = -1});
    kept = music;
}

// Two music files at once (a cross-fade): the second has no music slot and plays decoded
// on its own channel.
TEST(AudioBackends, ASecondMusicAtOncePlaysOnItsChannel) {
    TempDir dir;
    std::string error;
    std::unique_ptr<AudioBackend> backend;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", (dir.path / "mix.raw").string());
        backend = createMixerBackend(error);
    }
    if (!backend) GTEST_SKIP() << "no SDL disk audio driver: " << error;
    SoundHandle kept;
    // Two effects and two streams, so the music plays on the layer's channels 3 and 4, which are
    // the mixer's 2 and 3.
    Audio a(std::move(backend), {2, 2});
    double t = 0;
    // The time stays at 0 and update is not called, so the checks below see what play and stop do
    // to the mixer directly.
    a.setClock([&] { return t; });
    auto music = a.loadStream(dir.file("m.mp3", mp3Bytes({.frames = 400})));
    ASSERT_TRUE(music);
    const int first = a.play(music, {.loops = -1});
    const int second = a.play(music, {.loops = -1});
    ASSERT_NE(first, second);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_Playing(first - 1), 0);
    // The first play holds the music slot and leaves its own mixer channel idle; the second is the
    // other way round.
    EXPECT_EQ(Mix_Playing(second - 1), 1);
    a.stop(first);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(Mix_Playing(second - 1), 1) << "stopping the slot's channel leaves the other";
    a.stop(second);
    EXPECT_EQ(Mix_Playing(second - 1), 0);
    // The handle outlives the layer here too, this time after the sound was also played in decoded
    // form.
    kept = music;
}
