// The audio manager over the silent audio backend on the virtual frame clock, with the
// generated sound files and a settings store in a fresh folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AudioManager.hpp"
#include "GameGlobal.hpp"
#include "Setting.hpp"
#include "engine/audio/audio.hpp"
#include "engine/audio_fixtures.hpp"
#include "engine/core/log.hpp"
#include "engine/system/context.hpp"
#include "engine/system/frame_services.hpp"
#include "engine/system/runtime.hpp"
#include "engine/core/value.hpp"

using eng::Table;
using eng::TablePtr;
using eng::Value;

namespace {

/// The main menu's music request as the game configuration has it.
TablePtr menuMusic() {
    return Table::record({{"name", "background"},
                          {"fadein", 1000},
                          {"volume", 0.6},
                          {"options", Value(Table::record({{"loops", -1}}))},
                          {"nonstop", true}});
}

// Returns a new table on every call, because playSound and playMusic write a prefix into the
// request they accept.
TablePtr named(const char* name) { return Table::record({{"name", name}}); }

// Runs each test on its own Context and silent audio layer. freshRun prepares both, build puts a
// manager on top, and the two callback lists record what that manager reports.
class AudioManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<eng::Context> run_;  // goes last: what the test built runs on it
    audio_fixtures::TempDir dir;
    std::shared_ptr<zen::Setting> setting;
    std::shared_ptr<zen::AudioManager> manager;
    // Outcome of each reported sound request in order: the prefixed key, and whether it played. A
    // request dropped by the interval limit is listed too, with false.
    std::vector<std::pair<std::string, bool>> sounds;
    // Prefixed key and action for each reported music change, such as "paused" and "resume".
    std::vector<std::pair<std::string, std::string>> music;
    std::vector<std::string> logs;

    /// Frame 0 of a new run with a fresh audio layer that the frames update. The previous
    /// run's manager goes with its run.
    void freshRun(eng::AudioConfig config = {}) {
        manager.reset();
        // Without this reset the new Context would be constructed while the old one still exists,
        // since the assignment below frees the old one only after make_unique has returned.
        run_.reset();
        run_ = std::make_unique<eng::Context>();
        eng::log::setSink([this](eng::log::Level, std::string_view m) { logs.emplace_back(m); });
        eng::setAudio(eng::createSilentAudio(config));
        // Looks the audio layer up anew on every frame. Fades and sound ends therefore move only
        // while advance runs frames, never with real time.
        eng::Runtime::get().onAfterFrame([](double t) { eng::audio().update(t); });
    }

    void SetUp() override {
        freshRun();
        // Made once per test and not in freshRun, so a test that starts a second run keeps the
        // same settings store and its switches.
        setting = std::make_shared<zen::Setting>(dir.path);
    }
    void TearDown() override {
        manager.reset();
        eng::log::resetSink();  // it writes into this fixture, which goes before the run
    }

    // Replaces the current manager and hooks up the recording callbacks. They are attached after
    // construction, so nothing the constructor does can appear in the lists. The returned
    // reference is good only until the manager is replaced or reset.
    zen::AudioManager& build() {
        manager = std::make_shared<zen::AudioManager>(setting, zen::AudioManagerConfig{.assetRoot = ZEN_TEST_ASSETS});
        manager->onSound = [this](const std::string& k, bool played) { sounds.emplace_back(k, played); };
        manager->onMusic = [this](const std::string& k, const std::string& a) { music.emplace_back(k, a); };
        return *manager;
    }
    // Counts accepted requests only. The key must carry its prefix, as in "s_kill".
    int played(const std::string& key) const {
        int n = 0;
        for (const auto& [k, ok] : sounds) n += k == key && ok;
        return n;
    }
    /// The one channel recorded for a key (0 when none).
    int channelOf(const std::string& key) const {
        // Takes the first match, so the result is clear only while a key has a single record. A
        // sound that has ended by itself is still found here.
        for (const auto& [ch, k] : manager->soundChannels)
            if (k == key) return ch;
        return 0;
    }
    static void advance(double ms) { eng::Runtime::get().advance(ms); }
};

}  // namespace

