/*
 * Runs the music player end to end on a headless engine. Tone tracks are synthesised and written
 * to a temporary folder, registered as Ogre resource groups ("sound", "table", "custom_music"),
 * and played on OpenAL's null output at real pace. The player, queues, custom list, selector
 * overlay and master-game lists are globals, so MusicFixture clears them all before and after each
 * test. Tests follow the order the code needs: publish tracks and play list, LoadMusicList,
 * MusicInit, then play. PumpUntil drives the per-frame MusicSetVolume, which lets end callbacks
 * fire and queues move on. A separate group checks C_MusicDecoder directly on streams held in
 * memory.
 */
#include "core/HashedName.h"
#include "core/Package.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/TextManager.h"
#include "core/audio/Music.h"
#include "core/audio/MusicStream.h"
#include "game/GameWorld.h"
#include "game/MasterGame.h"
#include "scene/Scene.h"
#include "ui/OverlayManager.h"

#include "support/HeadlessEngine.h"
#include "tools/lib/MusicMedia.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tiny track: a twentieth of a second, so its end comes quickly on the
// null device (which plays at the real pace).
std::string ShortTrack(float hz, const std::string& format = "wav")
{
    // 8000 Hz, mono, 0.05 s: 400 frames of a single tone.
    return tooling::SynthesiseToneTrack(format, 8000, 1, 0.05f, {hz});
}

std::string LongTrack()
{
    // Three seconds outlasts every pump in these tests, so this track keeps playing until it is
    // stopped.
    return tooling::SynthesiseToneTrack("wav", 8000, 1, 3.0f, {440.0f});
}

// Each end callback's argument, in order; cleared in SetUp.
std::vector<std::string> g_endCalls;

void RecordEnd(void* argument)
{
    // A null argument is recorded as "", so calls without an argument still count.
    g_endCalls.push_back(argument ? static_cast<const char*>(argument) : "");
}

class MusicFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An overwrite flag of 0 makes setenv keep a value already in the environment.
        setenv("ALSOFT_DRIVERS", "null", 0);  // unless a run asks for another output
        // Package archive types are registered for the length of the test and removed in TearDown.
        RegisterPackageArchives();
        std::filesystem::create_directories(tmp / "tracks");
        std::filesystem::create_directories(tmp / "tables");
        std::filesystem::create_directories(tmp / "custom");
        g_endCalls.clear();
        // A fixed seed makes the random queue starts repeat from run to run.
        GameSrand(7);
        // Clears state left by an earlier test before the list is loaded.
        ResetMusicState();
        LoadMusicList();  // nothing published yet: an empty play list
    }

    void TearDown() override
    {
        ResetMusicState();
        // Music is shut down and the globals emptied before the engine is destroyed and the
        // archive types are unregistered.
        engine.reset();
        UnregisterPackageArchives();
    }

    static void ResetMusicState()
    {
        MusicShutdown();
        StopSceneMusic();
        // 1e9 seconds exceeds any selector timer, so the selector is run out and slid away.
        UpdateMusicSelector(1e9f);
        g_MenuMusicQueue = S_MusicQueue();
        g_CustomMusicList.clear();
        g_OverlayManager.RemoveLayers();
        GetMasterGame()->scenes.clear();
        GetMasterGame()->music.clear();
        g_TextManager.Clear();
        // The world may have no scene, so the check avoids a null dereference.
        if (g_GameWorld.scene)
            g_GameWorld.scene->name.clear();
    }

    void AddTrack(const std::string& name, const std::string& bytes)
    {
        tvtest::WriteWholeFile(tmp / ("tracks/" + name), bytes);
    }

    // Registers the track folder as group "sound" and the play list as "music.xml2" in group "table".
    void Publish(const std::string& playList)
    {
        tvtest::WriteWholeFile(tmp / "tables/music.xml2", playList);
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        // The locations must be added before LoadMusicList reads the table.
        groups.addResourceLocation(tmp / "tracks", "FileSystem", "sound");
        groups.addResourceLocation(tmp / "tables", "FileSystem", "table");
        LoadMusicList();
    }

    // Files in the "custom" folder become the player's own music list.
    void PublishCustom() { Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "custom", "FileSystem", "custom_music"); }

    // Pumps the per-frame volume update until the track has changed or ended.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 3.0)
    {
        // Wall-clock deadline; tracks play at real pace, so this must allow for a track's full
        // length.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The volume call is the per-frame update; without it, ends are never noticed and
            // queues never move on.
            MusicSetVolume(1.0f);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Timing out returns false, so ASSERT_TRUE reports a stuck queue instead of hanging.
        return false;
    }

    // Three short tracks "a", "b", "c" with IDs "TrackA".. in the play list.
    void PublishThree()
    {
        // The middle track is FLAC, so a queue passes between decoders.
        AddTrack("a.wav", ShortTrack(300));
        AddTrack("b.flac", ShortTrack(400, "flac"));
        AddTrack("c.wav", ShortTrack(500));
        Publish("<table><music ID='TrackA' file='a.wav'/><music ID='TrackB' file='b.flac'/>"
                "<music ID='TrackC' file='c.wav'/></table>");
    }

    // "special_layer" with the selector's elements.
    C_OverlayLayer* AddSelectorLayer(bool withSmall)
    {
        C_OverlayLayer* layer = g_OverlayManager.AddLayer("special_layer");
        // These are the large form's elements; the "_s" names are the small form.
        for (const char* name : {"music_selector", "music_selector_a", "music_selector_t"})
            layer->AddElement(name);
        if (withSmall)
            for (const char* name : {"music_selector_s", "music_selector_a_s", "music_selector_t_s"})
                layer->AddElement(name);
        return layer;
    }

    tvtest::TempFolder tmp;
    // Declared after tmp, so tmp exists when the engine opens its log inside it.
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
};

