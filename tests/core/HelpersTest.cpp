/*
 * Tests small text, time, path, angle, unique-name and log helpers, plus text measuring and word
 * wrapping with a hand-made font. The text fixture creates an overlay system, which brings up the
 * font manager, then gives every printable character the same glyph size and sets an 800 by 600
 * screen. Measured widths and wrap points therefore follow from character counts alone.
 */
#include "core/Log.h"
#include "core/Resources.h"
#include "core/TextHelpers.h"
#include "core/ViewHelpers.h"
#include "support/HeadlessEngine.h"

#include <Ogre.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(FormatTime, MinutesSecondsHundredths)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{0.0f, "00:00:00"}, {59.99f, "00:59:99"}, {600.0f, "10:00:00"}, {83.456f, "01:23:45"}};
    // Each field is cut, not rounded: 83.456 s gives 1 minute, 23 seconds and 45 hundredths.
    for (const auto& c : cases) {
        char text[16];
        FormatTime(c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
    char small[4];
    // Four bytes hold three characters and the terminator.
    FormatTime(83.456f, small, sizeof small);
    EXPECT_STREQ(small, "01:"); // cut to the destination, never past it
}

TEST(CountTextLines, LineFeedsPlusOne)
{
    EXPECT_EQ(CountTextLines(""), 1);
    // Two line feeds give three lines, the last of them empty.
    EXPECT_EQ(CountTextLines("a\nb\n"), 3);
}

TEST(ProfilesFolder, DocumentsFolderOrMediaFallback)
{
    // An empty base folder falls back to a relative media path; any other base gets the
    // application folder added below it.
    EXPECT_EQ(ProfilesFolderIn(""), "../media/profiles");
    EXPECT_EQ(ProfilesFolderIn("/home/x/.local/share"), "/home/x/.local/share/Trakvolt");
}

TEST(Angles, HeadingAgainstForward)
{
    EXPECT_NEAR(Vec2Angle(0.0f, 1.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec2Angle(0.0f, -3.0f), 3.14159265f, 1e-5f); // normalised first
    const float a = Vec2Angle(1.0f, 0.0f), b = Vec2Angle(-1.0f, 0.0f);
    // Angles run through the full turn rather than plus or minus pi, so x = 1 and x = -1 give a
    // and 2 pi - a.
    EXPECT_NEAR(a + b, 2.0f * 3.14159265f, 1e-5f); // mirror images
    EXPECT_GE(Vec2Angle(0.0f, 0.0f), 0.0f);       // a null vector still gives an angle
}

TEST(MakeUniqueName, CountsUpAndSkipsTakenNames)
{
    tvtest::TempFolder tmp;
    tvtest::HeadlessEngine engine(tmp / "log.txt");
    const std::string first = MakeUniqueName();
    ASSERT_EQ(first.rfind("unique_name", 0), 0u);
    // The prefix "unique_name" is 11 characters long, so the counter starts at index 11.
    const int n = std::stoi(first.substr(11));
    EXPECT_EQ(std::string(MakeUniqueName()), "unique_name" + std::to_string(n + 1));
    // A taken name: the next candidate carries the taken text in front of it.
    engine.sceneManager()->createSceneNode("unique_name" + std::to_string(n + 2));
    EXPECT_EQ(std::string(MakeUniqueName()),
              "unique_name" + std::to_string(n + 2) + "unique_name" + std::to_string(n + 3));
}

namespace {

// A font whose glyphs are set by hand: every letter 0.5 wide for 1 high.
class HandMadeFont : public Ogre::ManualResourceLoader {
public:
    void loadResource(Ogre::Resource*) override {}
};

} // namespace

class TextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The overlay system has to exist before the font manager singleton is used; TearDown
        // removes the fonts before resetting it.
        overlays = std::make_unique<Ogre::OverlaySystem>();
        Ogre::FontPtr font = Ogre::FontManager::getSingleton().create("TestFont", "General", true, &loader);
        font->setType(Ogre::FT_IMAGE);
        // Codes 32 to 126 cover printable ASCII, each given the same texture rectangle.
        for (Ogre::Font::CodePoint c = 32; c < 127; ++c)
            font->setGlyphTexCoords(c, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f);
        g_ScreenWidth = 800;
        g_ScreenHeight = 600; // 4:3, the font aspect correction changes nothing
    }
    void TearDown() override
    {
        Ogre::FontManager::getSingleton().removeAll();
        overlays.reset();
        g_ScreenWidth = g_ScreenHeight = 0;
    }

    tvtest::TempFolder tmp;
    tvtest::HeadlessEngine engine{tmp / "log.txt"};
    HandMadeFont loader;
    std::unique_ptr<Ogre::OverlaySystem> overlays;
};

TEST_F(TextFixture, WidthCountsSpacesAsLetters)
{
    // Each character: 0.5 aspect x 0.75 window factor x height 2.
    EXPECT_FLOAT_EQ(GetTextWidth("ab c", "TestFont", 2.0f), 4 * 0.75f);
    EXPECT_FLOAT_EQ(GetTextWidth("", "TestFont", 2.0f), 0.0f);
    // Fixing the aspect with no window leaves widths as they were: two characters at 0.75 make
    // 1.5.
    FixFontAspect(nullptr);
    EXPECT_FLOAT_EQ(GetTextWidth("ab", "TestFont", 2.0f), 2 * 0.75f);
}

TEST_F(TextFixture, WrapsWordByWord)
{
    // Height 1: a character is 0.375 wide; the space reserve is one character.
    int lines = 0;
    char words[] = "aa bb\rcc";
    // The carriage return separates words like a space, and each word is written out with one
    // trailing space.
    std::string wrapped = WrapTextToWidth(words, "TestFont", 0.375f * 6, 1.0f, &lines);
    EXPECT_EQ(wrapped, "aa \nbb \ncc ");
    EXPECT_EQ(lines, 3);

    char wide[] = "abcdefgh ij";
    wrapped = WrapTextToWidth(wide, "TestFont", 0.375f * 5, 1.0f, &lines);
    // A word wider than the line is not split; it is moved to a fresh line, which here puts a line
    // feed before the first word and makes three lines.
    EXPECT_EQ(wrapped, "\nabcdefgh \nij ");
    EXPECT_EQ(lines, 3);

    char one[] = "abcdefgh";
    wrapped = WrapTextToWidth(one, "TestFont", 0.375f * 5, 1.0f, &lines);
    EXPECT_EQ(wrapped, "\nabcdefgh ");
    EXPECT_EQ(lines, 2);

    char feeds[] = "a\nb";
    // Line feeds in the text are kept and each starts a new line.
    wrapped = WrapTextToWidth(feeds, "TestFont", 100.0f, 1.0f, &lines);
    EXPECT_EQ(wrapped, "a \nb ");
    EXPECT_EQ(lines, 2);
}

TEST(LogMessage, PrefixedAndCutToTheLine)
{
    tvtest::TempFolder tmp;
    tvtest::HeadlessEngine engine(tmp / "log.txt");
    LogMessage("C_Cars::LoadCarSetup() %d", 7);
    const std::string huge(10000, 'x');
    LogMessage("%s", huge.c_str());
    const std::string log = engine.LogText();
    // The message is written with its format arguments filled in, behind a fixed prefix.
    EXPECT_NE(log.find("### KORVANE : C_Cars::LoadCarSetup() 7"), std::string::npos);
    const size_t start = log.find("### KORVANE : xxx");
    ASSERT_NE(start, std::string::npos);
    const size_t end = log.find('\n', start);
    EXPECT_EQ(end - start, 4095u); // the whole line stays below 4096 characters
}