TEST_F(AudioManagerTest, FirstRunStoresBothSwitchesAsOneBeforeAnySoundAndLaterRunsReadThem) {
    auto& m = build();
    EXPECT_EQ(setting->store().persisted("music_enable"), Value(1));
    EXPECT_EQ(setting->store().persisted("sound_enable"), Value(1));
    EXPECT_TRUE(eng::audio().channels().empty());
    EXPECT_TRUE(m.getEnableMusic());
    EXPECT_TRUE(m.getEnableSound());

    // Stored through the shared setting, which outlives this manager. That is how the second
    // manager comes to see the 0.
    m.setEnableMusic(0);
    // Releases the first manager before the second is constructed; the assignment in build alone
    // would let both exist for a moment.
    manager.reset();
    auto& again = build();
    EXPECT_FALSE(again.getEnableMusic());
    EXPECT_TRUE(again.getEnableSound());
}

TEST_F(AudioManagerTest, CatalogueReadsEveryFileFromTheAssetFolderOnRequestOrInIdleTime) {
    auto& m = build();
    // Right after construction the catalogue has its entries but no file has been read.
    for (const auto& [key, e] : m.loadedSounds) EXPECT_FALSE(e.loaded || e.soundHandle) << key << " read at once";
    // A request reads its own file; the idle reads go on with the others and skip it.
    m.playSound(named("kill"));
    EXPECT_EQ(played("s_kill"), 1);
    EXPECT_TRUE(m.loadedSounds.at("s_kill").soundHandle);
    // Starts at 1 so that the final call, which returns false, is counted too. Of ten files the
    // request above has read one; eight true results and one false make nine calls for the
    // remaining nine.
    int idleReads = 1;
    while (m.loadNext()) ASSERT_LT(++idleReads, 20) << "loadNext never reports the end";
    EXPECT_EQ(idleReads, 9);
    EXPECT_FALSE(m.loadNext());
    // The play above stamped this entry. Clearing the stamp lets the loop below hold every entry
    // to the same expectations.
    m.loadedSounds.at("s_kill").lastTimePlayed.reset();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"s_button_touch", "sound/button_touch.wav"}, {"s_choose", "sound/choose.wav"},
        {"s_complete", "sound/complete.mp3"},         {"s_fallen02", "sound/fallen02.wav"},
        {"s_final", "sound/final.wav"},               {"s_kill", "sound/kill.wav"},
        {"s_multiplierFound", "sound/multiplierFound.wav"},
        {"s_over", "sound/over.wav"},                 {"s_readygo", "sound/readygo.mp3"},
        {"m_background", "music/background.mp3"}};
    ASSERT_EQ(m.loadedSounds.size(), expected.size());
    for (const auto& [key, file] : expected) {
        SCOPED_TRACE(key);
        const auto& e = m.loadedSounds.at(key);
        EXPECT_EQ(e.file, file);
        ASSERT_TRUE(e.soundHandle);
        // The handle is named after the catalogue key, not after the file path.
        EXPECT_EQ(e.soundHandle->name(), key);
        EXPECT_EQ(e.soundHandle->isStream(), key == "m_background");
        EXPECT_EQ(e.isBackground, key == "m_background");
        EXPECT_EQ(e.minimumInterval, 100);
        EXPECT_FALSE(e.lastTimePlayed);
    }
}

TEST_F(AudioManagerTest, RequestsForOneKeyWithinTheLimitAreDropped) {
    struct Case {
        double apart;
        int plays;
    };
    // The limit is 100 ms: a second request after 80 ms is dropped, one after 150 ms plays.
    for (const Case c : {Case{80, 1}, Case{150, 2}}) {
        SCOPED_TRACE(c.apart);
        freshRun();
        // The list belongs to the fixture and survives freshRun; without this the second case
        // would also count the first one's entries.
        sounds.clear();
        auto& m = build();
        // The very first request plays even at time 0.
        m.playSound(named("kill"));
        advance(c.apart);
        m.playSound(named("kill"));
        EXPECT_EQ(played("s_kill"), c.plays);
        EXPECT_EQ(sounds.size(), 2u);
        // A dropped request must not move the stamp. After 80 ms it still reads 0, the time of the
        // first play; after 150 ms it equals the current time. If drops moved it, steady rapid
        // requests could silence a key for good.
        EXPECT_DOUBLE_EQ(*m.loadedSounds.at("s_kill").lastTimePlayed, c.plays == 2 ? eng::now() : 0);
    }
}