TEST_F(MusicFixture, PlayResultsFromNoDeviceToStarted)
{
    AddTrack("good.wav", LongTrack());
    // A RIFF header followed by text, which must fail to decode rather than play noise.
    AddTrack("noise.wav", "RIFF\x10\0\0\0WAVEgarbage that is no sound at all");
    AddTrack("empty.ogg", "");
    Publish("<table/>");

    // Before MusicInit there is no output device, whatever the file.
    EXPECT_EQ(MusicPlay("good.wav", nullptr, nullptr), MUSIC_NO_DEVICE);
    MusicInit();
    ASSERT_TRUE(IsMusicOpen());

    struct Case {
        const char* file;
        int result;
        const char* logged;
    } cases[] = {
        {nullptr, MUSIC_STOPPED, nullptr},
        {"missing.flac", MUSIC_STOPPED, "Music track 'missing.flac' not found"},
        {"noise.wav", MUSIC_STOPPED, "Music track 'noise.wav' cannot be decoded"},
        {"empty.ogg", MUSIC_STOPPED, "Music track 'empty.ogg' cannot be decoded"},
        {"../tracks/good.wav", MUSIC_STOPPED, "is not a file name"},
        {"good.wav", MUSIC_STARTED, nullptr},
        {"GOOD.WAV", MUSIC_ALREADY_PLAYING, nullptr},
        {"good.wav", MUSIC_ALREADY_PLAYING, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        EXPECT_EQ(MusicPlay(c.file, RecordEnd, nullptr), c.result);
        if (c.logged) {
            EXPECT_NE(engine->LogText().find(c.logged), std::string::npos);
        }
        // Started and already-playing both leave music playing; every stopped case leaves it
        // silent.
        EXPECT_EQ(IsMusicPlaying(), c.result != MUSIC_STOPPED);
    }
    MusicStop();
    EXPECT_FALSE(IsMusicPlaying());
    MusicEndCallback callback = RecordEnd;
    // Both outputs are seeded with non-null values, so a getter that left them untouched would
    // fail; after a stop both must come back null.
    void* argument = &callback;
    GetMusicEndCallback(&callback, &argument);
    EXPECT_EQ(callback, nullptr);
    EXPECT_EQ(argument, nullptr);
}

TEST_F(MusicFixture, NoDeviceLeavesEveryOperationQuiet)
{
    AddTrack("good.wav", ShortTrack(300));
    // No MusicInit here, so each call below must do nothing and must not crash.
    Publish("<table><music ID='Good' file='good.wav'/></table>");
    MusicStop();
    MusicTogglePause();
    MusicSetVolume(0.5f);
    EXPECT_FALSE(IsMusicOpen());
    EXPECT_EQ(MusicPlay("good.wav", nullptr, nullptr), MUSIC_NO_DEVICE);
    EXPECT_EQ(GetMusicSourceGain(), 0.0f);
    S_MusicQueue queue;
    FillMusicQueue(&queue, {"Good"});
    PlayNextQueuedTrack(&queue);
    EXPECT_FALSE(IsMusicPlaying());
}

TEST_F(MusicFixture, TrackFromAPackage)
{
    // A package with a second entry, so the track is not the only item in the archive.
    tvtest::WriteWholeFile(tmp / "sound.dtf",
                           tooling::BuildPackage({{"packed.flac", ShortTrack(440, "flac")}, {"filler.bin", "-"}}));
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "sound.dtf", "Krv", "sound");
    MusicInit();
    // The argument is recorded by RecordEnd when the 0.05 s track ends.
    EXPECT_EQ(MusicPlay("packed.flac", RecordEnd, const_cast<char*>("packed")), MUSIC_STARTED);
    ASSERT_TRUE(PumpUntil([] { return !g_endCalls.empty(); }));
    EXPECT_EQ(g_endCalls, std::vector<std::string>{"packed"});
}

