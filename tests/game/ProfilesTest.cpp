/*
 * Tests for profile files, their hash sidecars, the default option table and the profiles manager.
 * ProfilesFolder points XDG_DATA_HOME at one temporary folder and asks GetProfilesFolder for the
 * folder that every test shares. WriteProfile writes a profile's XML and, unless told not to, an
 * .hsx file holding ComputeProfileHash of that XML. Loading, applying and selecting profiles write
 * the global g_ControlBindings, so the fixture empties the folder and resets the bindings before
 * each test and calls DeleteAllProfiles and resets the bindings after it. Load must refuse a
 * profile with no hash, a stale hash, broken XML or another version.
 */
#include "core/ControlBindings.h"
#include "core/Resources.h"
#include "game/Profiles.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The profiles folder is fixed on first use: one folder for the whole program.
std::string ProfilesFolder()
{
    static tvtest::TempFolder data;
    // Both statics are initialised on the first call only. XDG_DATA_HOME is set before
    // GetProfilesFolder runs, and later calls return the stored string without touching the
    // environment again.
    static const std::string folder = [] {
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        std::string path = GetProfilesFolder(true);
        return path;
    }();
    return folder;
}

void WriteProfile(const std::string& name, const std::string& xml, bool withHash = true)
{
    const std::string path = ProfilesFolder() + "/" + name + ".xml";
    tvtest::WriteWholeFile(path, xml);
    // Any .hsx from an earlier write is removed first, so a profile written with withHash false
    // really has no hash beside it.
    std::filesystem::remove(ProfilesFolder() + "/" + name + ".hsx");
    if (!withHash)
        return;
    // The hash is taken from the file just written, so the sidecar matches its bytes exactly.
    const uint32_t hash = ComputeProfileHash(path);
    std::string bytes(4, '\0');
    // The hash is stored little-endian, byte i holding bits 8i to 8i+7. For example, 0x01020304 is
    // written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
    tvtest::WriteWholeFile(ProfilesFolder() + "/" + name + ".hsx", bytes);
}

class Profiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is shared by every test, so files left by an earlier test are cleared before
        // this one runs.
        for (const auto& entry : std::filesystem::directory_iterator(ProfilesFolder()))
            std::filesystem::remove(entry.path());
        // The bindings are a global that Load, ApplyControlBindings and SelectProfile change, so
        // each test starts from the same table.
        InitControlBindings();
    }
    void TearDown() override
    {
        manager.DeleteAllProfiles();
        InitControlBindings();
    }
    C_ProfilesManager manager;
};

TEST(ProfileHash, RawBytesZeroAsSpaceSignedHighBytes)
{
    tvtest::TempFolder temp;
    // An empty file hashes to the seed 5381, while a file that cannot be read gives 0.
    tvtest::WriteWholeFile(temp / "empty.xml", "");
    EXPECT_EQ(ComputeProfileHash(temp / "empty.xml"), 5381u);
    EXPECT_EQ(ComputeProfileHash(temp / "missing.xml"), 0u);
    // The length is passed explicitly so that the string keeps its NUL. A plain literal would stop
    // at it.
    tvtest::WriteWholeFile(temp / "a.xml", std::string("A\0", 2));
    tvtest::WriteWholeFile(temp / "b.xml", "A ");
    EXPECT_EQ(ComputeProfileHash(temp / "a.xml"), ComputeProfileHash(temp / "b.xml"));
    tvtest::WriteWholeFile(temp / "c.xml", "a\xE9");
    // Bytes above 0x7F are added as signed chars: 'a' gives (5381 × 33 + 97) × 33 = 5863110, and
    // 0xE9 adds 233 − 256 = −23, wrapped in uint32_t, giving 5863087.
    EXPECT_EQ(ComputeProfileHash(temp / "c.xml"), (5381u * 33u + 'a') * 33u + static_cast<uint32_t>(0xE9 - 256));
}