TEST_F(AudioManagerTest, TheLimitIsPerKeyAndThePrefixIsWrittenIntoTheRequest) {
    auto& m = build();
    // Kept in variables because the prefixes are read back from these same tables below.
    auto kill = named("kill"), fallen = named("fallen02"), bg = named("background");
    m.playSound(kill);
    // No time passes between the three requests, so one limit shared by all keys would drop the
    // last two.
    m.playSound(fallen);
    m.playMusic(bg);
    EXPECT_EQ(played("s_kill"), 1);
    EXPECT_EQ(played("s_fallen02"), 1);
    EXPECT_EQ(kill->get("prefix"), Value("s_"));
    EXPECT_EQ(bg->get("prefix"), Value("m_"));
    EXPECT_NE(channelOf("s_kill"), channelOf("s_fallen02"));
    EXPECT_TRUE(eng::audio().isPlaying(channelOf("m_background")));
}

TEST_F(AudioManagerTest, WithSoundsOffPlaySoundDoesNothingAndLeavesTheLastTimeAlone) {
    auto& m = build();
    m.setEnableSound(0);
    auto request = named("kill");
    m.playSound(request);
    EXPECT_TRUE(eng::audio().channels().empty());
    EXPECT_FALSE(m.loadedSounds.at("s_kill").lastTimePlayed);
    EXPECT_TRUE(m.soundChannels.empty());
    EXPECT_EQ(played("s_kill"), 0);
    // The missing prefix shows that the call returned before it touched the request.
    EXPECT_FALSE(request->has("prefix"));

    // Nothing was accepted, so switching on lets the next request through at once.
    m.setEnableSound(1);
    // Still the same moment as the refused request. Had that one been stamped, the 100 ms limit
    // would drop this one.
    m.playSound(named("kill"));
    EXPECT_EQ(played("s_kill"), 1);
}

TEST_F(AudioManagerTest, MenuMusicFadesFromZeroToItsVolumeAndLoopsForever) {
    for (const bool withLoops : {true, false}) {
        SCOPED_TRACE(withLoops);
        // A new run for each variant, so the music left playing by the first cannot stand in for
        // the second.
        freshRun();
        auto& m = build();
        TablePtr request = menuMusic();
        if (!withLoops) request->erase("options");  // music loops endlessly by default
        m.playMusic(request);
        const int ch = channelOf("m_background");
        ASSERT_NE(ch, 0);
        auto& a = eng::audio();
        EXPECT_DOUBLE_EQ(a.getVolume(ch), 0);
        // The target volume is set from the start, while the current volume climbs towards it.
        EXPECT_DOUBLE_EQ(a.getMaxVolume(ch), 0.6);
        advance(500);
        // Halfway through the 1000 ms fade: 0.6 * 500 / 1000 = 0.3. The tolerance leaves room for
        // the volume moving in frame steps.
        EXPECT_NEAR(a.getVolume(ch), 0.3, 0.02);
        advance(500);
        EXPECT_NEAR(a.getVolume(ch), 0.6, 1e-9);
        advance(3000);
        EXPECT_NEAR(a.getVolume(ch), 0.6, 1e-9);
        const double length = m.loadedSounds.at("m_background").soundHandle->lengthMs();
        // Two full lengths on top of the four seconds already played, so music without endless
        // loops would have ended.
        advance(2 * length);
        EXPECT_TRUE(a.isPlaying(ch));
        EXPECT_EQ(a.soundOn(ch), m.loadedSounds.at("m_background").soundHandle);
    }
}