TEST_F(MusicFixture, PlayListKeepsFileOrderAndSkipsIncompleteEntries)
{
    Publish("<table>\n"
            "<music ID='One' file='1.wav'/>\n"
            "<music id='Two' FILE='2.wav'/>\n"
            "<music ID='NoFile'/>\n"
            "<other ID='Other' file='o.wav'/>\n"
            "<music file='noid.wav'/>\n"
            "<music ID='Three' file='3.ogg'/>\n"
            "</table>");
    ASSERT_EQ(GetMusicTrackCount(), 3);
    const char* expected[][2] = {{"One", "1.wav"}, {"Two", "2.wav"}, {"Three", "3.ogg"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetMusicTrack(i)->id, expected[i][0]);
        EXPECT_EQ(GetMusicTrack(i)->file, expected[i][1]);
    }
    // Indices out of range in either direction give null.
    EXPECT_EQ(GetMusicTrack(-1), nullptr);
    EXPECT_EQ(GetMusicTrack(3), nullptr);
    EXPECT_NE(engine->LogText().find("music.xml: a track on line 4 lacks its ID or file"), std::string::npos);
}

TEST_F(MusicFixture, MissingOrForeignPlayListLeavesTheListEmpty)
{
    // The first table is never closed and the second has the wrong root; both must leave the list
    // empty.
    for (const char* table : {"<table><music ID='A' file='a.wav'/>", "<list><music ID='A' file='a.wav'/></list>"}) {
        SCOPED_TRACE(table);
        tvtest::TempFolder folder;
        tvtest::WriteWholeFile(folder / "music.xml2", table);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder.path(), "FileSystem", "table");
        LoadMusicList();
        EXPECT_EQ(GetMusicTrackCount(), 0);
        // The location is removed each time, so the next iteration sees only its own table.
        Ogre::ResourceGroupManager::getSingleton().removeResourceLocation(folder.path(), "table");
    }
    LoadMusicList();
    EXPECT_EQ(GetMusicTrackCount(), 0);
}

TEST_F(MusicFixture, FillingAQueue)
{
    // 'A' and 'a' are the same ID under case-insensitive matching, so the later one (index 2)
    // answers to it.
    Publish("<table><music ID='A' file='a.wav'/><music ID='B' file='b.wav'/><music ID='a' file='a2.wav'/>"
            "<music ID='C' file='c.wav'/></table>");
    struct Case {
        std::vector<std::string> names;
        std::vector<uint32_t> tracks;
    } cases[] = {
        {{}, {}},
        {{"Unknown"}, {}},
        {{"c", "B", "x", "A"}, {3, 1, 2}},  // the last entry of a repeated ID wins
        {{"B", "B"}, {1, 1}},
    };
    for (const Case& c : cases) {
        S_MusicQueue queue;
        // The preset 9 must be overwritten, with 0 for an empty queue.
        queue.position = 9;
        GameSrand(11);
        // Reseeding twice makes the expected draw the same value FillMusicQueue takes first; the
        // position is that draw modulo the track count.
        const int draw = GameRand();
        GameSrand(11);
        FillMusicQueue(&queue, c.names);
        EXPECT_EQ(queue.tracks, c.tracks);
        EXPECT_EQ(queue.position, c.tracks.empty() ? 0u : static_cast<uint32_t>(draw) % c.tracks.size());
    }
}

