// Sound sources, samples and the sound table over OpenAL's null output
// (ALSOFT_DRIVERS=null): a real device and real sources, nothing audible.
#include "core/Package.h"
#include "core/Random.h"
#include "core/audio/Sound.h"
#include "core/audio/WaveReader.h"
#include "game/GameWorld.h"
#include "game/Profiles.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "support/HeadlessEngine.h"
#include "tools/lib/PackageWriter.h"
#include "tools/lib/SoundMedia.h"

#include <AL/al.h>
#include <Ogre.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

using namespace sys::audio;

namespace {

// ---- WAVE reading (no device needed) --------------------------------------------------------

void Put32(std::string& s, size_t at, uint32_t v)
{
    // Writes v as four little-endian bytes over s[at] to s[at + 3]. Only existing bytes are
    // replaced, so the string must already be that long.
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(std::string& s, size_t at, uint16_t v)
{
    // The 16-bit counterpart of Put32, low byte first.
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// 0.1 s of 8 kHz mono 8-bit: 800 data bytes at offset 44.
std::string Tone()
{
    return tooling::BuildToneWave(440.0f, 0.1f);
}

// One ParseWave case: whether the bytes are expected to be accepted and, for accepted cases only,
// the channel count, bits per sample and data length expected back.
struct WaveCase {
    const char* name;
    std::string bytes;
    bool accepted;
    uint32_t channels;
    uint32_t bits;
    size_t dataSize;
};

// The offsets poked below are those of the canonical 44-byte WAVE header: 4 RIFF size, 16 format
// chunk size, 20 format tag, 22 channels, 24 sample rate, 34 bits per sample, 36 data chunk header
// and 40 data size.
std::vector<WaveCase> WaveCases()
{
    std::vector<WaveCase> cases;
    cases.push_back({"mono 8-bit", Tone(), true, 1, 8, 800});
    // Data sizes are rate x seconds x channels x bytes per sample. So 8000 x 0.1 x 1 x 2 = 1600,
    // stereo gives 3200, and two milliseconds of 8-bit mono give 16.
    cases.push_back({"mono 16-bit", tooling::BuildToneWave(440.0f, 0.1f, 8000, 1, 16), true, 1, 16, 1600});
    cases.push_back({"stereo 16-bit", tooling::BuildToneWave(440.0f, 0.1f, 8000, 2, 16), true, 2, 16, 3200});
    cases.push_back({"two milliseconds", tooling::BuildToneWave(440.0f, 0.002f), true, 1, 8, 16});
    {
        // A chunk of odd size before the data: the walk skips its pad byte.
        std::string w = Tone();
        // The inserted chunk is 12 bytes: a tag, a size of 3, three bytes and one pad byte. It
        // goes at 36, just before the data chunk, and the RIFF size is rewritten to cover it.
        std::string list = "LIST";
        list += std::string("\x03\0\0\0abc\0", 8);
        w.insert(36, list);
        Put32(w, 4, static_cast<uint32_t>(w.size() - 8));
        cases.push_back({"odd chunk before data", w, true, 1, 8, 800});
    }
    {
        // The file was cut short: what is there plays.
        std::string w = Tone();
        // The data header still claims 800 bytes but only 301 follow it; the reader is expected to
        // report the 301 present.
        w.resize(44 + 301);
        cases.push_back({"cut short", w, true, 1, 8, 301});
    }
    {
        // A cut 16-bit file keeps whole samples only.
        std::string w = tooling::BuildToneWave(440.0f, 0.1f, 8000, 1, 16);
        // 301 bytes of 2-byte samples round down to 300.
        w.resize(44 + 301);
        cases.push_back({"cut short 16-bit", w, true, 1, 16, 300});
    }
    {
        // Less than one stereo 16-bit frame, at a rate low enough to last
        // milliseconds: nothing whole to play.
        std::string w = tooling::BuildWave(2, 58, 16, std::string(2, '\x10'));
        cases.push_back({"cut inside the first frame", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        // Still accepted with all 800 bytes, so the walk ends at the end of the buffer rather than
        // where the RIFF size points.
        Put32(w, 4, 0xFFFFFFF0u); // a RIFF size past the end of the file
        cases.push_back({"RIFF size too large", w, true, 1, 8, 800});
    }
    {
        std::string w = Tone();
        // A wrong RIFF tag alone is tolerated while the WAVE tag at offset 8 is intact.
        w.replace(0, 4, "RIFX");
        cases.push_back({"only the WAVE mark", w, true, 1, 8, 800});
    }
    {
        std::string w = Tone();
        w.replace(0, 4, "RIFX");
        w.replace(8, 4, "WAVX");
        cases.push_back({"neither mark", w, false, 0, 0, 0});
    }
    cases.push_back({"empty", "", false, 0, 0, 0});
    // 12 bytes end after the WAVE tag and 36 after the format chunk, so neither has a data chunk.
    cases.push_back({"header only", Tone().substr(0, 12), false, 0, 0, 0});
    cases.push_back({"no data chunk", Tone().substr(0, 36), false, 0, 0, 0});
    {
        std::string w = Tone();
        Put32(w, 40, 0);
        cases.push_back({"empty data chunk", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        // 8 + 20 = 28 falls inside the format chunk, short of the data chunk header at 36.
        Put32(w, 4, 20); // the RIFF size ends the walk before the data chunk
        cases.push_back({"RIFF size too small", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        Put32(w, 24, 0);
        cases.push_back({"rate 0", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        Put16(w, 22, 0);
        cases.push_back({"no channels", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        Put16(w, 34, 0);
        cases.push_back({"0 bits", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        Put16(w, 34, 4); // 4-bit samples would divide by zero bytes per sample
        cases.push_back({"4 bits", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        Put16(w, 34, 24);
        // Of 0, 4, 8, 16 and 24 bits per sample, only 8 and 16 are accepted in these cases.
        cases.push_back({"24 bits", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        // Six channels are refused, while one and two pass.
        Put16(w, 22, 6);
        cases.push_back({"six channels", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        Put16(w, 20, 2); // ADPCM
        cases.push_back({"compressed", w, false, 0, 0, 0});
    }
    {
        std::string w = Tone();
        // A size of 8 covers only the tag, channel count and rate, not the byte rate, block align
        // and bits of a 16-byte PCM format chunk.
        Put32(w, 16, 8); // a format chunk too short for its fields
        cases.push_back({"short format chunk", w, false, 0, 0, 0});
    }
    // 0.0005 s at 8000 Hz is 4 bytes, half a millisecond, and is refused, while the 16-byte
    // two-millisecond case passes.
    cases.push_back({"under a millisecond", tooling::BuildToneWave(440.0f, 0.0005f), false, 0, 0, 0});
    return cases;
}

TEST(WaveReader, CasesTable)
{
    for (const WaveCase& c : WaveCases()) {
        SCOPED_TRACE(c.name);
        S_WaveInfo info;
        const bool accepted =
            ParseWave(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), info, c.name);
        EXPECT_EQ(accepted, c.accepted);
        // Fields are compared only when both sides accept, so a wrong verdict shows once, without
        // a cascade of field failures.
        if (!accepted || !c.accepted)
            continue;
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitsPerSample, c.bits);
        // Every accepted case was built at 8000 Hz.
        EXPECT_EQ(info.sampleRate, 8000u);
        EXPECT_EQ(info.dataSize, c.dataSize);
        // The reported data must lie inside the given buffer, which is how the cut and oversized
        // cases are checked.
        EXPECT_LE(info.dataOffset + info.dataSize, c.bytes.size());
    }
}

// ---- The module over the null output ---------------------------------------------------------

const char* const kTestTable = R"(<table>
  <category id="2000">
    <sound id="0" filename="ui_click" loop="0" positional="0"/>
  </category>
  <category id="1">
    <sound id="0" filename="amb_hum_a"/>
    <sound id="0" filename="amb_hum_b"/>
    <sound id="0" filename="amb_hum_c"/>
    <sound ID="5" FileName="ui_popup" ref="3" max="30" rolloff="2" loop="0" positional="1"/>
    <sound id="6"/>
    <sound filename="ui_popup"/>
  </category>
  <category>
    <sound id="9" filename="ui_popup"/>
  </category>
</table>
)";

class SoundTest : public ::testing::Test {
protected:
    // Archives are registered before the "Krv" locations are added, and both packages are written
    // before they are mounted. Init comes before LoadSoundTable, which reads sound_table.xml2 from
    // the table group.
    void SetUp() override
    {
        RegisterPackageArchives();
        Ogre::MaterialManager::getSingleton().initialise(); // the listener camera needs it
        std::vector<tooling::PackageFile> samples;
        for (tooling::SampleSound& sound : tooling::SampleSounds())
            samples.push_back({sound.name + ".wav", sound.bytes});
        // Eight bytes, too short for a WAVE header; MissingSampleIsLookedUpOnce uses this to see a
        // failed load logged and cached.
        samples.push_back({"broken.wav", "RIFF...."});
        tvtest::WriteWholeFile(tmp / "sound.dtf", tooling::BuildPackage(samples));
        tvtest::WriteWholeFile(tmp / "table.dtf", tooling::BuildPackage({{"sound_table.xml2", kTestTable}}));
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(tmp / "sound.dtf", "Krv", "sound");
        groups.addResourceLocation(tmp / "table.dtf", "Krv", "table");

        // The profile list is global, so it is cleared and one selected profile is made to hold
        // the volume options.
        g_ProfilesManager.DeleteAllProfiles();
        profile = g_ProfilesManager.AddProfile(std::make_unique<S_Profile>("player"));
        g_ProfilesManager.SelectProfile("player");
        // Volumes are percentages: 100 main x 50 effects gives the 0.5 effects volume that
        // LevelFadesTowardItsTarget checks.
        SetVolumes(100.0f, 50.0f, 40.0f);

        // The level target is global and tests change it, so SetUp and TearDown both put it back
        // to 1.
        SetSoundLevelTarget(1.0f);
        C_Sound::Init();
        C_Sound::LoadSoundTable();
    }

    void TearDown() override
    {
        if (camera) {
            // The scene drops its pointer before the camera is released, so it is not left
            // pointing at a freed camera.
            g_GameWorld.scene->camera = nullptr;
            camera->Release();
        }
        // Every sound the test created or kept is released before Shutdown closes the device.
        for (C_Sound* sound : sounds)
            sound->Release();
        C_Sound::Shutdown();
        SetSoundLevelTarget(1.0f);
        g_ProfilesManager.DeleteAllProfiles();
        // The engine goes before the archive type it holds archives of is unregistered.
        engine.reset();
        UnregisterPackageArchives();
    }

    void SetVolumes(float main, float sound, float music)
    {
        // The options live in the selected profile under hashed names, as percentages.
        profile->FindOption(OPTIONS_SOUNDS, S_HashedName("OptionsSoundsMainVolume"))->value = main;
        profile->FindOption(OPTIONS_SOUNDS, S_HashedName("OptionsSoundsSoundVolume"))->value = sound;
        profile->FindOption(OPTIONS_SOUNDS, S_HashedName("OptionsSoundsMusicVolume"))->value = music;
    }

    // A listener camera at a game position.
    void PlaceListener(float x, float y, float z)
    {
        // The camera is made once and installed as the scene camera, which UpdateSounds follows as
        // the listener; later calls only move it.
        if (!camera) {
            camera = new C_Camera("listener");
            g_GameWorld.scene->camera = camera;
        }
        camera->SetPosition(S_Vector3{x, y, z});
    }

    // Sounds made here are kept in sounds for TearDown to release. SetSample's result is not
    // checked, so a missing sample still yields a sound.
    C_Sound* NewSound(const char* sample, float x = 0.0f, float y = 0.0f, float z = 0.0f)
    {
        auto* sound = new C_Sound();
        sound->SetSample(sample);
        sound->SetPosition(S_Vector3{x, y, z});
        sounds.push_back(sound);
        return sound;
    }

    // The sound leaves the list before it is released, so TearDown does not release it twice; it
    // must be in the list.
    void Forget(C_Sound* sound)
    {
        sounds.erase(std::find(sounds.begin(), sounds.end(), sound));
        sound->Release();
    }

    tvtest::TempFolder tmp;
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
    // Owned by g_ProfilesManager, which deletes it when TearDown clears all profiles.
    S_Profile* profile = nullptr;
    // Null until PlaceListener; released in TearDown.
    C_Camera* camera = nullptr;
    std::vector<C_Sound*> sounds;
};

TEST_F(SoundTest, DeviceOpensOnTheNullOutput)
{
    // Init in SetUp is expected to open the null output at full level, log C_Sound::Init and set
    // OpenAL's linear clamped distance model.
    const S_SoundStats stats = GetSoundStats();
    EXPECT_TRUE(stats.deviceOpen);
    EXPECT_FLOAT_EQ(stats.level, 1.0f);
    EXPECT_NE(engine->LogText().find("C_Sound::Init"), std::string::npos);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
}

TEST_F(SoundTest, TableEntriesAndDefaults)
{
    EXPECT_NE(engine->LogText().find("C_Sound::LoadSoundTable()"), std::string::npos);
    // (2000,0), (1,0), (1,5); rows without id or filename, and the category
    // without id, are skipped.
    EXPECT_EQ(GetSoundTableSize(), 3u);
    // The three hum rows share category 1 and id 0, so they collect as variants of one entry, in
    // file order. Each takes the defaults for the attributes it omits: reference 1, max 10,
    // rolloff 0.5, looping and positional.
    const std::vector<S_SoundVariant>* hum = FindSoundTableEntry(1, 0);
    ASSERT_NE(hum, nullptr);
    ASSERT_EQ(hum->size(), 3u);
    EXPECT_EQ((*hum)[0].fileName, "amb_hum_a");
    EXPECT_EQ((*hum)[2].fileName, "amb_hum_c");
    EXPECT_FLOAT_EQ((*hum)[0].referenceDistance, 1.0f);
    EXPECT_FLOAT_EQ((*hum)[0].maxDistance, 10.0f);
    EXPECT_FLOAT_EQ((*hum)[0].rolloff, 0.5f);
    EXPECT_EQ((*hum)[0].loop, 1);
    EXPECT_EQ((*hum)[0].positional, 1);
    const std::vector<S_SoundVariant>* popup = FindSoundTableEntry(1, 5); // names in any letter case
    ASSERT_NE(popup, nullptr);
    // The popup row's own attributes replace those defaults.
    EXPECT_FLOAT_EQ((*popup)[0].referenceDistance, 3.0f);
    EXPECT_FLOAT_EQ((*popup)[0].maxDistance, 30.0f);
    EXPECT_FLOAT_EQ((*popup)[0].rolloff, 2.0f);
    EXPECT_EQ((*popup)[0].loop, 0);
    EXPECT_EQ(FindSoundTableEntry(1, 6), nullptr);
    EXPECT_EQ(FindSoundTableEntry(3, 0), nullptr);

    // A missing table leaves it empty.
    LoadSoundTableFrom("nowhere");
    // The table stays empty for the rest of this test; the next SetUp loads it again.
    EXPECT_EQ(GetSoundTableSize(), 0u);
}

TEST_F(SoundTest, SampleTableOfTheMediaCoversEveryInterfaceSound)
{
    // The media's own table is mounted in a separate group and replaces the fixture table.
    tvtest::WriteWholeFile(tmp / "media_table.dtf",
                           tooling::BuildPackage({{"sound_table.xml2", tooling::SampleSoundTable()}}));
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "media_table.dtf", "Krv", "mediatable");
    LoadSoundTableFrom("mediatable");
    for (int id = 0; id < INTERFACE_SOUND_COUNT; ++id) {
        SCOPED_TRACE(kInterfaceSoundNames[id]);
        // Each sound returned here is not in the fixture's list, so it is released in the loop.
        // SetSample on its own sample name checks that the sample package holds that file.
        C_Sound* sound = PlayTableSound(kInterfaceSoundCategory, id);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsRelative());
        EXPECT_FALSE(sound->IsLooping());
        EXPECT_NE(sound->GetSampleName(), "");
        EXPECT_TRUE(sound->SetSample(sound->GetSampleName().c_str())) << "sample of the media missing";
        sound->Release();
    }
    // An id one past the last interface sound has no entry.
    EXPECT_EQ(PlayTableSound(kInterfaceSoundCategory, INTERFACE_SOUND_COUNT), nullptr);
}

TEST_F(SoundTest, ThreeVariantsPlayAboutAThirdEach)
{
    // A fixed seed makes the draws repeat. Each of the three variants is expected within draws / 3
    // = 1000 plus or minus draws / 20 = 150.
    GameSrand(12345);
    std::map<std::string, int> counts;
    const int draws = 3000;
    for (int i = 0; i < draws; ++i) {
        C_Sound* sound = PlayTableSound(1, 0);
        ASSERT_NE(sound, nullptr);
        ++counts[sound->GetSampleName()];
        sound->Release();
    }
    // All three file names must have been drawn.
    ASSERT_EQ(counts.size(), 3u);
    for (const auto& [name, count] : counts) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(count, draws / 3, draws / 20);
    }
}

TEST_F(SoundTest, TableSoundsPositionalOrRelative)
{
    // Category 1 has no row with id 1, and category 77 does not exist.
    EXPECT_EQ(PlayTableSound(1, 1), nullptr);
    EXPECT_EQ(PlayTableSound(77, 0), nullptr);

    GameSrand(1);
    C_Sound* hum = PlayTableSound(1, 0);
    ASSERT_NE(hum, nullptr);
    sounds.push_back(hum);
    // A table sound is set up but not started; its parameters wait on dirty bits until it has a
    // source.
    EXPECT_FALSE(hum->IsPlaying());
    EXPECT_FALSE(hum->IsRelative());
    EXPECT_TRUE(hum->IsLooping());
    EXPECT_FLOAT_EQ(hum->GetReferenceDistance(), 1.0f);
    EXPECT_FLOAT_EQ(hum->GetMaxDistance(), 10.0f);
    EXPECT_FLOAT_EQ(hum->GetRolloff(), 0.5f);
    EXPECT_TRUE(hum->GetDirtyBits() & SOUND_DIRTY_DISTANCE);

    C_Sound* click = PlayTableSound(kInterfaceSoundCategory, SOUND_CLICK);
    ASSERT_NE(click, nullptr);
    sounds.push_back(click);
    EXPECT_TRUE(click->IsRelative());
    EXPECT_FALSE(click->IsLooping());
    EXPECT_TRUE(click->GetDirtyBits() & SOUND_DIRTY_RELATIVE);

    // Once served, the source carries the parameters.
    hum->Play();
    click->Play();
    // One update hands out sources and pushes the waiting parameters, after which every dirty bit
    // is clear.
    UpdateSounds(0.02f);
    ASSERT_NE(hum->GetSource(), 0u);
    ASSERT_NE(click->GetSource(), 0u);
    ALint value = -1;
    alGetSourcei(click->GetSource(), AL_SOURCE_RELATIVE, &value);
    EXPECT_EQ(value, AL_TRUE);
    alGetSourcei(click->GetSource(), AL_LOOPING, &value);
    EXPECT_EQ(value, AL_FALSE);
    alGetSourcei(hum->GetSource(), AL_LOOPING, &value);
    EXPECT_EQ(value, AL_TRUE);
    ALfloat f = 0.0f;
    alGetSourcef(hum->GetSource(), AL_ROLLOFF_FACTOR, &f);
    EXPECT_FLOAT_EQ(f, 0.5f);
    alGetSourcef(hum->GetSource(), AL_MAX_DISTANCE, &f);
    EXPECT_FLOAT_EQ(f, 10.0f);
    EXPECT_EQ(hum->GetDirtyBits(), 0u);
}

TEST_F(SoundTest, MissingSampleIsLookedUpOnce)
{
    // NewSound already made the first lookup of this name; further requests for it are answered
    // without a new lookup.
    C_Sound* sound = NewSound("no_such_sample");
    const size_t lookups = GetSoundStats().sampleLookups;
    EXPECT_FALSE(sound->SetSample("no_such_sample"));
    EXPECT_FALSE(sound->SetSample("no_such_sample"));
    EXPECT_EQ(GetSoundStats().sampleLookups, lookups);
    // A sample that exists but fails to parse costs one lookup, logs its name, and is then
    // remembered as failed.
    EXPECT_FALSE(sound->SetSample("broken"));
    EXPECT_FALSE(sound->SetSample("broken"));
    EXPECT_EQ(GetSoundStats().sampleLookups, lookups + 1);
    EXPECT_NE(engine->LogText().find("sample broken"), std::string::npos);

    // A sound without a buffer still plays, silently, and stays harmless.
    sound->SetSample("no_such_sample");
    sound->Play();
    for (int i = 0; i < 3; ++i)
        UpdateSounds(0.02f);
    EXPECT_TRUE(sound->IsPlaying());

    // Loading a real sample stops the sound but keeps its looping flag, at the cost of one more
    // lookup; asking for the same name again uses the cache.
    EXPECT_TRUE(sound->SetSample("ui_click"));
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(sound->IsLooping());
    EXPECT_EQ(GetSoundStats().sampleLookups, lookups + 2);
    EXPECT_TRUE(sound->SetSample("ui_click"));
    EXPECT_EQ(GetSoundStats().sampleLookups, lookups + 2);
}

TEST_F(SoundTest, StereoSampleIsNeverPositionalAndSortsFirst)
{
    // Positional hums at x = 1 to kMaxSoundSources take every source; each is nearer than the
    // stereo sound placed at 50.
    PlaceListener(0, 0, 0);
    for (int i = 0; i < kMaxSoundSources; ++i)
        NewSound("amb_hum_a", 1.0f + i, 0, 0)->Play();
    C_Sound* stereo = NewSound("ui_fanfare", 50.0f, 0, 0);
    EXPECT_TRUE(stereo->IsStereo());
    stereo->SetLoop(true);
    const size_t positional = GetSoundStats().positional;
    stereo->Play();
    // Playing a stereo sample does not add to the positional count.
    EXPECT_EQ(GetSoundStats().positional, positional);
    UpdateSounds(0.02f);
    ASSERT_FALSE(GetActiveSounds().empty());
    // Though farthest away, the stereo sound comes first in the active order and takes a source
    // from the farthest hum.
    EXPECT_EQ(GetActiveSounds().front(), static_cast<C_SoundBase*>(stereo));
    EXPECT_NE(stereo->GetSource(), 0u);
    EXPECT_EQ(GetSoundStats().sourcesInUse, static_cast<size_t>(kMaxSoundSources));
    // The farthest positional sound gave its source up.
    EXPECT_EQ(sounds[kMaxSoundSources - 1]->GetSource(), 0u);
}

TEST_F(SoundTest, SeventeenSoundsTheFarthestIsSilent)
{
    PlaceListener(0, 0, 0);
    // One more sound than there are sources, at x = 1, 2 and so on, so the last is farthest from
    // the listener at 0.
    for (int i = 0; i < kMaxSoundSources + 1; ++i)
        NewSound("amb_hum_a", 1.0f + i, 0, 0)->Play();
    UpdateSounds(0.02f);
    EXPECT_EQ(GetSoundStats().sourcesInUse, static_cast<size_t>(kMaxSoundSources));
    for (int i = 0; i < kMaxSoundSources; ++i)
        EXPECT_NE(sounds[i]->GetSource(), 0u) << i;
    EXPECT_EQ(sounds[kMaxSoundSources]->GetSource(), 0u);

    // The listener moves past the far end: the first sound is now the farthest.
    PlaceListener(30.0f, 0, 0);
    float waited = 0.0f;
    // The loop allows up to 1 s of 0.05 s updates and checks the source limit on each one. The
    // handover is expected within 0.3 s, at most six updates.
    while (sounds[0]->GetSource() != 0 && waited < 1.0f) {
        UpdateSounds(0.05f);
        waited += 0.05f;
        EXPECT_LE(GetSoundStats().sourcesInUse, static_cast<size_t>(kMaxSoundSources));
    }
    EXPECT_LE(waited, 0.3f);
    EXPECT_EQ(sounds[0]->GetSource(), 0u);
    EXPECT_NE(sounds[kMaxSoundSources]->GetSource(), 0u);
    EXPECT_TRUE(sounds[0]->IsPlaying()); // silent, still wanting a source
    // From x = 30 the first sound, at 1, is 29 away, more than the last one, so its distance key
    // is larger.
    EXPECT_GT(sounds[0]->GetDistanceKey(), sounds[kMaxSoundSources]->GetDistanceKey());
}

TEST_F(SoundTest, PositionsGoToTheSourceInEngineAxes)
{
    // Game (1, 2, 3) goes to OpenAL as (1, 3, 2), with game Y and Z swapped.
    C_Sound* sound = NewSound("amb_hum_a", 1.0f, 2.0f, 3.0f);
    sound->Play();
    UpdateSounds(0.02f);
    ASSERT_NE(sound->GetSource(), 0u);
    ALfloat p[3] = {0, 0, 0};
    alGetSource3f(sound->GetSource(), AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 3.0f); // game Z up is the engine's Y
    EXPECT_FLOAT_EQ(p[2], 2.0f);

    // Moving 1 unit along game Y in 0.5 s: velocity 2 along the engine's Z.
    sound->SetPosition(S_Vector3{1.0f, 3.0f, 3.0f});
    // Velocity is the position change over the update's step: 1 / 0.5 = 2.
    UpdateSounds(0.5f);
    ALfloat v[3] = {0, 0, 0};
    alGetSource3f(sound->GetSource(), AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 2.0f);

    // A fixed position replaces the frame's.
    sound->SetFixedPosition(S_Vector3{-5.0f, 0.0f, 1.0f});
    // A forced update writes the fixed game position (-5, 0, 1) straight to the source as (-5, 1,
    // 0).
    sound->UpdateSourcePosition(true, 1.0f);
    alGetSource3f(sound->GetSource(), AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_FLOAT_EQ(p[0], -5.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    alGetSource3f(sound->GetSource(), AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[2], 0.0f); // forced: no velocity
}

TEST_F(SoundTest, ListenerFollowsTheSceneCamera)
{
    // The listener takes the scene camera's position in the same swapped axes, (1, 3, 2).
    PlaceListener(1.0f, 2.0f, 3.0f);
    UpdateSounds(0.02f);
    ALfloat p[3] = {0, 0, 0}, v[3] = {9, 9, 9};
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_FLOAT_EQ(p[0], 1.0f); // the engine camera's own (Y-up) position
    EXPECT_FLOAT_EQ(p[1], 3.0f);
    EXPECT_FLOAT_EQ(p[2], 2.0f);
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[0], 0.0f); // the first frame has no previous position

    PlaceListener(3.0f, 2.0f, 3.0f);
    // Moving 2 along X over 0.5 s gives a listener velocity of 4 on X.
    UpdateSounds(0.5f);
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[0], 4.0f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 0.0f);

    ALfloat orientation[6] = {};
    // The first three orientation values are OpenAL's "at" vector, expected to equal the engine
    // camera's world direction.
    alGetListenerfv(AL_ORIENTATION, orientation);
    const Ogre::Vector3 at = camera->GetCamera()->getDerivedDirection();
    EXPECT_FLOAT_EQ(orientation[0], at.x);
    EXPECT_FLOAT_EQ(orientation[1], at.y);
    EXPECT_FLOAT_EQ(orientation[2], at.z);
}

TEST_F(SoundTest, LevelFadesTowardItsTarget)
{
    C_Sound* sound = NewSound("amb_hum_a");
    // Gains multiply: base 0.8 x effects 0.5 x level 1 = 0.4.
    sound->SetBaseGain(0.8f);
    sound->Play();
    UpdateSounds(0.01f);
    S_SoundStats stats = GetSoundStats();
    EXPECT_FLOAT_EQ(stats.effectsVolume, 0.5f); // 100% main x 50% effects
    EXPECT_FLOAT_EQ(stats.musicVolume, 0.4f);   // 100% main x 40% music
    EXPECT_FLOAT_EQ(sound->GetEffectiveGain(), 0.4f);

    // The level moves toward its target at 1 per second. After 8 x 0.05 = 0.4 s it is 1 - 0.4 =
    // 0.6, and the effects volume is 0.5 x 0.6 = 0.3.
    SetSoundLevelTarget(0.15f);
    for (int i = 0; i < 8; ++i)
        UpdateSounds(0.05f);
    EXPECT_NEAR(GetSoundStats().level, 0.6f, 1e-5f);
    EXPECT_NEAR(GetSoundStats().effectsVolume, 0.3f, 1e-5f);
    for (int i = 0; i < 9; ++i)
        UpdateSounds(0.05f);
    stats = GetSoundStats();
    EXPECT_NEAR(stats.level, 0.15f, 1e-5f); // 0.85 of the value gone over 0.85 s
    EXPECT_NEAR(stats.effectsVolume, 0.075f, 1e-5f);
    // 0.8 base x 0.5 effects x 0.15 level = 0.06.
    EXPECT_NEAR(sound->GetEffectiveGain(), 0.06f, 1e-5f);
    UpdateSounds(0.05f);
    EXPECT_FLOAT_EQ(GetSoundStats().level, 0.15f); // never past the target

    SetSoundLevelTarget(1.0f);
    // One 2 s step would pass 1.0, but the level stops at the target.
    UpdateSounds(2.0f);
    EXPECT_FLOAT_EQ(GetSoundStats().level, 1.0f);

    // No profile: every option reads 0.
    g_ProfilesManager.SelectProfile("nobody");
    UpdateSounds(0.01f);
    EXPECT_FLOAT_EQ(GetSoundStats().effectsVolume, 0.0f);
    EXPECT_FLOAT_EQ(GetSoundStats().musicVolume, 0.0f);
}

TEST_F(SoundTest, StartWithPausesPlaysOnceAfterEachPause)
{
    // A fixed seed keeps the random pauses repeatable.
    GameSrand(99);
    C_Sound* sound = NewSound("ui_click"); // 30 ms
    // Start(2, 5) leaves the sound pending, to play once after each random pause of 2 to 5
    // seconds.
    sound->Start(2.0f, 5.0f);
    EXPECT_TRUE(sound->IsPending());
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_FALSE(sound->IsLooping());

    const float dt = 0.05f;
    float clock = 0.0f, lastEnd = 0.0f;
    bool wasPlaying = false;
    std::vector<float> pauses;
    int plays = 0;
    // Simulated time advances in 0.05 s steps until 40 s or four plays. Each pause is measured
    // from the end of the previous play; the first is measured from time 0.
    while (clock < 40.0f && plays < 4) {
        UpdateSounds(dt);
        clock += dt;
        if (sound->IsPlaying() && !wasPlaying) {
            ++plays;
            pauses.push_back(clock - lastEnd);
        }
        if (!sound->IsPlaying() && wasPlaying)
            lastEnd = clock;
        wasPlaying = sound->IsPlaying();
        // The null output plays in real time: give the sample time to end.
        if (wasPlaying)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(plays, 4);
    for (float pause : pauses) {
        // One step of slack below and two above cover starts and ends that are only seen at step
        // edges.
        EXPECT_GE(pause, 2.0f - dt);
        EXPECT_LE(pause, 5.0f + 2 * dt);
    }
    EXPECT_TRUE(sound->IsPending());

    // Start (0, 0) loops at once and ends the pending state.
    sound->Start(0.0f, 0.0f);
    EXPECT_FALSE(sound->IsPending());
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_TRUE(sound->IsLooping());
}

TEST_F(SoundTest, OneShotEndsAndFreesItsSource)
{
    C_Sound* click = NewSound("ui_click");
    // SetLoop(false) makes this a one-shot.
    click->SetLoop(false);
    click->Play();
    UpdateSounds(0.02f);
    ASSERT_NE(click->GetSource(), 0u);
    // Waits at most 200 x 5 ms = 1 s of real time for the 30 ms sample to finish on the null
    // output.
    for (int i = 0; i < 200 && click->IsPlaying(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        UpdateSounds(0.02f);
    }
    EXPECT_FALSE(click->IsPlaying());
    // Once a one-shot ends, its source goes back to the pool and the sound leaves the active list.
    EXPECT_EQ(click->GetSource(), 0u);
    EXPECT_EQ(GetSoundStats().sourcesInUse, 0u);
    EXPECT_EQ(GetSoundStats().active, 0u);
}

TEST_F(SoundTest, ReleasedSoundLeavesEveryList)
{
    C_Sound* a = NewSound("amb_hum_a");
    C_Sound* b = NewSound("amb_hum_b");
    a->Play();
    // a plays and will get a source, while b waits in the pending list.
    b->Start(1.0f, 2.0f);
    UpdateSounds(0.02f);
    ASSERT_NE(a->GetSource(), 0u);
    const uint32_t source = a->GetSource();
    S_SoundStats stats = GetSoundStats();
    EXPECT_EQ(stats.active, 1u);
    EXPECT_EQ(stats.positional, 1u);
    EXPECT_EQ(stats.pending, 1u);
    // Releasing each sound takes it out of the active, positional and pending lists, and a's
    // source goes back to the free pool.
    Forget(a);
    Forget(b);
    stats = GetSoundStats();
    EXPECT_EQ(stats.active, 0u);
    EXPECT_EQ(stats.positional, 0u);
    EXPECT_EQ(stats.pending, 0u);
    EXPECT_EQ(stats.sourcesInUse, 0u);
    EXPECT_EQ(stats.sourcesFree, 1u);

    // The freed source is the next one handed out.
    C_Sound* c = NewSound("amb_hum_c");
    c->Play();
    UpdateSounds(0.02f);
    // The source a gave up is the one c receives.
    EXPECT_EQ(c->GetSource(), source);
}

TEST_F(SoundTest, CopyTakesSampleGainDistancesAndPauses)
{
    C_Sound* source = NewSound("amb_hum_b", 4.0f, 5.0f, 6.0f);
    source->SetBaseGain(0.7f);
    source->SetDistances(2.0f, 20.0f, 1.5f);
    source->SetStartOffset(0.1f);
    // Sets every value CopyFrom is expected to carry over, ending in the pending state.
    source->Start(1.0f, 3.0f);

    auto* copy = static_cast<C_Sound*>(source->Create("copy"));
    sounds.push_back(copy);
    // CopyFrom returns 0 here and copies the pending state too, so the copy waits rather than
    // plays.
    EXPECT_EQ(copy->CopyFrom(source, false, nullptr), 0);
    EXPECT_EQ(copy->GetSampleName(), "amb_hum_b");
    EXPECT_FLOAT_EQ(copy->GetBaseGain(), 0.7f);
    EXPECT_FLOAT_EQ(copy->GetReferenceDistance(), 2.0f);
    EXPECT_FLOAT_EQ(copy->GetMaxDistance(), 20.0f);
    EXPECT_FLOAT_EQ(copy->GetRolloff(), 1.5f);
    EXPECT_FLOAT_EQ(copy->GetStartOffset(), 0.1f);
    EXPECT_FLOAT_EQ(copy->GetMinDelay(), 1.0f);
    EXPECT_FLOAT_EQ(copy->GetMaxDelay(), 3.0f);
    EXPECT_TRUE(copy->IsPending());
    EXPECT_FALSE(copy->IsPlaying());
    EXPECT_EQ(copy->GetType(), FRAME_SOUND);

    // A looping source copies into a playing loop.
    C_Sound* loop = NewSound("amb_hum_c");
    loop->Play();
    auto* loopCopy = static_cast<C_Sound*>(loop->Create("loopcopy"));
    sounds.push_back(loopCopy);
    loopCopy->CopyFrom(loop, false, nullptr);
    EXPECT_TRUE(loopCopy->IsPlaying());
    EXPECT_TRUE(loopCopy->IsLooping());
    EXPECT_FALSE(loopCopy->IsPending());
}

TEST_F(SoundTest, ShutdownFreesEverything)
{
    C_Sound* sound = NewSound("amb_hum_a");
    sound->Play();
    UpdateSounds(0.02f);
    ASSERT_NE(sound->GetSource(), 0u);
    // Shutdown runs while a sound still holds a source. It closes the device, empties the sample
    // cache and both source pools, and takes the source back from the sound.
    C_Sound::Shutdown();
    S_SoundStats stats = GetSoundStats();
    EXPECT_FALSE(stats.deviceOpen);
    EXPECT_EQ(stats.cachedSamples, 0u);
    EXPECT_EQ(stats.sourcesInUse, 0u);
    EXPECT_EQ(stats.sourcesFree, 0u);
    EXPECT_EQ(sound->GetSource(), 0u);
    // Sounds outliving the device stay harmless.
    UpdateSounds(0.02f);
    Forget(sound);
    C_Sound::Init(); // for the fixture's own shutdown
}

// Without any output the game goes on silently. OpenAL picks its outputs
// once per process, so this runs in a fresh child with no usable driver.
TEST(SoundNoDevice, GameGoesOnSilently)
{
    // The threadsafe style runs the child by re-executing the test binary, so the child's OpenAL
    // starts fresh and reads the ALSOFT_DRIVERS value set inside it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code. It exits 0 only if no device opened, the log says
    // so, the sample fails to load, the sound never gets a source and its play offset stays 0
    // after play, pending start and updates. std::_Exit skips the child's static destructors.
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no_such_output", 1);
            tvtest::TempFolder tmp;
            auto engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
            C_Sound::Init();
            const bool open = GetSoundStats().deviceOpen;
            const bool logged = engine->LogText().find("no sound device") != std::string::npos;
            auto* sound = new C_Sound();
            const bool loaded = sound->SetSample("ui_click");
            sound->Play();
            sound->Start(0.5f, 1.0f);
            sound->Play();
            for (int i = 0; i < 40; ++i)
                UpdateSounds(0.05f);
            const float offset = sound->GetPlayOffset();
            const bool sourceless = sound->GetSource() == 0;
            sound->Release();
            C_Sound::Shutdown();
            engine.reset();
            std::_Exit(!open && logged && !loaded && sourceless && offset == 0.0f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