TEST_F(Profiles, DefaultOptionTable)
{
    S_Profile profile("player");
    EXPECT_EQ(profile.options[OPTIONS_GRAPHICS].size(), 13u);
    EXPECT_EQ(profile.options[OPTIONS_SOUNDS].size(), 3u);
    EXPECT_EQ(profile.options[OPTIONS_GAME].size(), 5u);
    EXPECT_EQ(profile.options[OPTIONS_UNUSED].size(), 0u);
    EXPECT_EQ(profile.options[OPTIONS_ADVANCED].size(), 3u);
    EXPECT_FALSE(profile.IsOptionOn(OPTIONS_GRAPHICS, "OptionGraphicsLowTexture"));
    EXPECT_TRUE(profile.IsOptionOn(OPTIONS_GRAPHICS, "OptionGraphicsPostProcess"));
    EXPECT_FLOAT_EQ(profile.GetOptionValue(OPTIONS_SOUNDS, "OptionsSoundsMusicVolume"), 80.0f);
    EXPECT_FLOAT_EQ(profile.GetOptionValue(OPTIONS_ADVANCED, "OptionsAdvancedAnalogDeadZone"), 0.1f);
    EXPECT_FLOAT_EQ(profile.GetOptionValue(OPTIONS_GRAPHICS, "NoSuchOption"), 0.0f);
    // An option is looked up only within the category it is asked for.
    EXPECT_FALSE(profile.IsOptionOn(OPTIONS_SOUNDS, "OptionGraphicsPostProcess")); // another category
    EXPECT_STREQ(profile.GetOptionChoiceText(OPTIONS_GRAPHICS, "OptionGraphicsFullscreen"), "No");
    profile.FindGraphicsOption("OptionGraphicsFullscreen")->value = 1.0f;
    EXPECT_STREQ(profile.GetOptionChoiceText(OPTIONS_GRAPHICS, "OptionGraphicsFullscreen"), "Yes");
    profile.FindGraphicsOption("OptionGraphicsFullscreen")->value = 2.0f;
    // A value past the option's choices has no text.
    EXPECT_EQ(profile.GetOptionChoiceText(OPTIONS_GRAPHICS, "OptionGraphicsFullscreen"), nullptr);
    profile.FindGraphicsOption("OptionGraphicsGrass")->value = -0.5f; // negative counts as on
    EXPECT_TRUE(profile.IsOptionOn(OPTIONS_GRAPHICS, "OptionGraphicsGrass"));
}

TEST_F(Profiles, LoadReadsOptionsByPositionAndPackedBindings)
{
    // Categories and options are matched by their order in the file, not by name. The fifth
    // category's second value, 2, becomes the analog sensitivity and its third, 0.05, the dead
    // zone. Each control attribute packs kind << 16 | code << 8 | detail. For example, 116736 =
    // 0x1C800 is kind 1 with code 0xC8 = 200, 196865 = 0x30101 is kind 3, code 1, detail 1, and
    // 65536 is kind 1 with code 0.
    WriteProfile("player", "<profile version=\"1.5\">"
                           "<options_category><option current_state=\"0\"/><option current_state=\"1\"/>"
                           "<option current_state=\"1\"/><option current_state=\"0\"/><option current_state=\"1\"/>"
                           "</options_category>"
                           "<options_category/><options_category/><options_category/>"
                           "<options_category><option current_state=\"0.3\"/><option current_state=\"2\"/>"
                           "<option current_state=\"0.05\"/><option current_state=\"9\"/></options_category>"
                           // kind 1 key 200; kind 3 axis 1 negative half; kind 4 hat 0 direction 5
                           "<control I=\"116736\" II=\"196865\" III=\"262149\"/>"
                           "<control I=\"65536\"/>"
                           "</profile>");
    S_Profile profile("player");
    ASSERT_TRUE(profile.Load());
    EXPECT_TRUE(profile.IsOptionOn(OPTIONS_GRAPHICS, "OptionGraphicsFullscreen"));
    EXPECT_TRUE(profile.IsOptionOn(OPTIONS_GRAPHICS, "OptionGraphicsLowTexture"));
    EXPECT_FLOAT_EQ(profile.GetOptionValue(OPTIONS_ADVANCED, "OptionsAdvancedAnalogSensitivity"), 2.0f);
    // Stored bindings are indexed by attribute first and control second. Attribute II of the first
    // control is bindings[1][0].
    const S_StoredBinding& key = profile.bindings[0][0];
    EXPECT_EQ(key.kind, 1u);
    EXPECT_EQ(key.code, 200u);
    EXPECT_EQ(profile.bindings[1][0].kind, 3u);
    EXPECT_EQ(profile.bindings[1][0].code, 1u);
    EXPECT_EQ(profile.bindings[1][0].detail, 1u);
    EXPECT_EQ(profile.bindings[2][0].kind, 4u);
    EXPECT_EQ(profile.bindings[2][0].detail, 5u);

    // Applying turns the table around: g_ControlBindings[0] holds the first control's I, II and
    // III, and the advanced options are also copied into the analog globals.
    profile.ApplyControlBindings();
    EXPECT_EQ(g_ControlBindings[0][0].kind, BINDING_KEY);
    EXPECT_EQ(g_ControlBindings[0][0].code, 200u);
    EXPECT_EQ(g_ControlBindings[0][1].kind, BINDING_HALF_AXIS);
    EXPECT_EQ(g_ControlBindings[0][2].kind, BINDING_HAT);
    EXPECT_EQ(g_ControlBindings[1][0].kind, BINDING_NONE); // a key binding without a key
    EXPECT_FLOAT_EQ(g_AnalogSensitivity, 2.0f);
    EXPECT_FLOAT_EQ(g_AnalogDeadZone, 0.05f);
}