TEST_F(MusicFixture, QueuePlaysInListOrderFromARandomStartAndWraps)
{
    PublishThree();
    MusicInit();
    S_MusicQueue queue;
    FillMusicQueue(&queue, {"TrackA", "TrackB", "TrackC"});
    const uint32_t start = queue.position;
    std::vector<std::string> played;
    PlayNextQueuedTrack(&queue);
    played.push_back(GetMusicFileName());
    // Four tracks in all, so the last one wraps around past the end of the list.
    for (int i = 0; i < 3; ++i) {
        const std::string before = played.back();
        // The end callback starts the next track by itself; a track that
        // follows itself would never show a change, which the list rules out.
        ASSERT_TRUE(PumpUntil([&] { return before != GetMusicFileName(); })) << "stuck on " << before;
        played.push_back(GetMusicFileName());
    }
    const char* files[] = {"a.wav", "b.flac", "c.wav"};
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ(played[i], files[(start + i) % 3]) << i;
}

TEST_F(MusicFixture, PauseKeepsTheTrackAndFiresNoEndCallback)
{
    AddTrack("long.wav", LongTrack());
    Publish("<table/>");
    MusicInit();
    ASSERT_EQ(MusicPlay("long.wav", RecordEnd, const_cast<char*>("long")), MUSIC_STARTED);
    MusicTogglePause();
    EXPECT_TRUE(IsMusicPaused());
    EXPECT_FALSE(IsMusicPlaying());
    // Pumping for 0.2 s while paused must not fire the end callback.
    PumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(g_endCalls.empty());
    MusicEndCallback callback = nullptr;
    // The argument output may be null; only the callback is wanted.
    GetMusicEndCallback(&callback, nullptr);
    EXPECT_EQ(callback, RecordEnd);
    // A paused track is not "already playing": asking for it again restarts it.
    MusicTogglePause();
    EXPECT_FALSE(IsMusicPaused());
    EXPECT_TRUE(IsMusicPlaying());
    EXPECT_EQ(MusicPlay("long.wav", RecordEnd, const_cast<char*>("long")), MUSIC_ALREADY_PLAYING);
    // Stopped music is let go: the pause control does not bring it back.
    MusicStop();
    MusicTogglePause();
    EXPECT_FALSE(IsMusicPlaying());
    EXPECT_FALSE(IsMusicPaused());
}