TEST_F(AudioManagerTest, WithMusicOffTheMenuMusicStartsPausedAndSwitchingOnResumesIt) {
    auto& m = build();
    m.setEnableMusic(0);
    m.playMusic(menuMusic());
    const int ch = channelOf("m_background");
    ASSERT_NE(ch, 0);
    auto& a = eng::audio();
    EXPECT_TRUE(a.isPaused(ch));
    advance(600);
    EXPECT_DOUBLE_EQ(a.getVolume(ch), 0);  // the fade waits with the music

    m.setEnableMusic(1);
    EXPECT_TRUE(a.isPlaying(ch));
    // Only these 500 ms count towards the fade, giving 0.3 again. Had the fade run on during the
    // pause, 1100 ms would have passed and the volume would be at its full 0.6.
    advance(500);
    EXPECT_NEAR(a.getVolume(ch), 0.3, 0.02);
    EXPECT_EQ(music.front(), std::make_pair(std::string("m_background"), std::string("paused")));
    EXPECT_EQ(music.back(), std::make_pair(std::string("m_background"), std::string("resume")));
}

TEST_F(AudioManagerTest, EachSwitchPausesAndResumesOnlyItsOwnKind) {
    auto& m = build();
    m.playMusic(menuMusic());
    m.playSound(named("over"));  // 3.5 s long: sounds through the whole case
    // The channels are noted once and used in every step: a switch pauses and resumes the same
    // channel and does not start the sound again.
    const int mu = channelOf("m_background"), fx = channelOf("s_over");
    auto& a = eng::audio();
    struct Step {
        const char* what;
        int music, sound;
        bool musicPlays, effectPlays;
    };
    for (const Step s : {Step{"music off", 0, 1, false, true}, Step{"music on", 1, 1, true, true},
                         Step{"sound off", 1, 0, true, false}, Step{"sound off again", 1, 0, true, false},
                         Step{"sound on", 1, 1, true, true}}) {
        SCOPED_TRACE(s.what);
        // Both switches are set in every step, so the unchanged one is set again to the value it
        // has. This must neither pause nor resume anything.
        m.setEnableMusic(s.music);
        m.setEnableSound(s.sound);
        advance(100);
        EXPECT_EQ(a.isPlaying(mu), s.musicPlays);
        EXPECT_EQ(a.isPlaying(fx), s.effectPlays);
        EXPECT_EQ(setting->store().persisted("music_enable"), Value(s.music));
        EXPECT_EQ(setting->store().persisted("sound_enable"), Value(s.sound));
    }
}

TEST_F(AudioManagerTest, StopForgetsTheChannelsAndFadeoutStopsAfterItsTime) {
    auto& m = build();
    auto& a = eng::audio();
    m.playMusic(named("background"));
    int ch = channelOf("m_background");
    // Without a fadeout the channel ends at once, with no frame in between.
    m.stopMusic(named("background"));
    EXPECT_FALSE(a.isActive(ch));
    EXPECT_TRUE(m.soundChannels.empty());

    // Longer than the 100 ms limit, otherwise the next request for the same key would be dropped.
    advance(200);
    m.playMusic(named("background"));
    ch = channelOf("m_background");
    m.stopMusic(Table::record({{"name", "background"}, {"fadeout", 500}}));
    // The record goes as soon as the fadeout is requested, although the channel sounds on until
    // the fade ends. Hence the channel number is read before the stop.
    EXPECT_TRUE(m.soundChannels.empty());
    advance(250);
    EXPECT_TRUE(a.isActive(ch));
    // Half of the 500 ms fade from volume 1 leaves 0.5. The next 300 ms bring the total to 550 ms,
    // past its end.
    EXPECT_NEAR(a.getVolume(ch), 0.5, 0.04);
    advance(300);
    EXPECT_FALSE(a.isActive(ch));

    // A sound that ended by itself keeps its record until a stop removes it.
    m.playSound(named("fallen02"));  // 90 ms
    const int fx = channelOf("s_fallen02");
    advance(200);
    EXPECT_FALSE(a.isActive(fx));
    EXPECT_EQ(m.soundChannels.count(fx), 1u);
    m.stopSound(named("fallen02"));
    EXPECT_EQ(m.soundChannels.count(fx), 0u);
}