TEST_F(Profiles, RefusedProfiles)
{
    const std::string good = "<profile version=\"1.5\"/>";
    WriteProfile("nohash", good, false);
    EXPECT_FALSE(S_Profile("nohash").Load());
    WriteProfile("changed", good);
    // One added space changes the file's hash, so the .hsx written for the original text no longer
    // matches.
    tvtest::WriteWholeFile(ProfilesFolder() + "/changed.xml", "<profile version=\"1.5\" />");
    EXPECT_FALSE(S_Profile("changed").Load());
    WriteProfile("broken", "<profile version=\"1.5\"><options_category>");
    EXPECT_FALSE(S_Profile("broken").Load());
    WriteProfile("old", "<profile version=\"1.4\"><options_category><option current_state=\"1\"/>"
                        "</options_category></profile>");
    S_Profile old("old");
    EXPECT_FALSE(old.Load());
    EXPECT_FLOAT_EQ(old.GetOptionValue(OPTIONS_GRAPHICS, "OptionGraphicsVideoMode"), 1.0f); // read all the same
    EXPECT_FALSE(S_Profile("absent").Load());
}

TEST_F(Profiles, ScanOffersLoadableProfilesAndSelectIgnoresCase)
{
    WriteProfile("player", "<profile version=\"1.5\"><control I=\"116736\"/></profile>");
    WriteProfile("Other", "<profile version=\"1.5\"/>");
    WriteProfile("bad", "<profile version=\"1.4\"/>");
    tvtest::WriteWholeFile(ProfilesFolder() + "/notes.txt", "not a profile");
    manager.ScanProfiles();
    // Only player and Other count. "bad" fails the version check, and notes.txt is not an .xml
    // profile.
    EXPECT_EQ(manager.GetProfiles().size(), 2u);
    EXPECT_TRUE(manager.SelectProfile("PLAYER"));
    ASSERT_NE(manager.GetCurrentProfile(), nullptr);
    EXPECT_EQ(manager.GetCurrentProfile()->name, "player");
    // Selecting a profile also applies its bindings.
    EXPECT_EQ(g_ControlBindings[0][0].code, 200u);
    EXPECT_FALSE(manager.SelectProfile("bad"));
    EXPECT_EQ(manager.GetCurrentProfile(), nullptr);
    EXPECT_FALSE(manager.SelectProfile(nullptr));
    // Other is selected so that DeleteAllProfiles has a current profile to clear.
    manager.SelectProfile("other");
    manager.DeleteAllProfiles();
    EXPECT_EQ(manager.GetCurrentProfile(), nullptr); // never left pointing at a deleted profile
}

} // namespace