TEST_F(MusicFixture, VolumeFollowsTheSoundUpdate)
{
    AddTrack("long.wav", LongTrack());
    Publish("<table/>");
    MusicInit();
    // A volume set before play is applied when the track starts.
    MusicSetVolume(0.25f);
    ASSERT_EQ(MusicPlay("long.wav", nullptr, nullptr), MUSIC_STARTED);
    EXPECT_FLOAT_EQ(GetMusicSourceGain(), 0.25f);
    struct Case {
        float volume;
        float gain;
    } cases[] = {{0.8f, 0.8f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        MusicSetVolume(c.volume);
        EXPECT_FLOAT_EQ(GetMusicSourceGain(), c.gain) << c.volume;
    }
    EXPECT_TRUE(IsMusicPlaying());
}

TEST_F(MusicFixture, DamagedTrackIsLoggedAndSkipped)
{
    AddTrack("a.wav", ShortTrack(300));
    AddTrack("broken.flac", "fLaC this stream has no sound in it");
    const std::string flac = tooling::SynthesiseToneTrack("flac", 8000, 1, 2.0f, {300.0f, 400.0f});
    // The first third of a two-second FLAC: its header is intact but the audio stops early.
    AddTrack("cut.flac", flac.substr(0, flac.size() / 3));
    AddTrack("c.wav", ShortTrack(500));
    Publish("<table><music ID='A' file='a.wav'/><music ID='Broken' file='broken.flac'/>"
            "<music ID='C' file='c.wav'/><music ID='Cut' file='cut.flac'/></table>");
    MusicInit();

    // A queue A, Broken, C that stands on Broken goes straight on to C.
    S_MusicQueue queue;
    queue.tracks = {0, 1, 2};
    queue.position = 1;
    // The entry at position 1 (Broken) fails, so C is played, and position then points past C and
    // wraps to 0, the next entry to play.
    PlayNextQueuedTrack(&queue);
    EXPECT_STREQ(GetMusicFileName(), "c.wav");
    EXPECT_TRUE(IsMusicPlaying());
    EXPECT_EQ(queue.position, 0u);
    EXPECT_NE(engine->LogText().find("Music track 'broken.flac' cannot be decoded"), std::string::npos);

    // A queue of nothing but bad tracks stops after one round.
    S_MusicQueue bad;
    bad.tracks = {1, 1};
    // Both entries are undecodable; the queue gives up after trying each once instead of looping
    // forever.
    PlayNextQueuedTrack(&bad);
    EXPECT_FALSE(IsMusicPlaying());

    // A track cut short plays what it has and then ends, so its queue goes on.
    S_MusicQueue cut;
    cut.tracks = {3, 0};
    PlayNextQueuedTrack(&cut);
    EXPECT_STREQ(GetMusicFileName(), "cut.flac");
    // The 5 s limit covers the cut track's roughly 0.7 s of sound plus pumping; A following it
    // shows the cut track ended normally.
    ASSERT_TRUE(PumpUntil([] { return std::string(GetMusicFileName()) == "a.wav"; }, 5.0));
}

TEST_F(MusicFixture, EndOfTrackAdvancesAndNextControlPath)
{
    PublishThree();
    MusicInit();
    S_MusicQueue queue;
    queue.tracks = {0, 1, 2};
    PlayNextQueuedTrack(&queue);
    EXPECT_STREQ(GetMusicFileName(), "a.wav");
    // The next-track control: take the callback, stop, call it.
    MusicEndCallback callback = nullptr;
    void* argument = nullptr;
    // The callback must be fetched before MusicStop, because after a stop the getter reports null.
    GetMusicEndCallback(&callback, &argument);
    ASSERT_EQ(callback, PlayNextQueuedTrack);
    EXPECT_EQ(argument, &queue);
    MusicStop();
    callback(argument);
    EXPECT_STREQ(GetMusicFileName(), "b.flac");
    ASSERT_TRUE(PumpUntil([] { return std::string(GetMusicFileName()) == "c.wav"; }));
}

TEST_F(MusicFixture, CustomMusicReplacesTheSceneMusicInListOrder)
{
    PublishThree();
    for (const char* name : {"mine1.wav", "mine2.wav", "mine3.flac"})
        tvtest::WriteWholeFile(tmp / (std::string("custom/") + name), ShortTrack(600, "wav"));
    PublishCustom();
    C_OverlayLayer* layer = AddSelectorLayer(true);
    g_TextManager.Find(HashName("CustomPlaylistAuthor")) = "You";
    MusicInit();

    GameSrand(3);
    S_MusicQueue queue;
    queue.tracks = {0, 1, 2};
    PlayNextQueuedTrack(&queue);
    // A copy, because PlayMusicTrack(-1, nullptr) empties the global list later.
    const std::vector<std::string> list = g_CustomMusicList;
    ASSERT_EQ(list.size(), 3u);
    GameSrand(3);
    // The same draw as PlayNextQueuedTrack takes after reseeding; the track played is the one
    // after the drawn index. For example, a draw of 5 gives index 2, and the track played is (2 +
    // 1) % 3 = 0.
    const size_t first = (static_cast<size_t>(GameRand()) % 3 + 1) % 3;
    EXPECT_EQ(GetMusicFileName(), list[first]);
    // The author caption comes from the "CustomPlaylistAuthor" text, and the large form slides in.
    EXPECT_EQ(C_OverlayLayer::FindElement(layer, "music_selector_a")->caption, "You");
    EXPECT_TRUE(C_OverlayLayer::FindElement(layer, "music_selector")->slideInward);
    EXPECT_FALSE(C_OverlayLayer::FindElement(layer, "music_selector_s")->slideInward);

    // While custom music is in charge, the play list stays silent.
    PlayMusicTrack(0, &queue);
    EXPECT_EQ(GetMusicFileName(), list[first]);
    // The custom list then plays in list order, wrapping, regardless of the queue.
    for (size_t i = 1; i <= 3; ++i) {
        const std::string expected = list[(first + i) % 3];
        ASSERT_TRUE(PumpUntil([&] { return expected == GetMusicFileName(); })) << expected;
    }
    // Stopping forgets the list; it is read again next time.
    PlayMusicTrack(-1, nullptr);
    EXPECT_TRUE(g_CustomMusicList.empty());
    EXPECT_FALSE(IsMusicPlaying());
}

TEST_F(MusicFixture, SelectorShowsAuthorAndTitleForSixSeconds)
{
    PublishThree();
    C_OverlayLayer* layer = AddSelectorLayer(true);
    // Captions are looked up as the track ID followed by "Author" or "Title"; TrackB has only a
    // title.
    g_TextManager.Find(HashName("TrackAAuthor")) = "Author A";
    g_TextManager.Find(HashName("TrackATitle")) = "Title A";
    g_TextManager.Find(HashName("TrackBTitle")) = "Title B";
    MusicInit();
    // The upper-case name still finds the element, so element lookup ignores case.
    S_LayerElement* large = C_OverlayLayer::FindElement(layer, "MUSIC_SELECTOR");
    S_LayerElement* small = C_OverlayLayer::FindElement(layer, "music_selector_s");

    S_MusicQueue queue;
    queue.tracks = {0, 1};
    PlayMusicTrack(0, &queue);
    EXPECT_EQ(C_OverlayLayer::FindElement(layer, "music_selector_a")->caption, "Author A");
    EXPECT_EQ(C_OverlayLayer::FindElement(layer, "music_selector_t")->caption, "Title A");
    EXPECT_FLOAT_EQ(GetMusicSelectorTimer(), 6.0f);
    EXPECT_TRUE(large->slideInward);
    // The selector stays up for 6 s, and the large element starts with a slide value of 2.
    EXPECT_FLOAT_EQ(large->slideValue, 2.0f);
    EXPECT_FALSE(small->slideInward);

    UpdateMusicSelector(5.9f);
    EXPECT_TRUE(large->slideInward);
    // Asking again for the track already playing shows nothing anew.
    PlayMusicTrack(0, &queue);
    // The timer was not reset, since 6 - 5.9 = 0.1 remains.
    EXPECT_NEAR(GetMusicSelectorTimer(), 0.1f, 1e-5);
    // Running 0.2 s past the remaining 0.1 s stops the timer at 0, and the element slides out with
    // its value at 0.
    UpdateMusicSelector(0.2f);
    EXPECT_EQ(GetMusicSelectorTimer(), 0.0f);
    EXPECT_FALSE(large->slideInward);
    EXPECT_FLOAT_EQ(large->slideValue, 0.0f);

    // The small form.
    queue.smallSelector = 1;
    PlayMusicTrack(1, &queue);
    EXPECT_EQ(C_OverlayLayer::FindElement(layer, "music_selector_t_s")->caption, "Title B");
    EXPECT_TRUE(small->slideInward);
    EXPECT_FALSE(large->slideInward);

    // Mode 0 slides both out.
    ShowMusicSelector(0, nullptr);
    EXPECT_FALSE(small->slideInward);
    EXPECT_FALSE(large->slideInward);
}

TEST_F(MusicFixture, SmallFormWithoutItsElementAndNoLayerAtAll)
{
    PublishThree();
    MusicInit();
    S_MusicQueue queue;
    queue.tracks = {0};
    queue.smallSelector = 1;
    // With no layer at all, the selector is skipped and its timer stays at 0.
    PlayMusicTrack(0, &queue);  // no layer: logged once, the music plays on
    EXPECT_TRUE(IsMusicPlaying());
    EXPECT_EQ(GetMusicSelectorTimer(), 0.0f);
    const std::string log = engine->LogText();
    EXPECT_NE(log.find("Music selector: no layer 'special_layer'"), std::string::npos);

    // The layer lacks the "_s" elements.
    C_OverlayLayer* layer = AddSelectorLayer(false);
    // Mode 2 with a missing element shows nothing, not even the large element.
    ShowMusicSelector(2, "TrackA");
    EXPECT_EQ(GetMusicSelectorTimer(), 0.0f);
    EXPECT_FALSE(C_OverlayLayer::FindElement(layer, "music_selector")->slideInward);
}

TEST_F(MusicFixture, SceneMusicFillsAndEmptiesTheQueues)
{
    PublishThree();
    ASSERT_NE(g_GameWorld.scene, nullptr);
    // The world's scene "dunes" matches the master scene "Dunes", so scene names compare without
    // regard to case.
    g_GameWorld.scene->name = "dunes";
    S_MasterScene scene;
    scene.name = "Dunes";
    scene.freeRideMusic = {"TrackA", "TrackB"};
    scene.garageMusic = {"TrackC"};
    // Names that are not in the play list ("Nothing") are dropped from the queue.
    scene.missionMusic[4] = {"TrackB", "Nothing"};
    GetMasterGame()->scenes.push_back(scene);
    MusicInit();

    StartSceneMusic();
    EXPECT_EQ(g_FreeRideMusicQueue.tracks, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(g_GarageMusicQueue.tracks, std::vector<uint32_t>{2});
    EXPECT_EQ(g_MissionMusicQueues[4].tracks, std::vector<uint32_t>{1});
    EXPECT_TRUE(g_MissionMusicQueues[0].tracks.empty());
    PlayNextQueuedTrack(&g_GarageMusicQueue);
    EXPECT_STREQ(GetMusicFileName(), "c.wav");

    // A second start does not pile the lists up.
    StartSceneMusic();
    EXPECT_EQ(g_FreeRideMusicQueue.tracks.size(), 2u);
    EXPECT_FALSE(IsMusicPlaying());

    StopSceneMusic();
    // Stopping empties every scene queue and returns each position to 0.
    for (const S_MusicQueue* queue : {&g_FreeRideMusicQueue, &g_GarageMusicQueue, &g_MissionMusicQueues[4]}) {
        EXPECT_TRUE(queue->tracks.empty());
        EXPECT_EQ(queue->position, 0u);
    }
    EXPECT_FALSE(IsMusicPlaying());
}

TEST_F(MusicFixture, MenuQueueIgnoresCustomMusicAndFillsOnce)
{
    PublishThree();
    tvtest::WriteWholeFile(tmp / "custom/mine.wav", ShortTrack(600));
    PublishCustom();
    GetMasterGame()->music = {"TrackC"};
    C_OverlayLayer* layer = AddSelectorLayer(true);
    MusicInit();

    // The menu queue is filled from the master game's music list and uses the small selector; its
    // first track plays directly, without custom music taking over.
    ResumeMusicQueue();
    EXPECT_STREQ(GetMusicFileName(), "c.wav");
    EXPECT_EQ(g_MenuMusicQueue.tracks, std::vector<uint32_t>{2});
    EXPECT_EQ(g_MenuMusicQueue.smallSelector, 1);
    EXPECT_TRUE(C_OverlayLayer::FindElement(layer, "music_selector_s")->slideInward);

    // The queue is already filled, so the new list is ignored on resume.
    GetMasterGame()->music = {"TrackA", "TrackB"};
    MusicStop();
    ResumeMusicQueue();
    EXPECT_EQ(g_MenuMusicQueue.tracks, std::vector<uint32_t>{2});
    EXPECT_STREQ(GetMusicFileName(), "c.wav");
    // Once that track ends, its queue plays on through PlayMusicTrack, where
    // the player's own music takes over.
    ASSERT_TRUE(PumpUntil([] { return std::string(GetMusicFileName()) == "mine.wav"; }));
}

TEST_F(MusicFixture, ShutdownTwiceAndReinit)
{
    AddTrack("good.wav", LongTrack());
    Publish("<table/>");
    // A second init and a second shutdown must both be harmless.
    MusicInit();
    MusicInit();
    EXPECT_EQ(MusicPlay("good.wav", nullptr, nullptr), MUSIC_STARTED);
    MusicShutdown();
    MusicShutdown();
    EXPECT_FALSE(IsMusicOpen());
    EXPECT_FALSE(IsMusicPlaying());
}

} // namespace

namespace {

Ogre::DataStreamPtr MemoryStream(const std::string& bytes)
{
    // Ogre's MemoryDataStream is given freeOnClose false and readOnly true, so it reads the
    // string's bytes in place; the string must outlive the stream.
    return Ogre::DataStreamPtr(
        new Ogre::MemoryDataStream(const_cast<char*>(bytes.data()), bytes.size(), false, true));
}

TEST(MusicDecoder, EveryFormatDecodesFromAnEngineStream)
{
    struct Case {
        const char* format;
        int rate;
        int channels;
        int outChannels;
    } cases[] = {
        {"wav", 11025, 1, 1}, {"wav", 8000, 4, 2},  {"flac", 22050, 2, 2},
        {"ogg", 16000, 1, 1}, {"opus", 48000, 2, 2}, {"mp3", 22050, 1, 1},
    };
    // Room for the largest chunk at two channels, the most any case here decodes to.
    std::vector<int16_t> chunk(C_MusicDecoder::kMaxChunkFrames * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + std::to_string(c.channels));
        const std::string bytes = tooling::SynthesiseToneTrack(c.format, c.rate, c.channels, 0.5f, {440.0f});
        ASSERT_FALSE(bytes.empty());
        C_MusicDecoder decoder;
        ASSERT_TRUE(decoder.Open(MemoryStream(bytes))) << decoder.error();
        EXPECT_EQ(decoder.channels(), c.outChannels);
        EXPECT_EQ(decoder.sampleRate(), c.rate);
        size_t frames = 0;
        int peak = 0;
        // Read returns the number of frames decoded and 0 at the end; each frame holds channels()
        // samples.
        while (size_t got = decoder.Read(chunk.data(), C_MusicDecoder::kMaxChunkFrames)) {
            for (size_t i = 0; i < got * static_cast<size_t>(decoder.channels()); ++i)
                peak = std::max(peak, std::abs(static_cast<int>(chunk[i])));
            frames += got;
        }
        EXPECT_FALSE(decoder.failed());
        // Lossy encoders pad or trim a little; the tone is there and about half a second long.
        EXPECT_NEAR(static_cast<double>(frames) / c.rate, 0.5, 0.1);
        // A peak above 3000 shows a real tone was decoded, not silence.
        EXPECT_GT(peak, 3000);
    }
}

TEST(MusicDecoder, RefusesWhatIsNoTrack)
{
    const std::string wav = tooling::SynthesiseToneTrack("wav", 8000, 1, 0.1f, {440.0f});
    // Empty input, plain text, a WAV cut to 20 bytes and 64 zero bytes must all be refused with an
    // error text.
    for (const std::string& bytes : {std::string(), std::string("hello"), wav.substr(0, 20), std::string(64, '\0')}) {
        C_MusicDecoder decoder;
        EXPECT_FALSE(decoder.Open(MemoryStream(bytes)));
        EXPECT_FALSE(decoder.error().empty());
        int16_t out[4];
        // After a failed Open, Read yields no frames.
        EXPECT_EQ(decoder.Read(out, 2), 0u);
    }
    C_MusicDecoder decoder;
    // A null stream pointer is refused as well.
    EXPECT_FALSE(decoder.Open(Ogre::DataStreamPtr()));
}

} // namespace