TEST_F(AudioManagerTest, SuspendPausesWhatPlaysAndResumeBringsBackOnlyThat) {
    auto& m = build();
    auto& a = eng::audio();
    m.playMusic(menuMusic());
    m.playSound(named("over"));
    const int mu = channelOf("m_background"), fx = channelOf("s_over");
    m.setEnableSound(0);  // the effect is paused by its switch, not by the suspension

    auto& rt = eng::Runtime::get();
    rt.dispatchSystem({"applicationSuspend"});
    // The list holds the music alone. The effect was already paused by its switch, and listing it
    // would make the resume start it against the setting.
    EXPECT_EQ(m.channelsToPause, std::vector<int>{mu});
    EXPECT_TRUE(a.isPaused(mu));
    // A second suspension before the resume forgets nothing.
    rt.dispatchSystem({"applicationSuspend"});
    // By now nothing plays. A list built anew from the playing channels would be empty, and the
    // resume would leave the music paused.
    EXPECT_EQ(m.channelsToPause, std::vector<int>{mu});

    advance(2000);
    rt.dispatchSystem({"applicationResume"});
    EXPECT_TRUE(a.isPlaying(mu));
    EXPECT_TRUE(a.isPaused(fx));
    EXPECT_TRUE(m.channelsToPause.empty());

    // A stopped channel does not come back.
    rt.dispatchSystem({"applicationSuspend"});
    // Stops the channels behind the manager's back, so the resume meets a remembered channel that
    // is no longer active.
    a.stopAll();
    rt.dispatchSystem({"applicationResume"});
    EXPECT_FALSE(a.isActive(mu));
}

TEST_F(AudioManagerTest, PlaysThatCannotStartOrNameNothingLeaveNoTrace) {
    // With a single effect channel, the second effect finds none free while "over" is sounding.
    freshRun({.effectChannels = 1, .streamChannels = 1});
    auto& m = build();
    auto& a = eng::audio();
    m.playSound(named("over"));
    m.playSound(named("kill"));  // no free effect channel
    EXPECT_EQ(played("s_over"), 1);
    EXPECT_EQ(sounds.back(), std::make_pair(std::string("s_kill"), false));
    EXPECT_EQ(m.soundChannels.size(), 1u);
    // The refused play must not change the volume of the sound that holds the channel.
    EXPECT_DOUBLE_EQ(a.getVolume(channelOf("s_over")), 1);

    // Each of the four bad requests below must add exactly one log line: an unknown name, a null
    // request, a request without a name, and a stop for an unknown name.
    const size_t before = logs.size();
    m.playSound(named("nosuch"));
    m.playSound(nullptr);
    m.playMusic(Table::make());
    m.stopMusic(named("nosuch"));
    EXPECT_EQ(m.soundChannels.size(), 1u);
    EXPECT_EQ(logs.size(), before + 4);
    // Comes from the null request. With no name to add, the reported key is the bare prefix.
    EXPECT_EQ(sounds.back(), std::make_pair(std::string("s_"), false));
}

TEST_F(AudioManagerTest, GameGlobalForwardsEveryOperation) {
    auto g = std::make_shared<zen::GameGlobal>();
    zen::setGlobal(g);
    g->playSound(named("kill"));  // no manager yet: logged, nothing else
    build();
    g->audio_manager = manager;
    auto& a = eng::audio();

    // Plays although the clock has not moved since the request above: that one reached no manager
    // and so left no stamp.
    g->playSound(named("kill"));
    g->playMusic(named("background"));
    EXPECT_EQ(played("s_kill"), 1);
    const int mu = channelOf("m_background");
    g->setEnableMusic(0);
    EXPECT_TRUE(a.isPaused(mu));
    g->setEnableSound(0);
    // Asked of the manager itself, to prove that the call went through and did not stop at the
    // global object.
    EXPECT_FALSE(manager->getEnableSound());
    g->stopMusic(named("background"));
    g->stopSound(named("kill"));
    EXPECT_TRUE(manager->soundChannels.empty());
}