namespace {

// The sample media's play list and tracks, read the way the game reads them.
TEST_F(MusicFixture, SampleMediaPlaysItsTracks)
{
    const std::string media = tmp / "media";
    std::vector<std::string> errors;
    ASSERT_TRUE(tooling::GenerateSampleMedia(media, &errors)) << (errors.empty() ? "" : errors[0]);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // The generated media holds its play list and its tracks in packages, read through the "Krv"
    // archive type as the game reads them.
    groups.addResourceLocation(media + "/table.dtf", "Krv", "table");
    groups.addResourceLocation(media + "/sound.dtf", "Krv", "sound");
    LoadMusicList();
    ASSERT_EQ(GetMusicTrackCount(), 2);
    MusicInit();
    for (int i = 0; i < GetMusicTrackCount(); ++i) {
        SCOPED_TRACE(GetMusicTrack(i)->file);
        EXPECT_EQ(MusicPlay(GetMusicTrack(i)->file.c_str(), RecordEnd, nullptr), MUSIC_STARTED);
        // Each sample track must still be playing after 0.3 s, with no end callback fired.
        PumpUntil([] { return false; }, 0.3);
        EXPECT_TRUE(IsMusicPlaying());
        EXPECT_TRUE(g_endCalls.empty());
    }
}

} // namespace
