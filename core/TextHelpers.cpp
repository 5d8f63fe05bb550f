/*
 * Measures, wraps and formats text for the overlay fonts. A width is each glyph's aspect ratio
 * scaled by the window's height-to-width ratio and by the character height, so GetTextWidth and
 * WrapTextToWidth agree on units. FixFontAspect rescales those stored ratios inside the fonts
 * themselves. WrapTextToWidth returns a pointer into a static buffer that the next call replaces.
 */
#include "core/TextHelpers.h"

#include "core/ViewHelpers.h"

#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Height over width of the window; 0.75 (a 4:3 window) before one exists.
float WindowAspect()
{
    if (g_ScreenWidth > 0 && g_ScreenHeight > 0)
        return static_cast<float>(g_ScreenHeight) / static_cast<float>(g_ScreenWidth);
    return 0.75f;
}

Ogre::FontPtr LoadFont(const char* fontName)
{
    Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr();
    // A missing manager or name yields a null font, which MeasureWithFont turns into width 0.
    if (!fonts || !fontName)
        return Ogre::FontPtr();
    Ogre::FontPtr font = fonts->getByName(fontName, Ogre::RGN_AUTODETECT);
    if (font)
        font->load();
    return font;
}

float MeasureWithFont(const Ogre::FontPtr& font, const char* text, size_t length, float charHeight)
{
    if (!font)
        return 0.0f;
    // Example: a 1024x768 window gives aspect 0.75, so a glyph of ratio 0.5 at height 0.04 adds
    // 0.5 * 0.75 * 0.04 = 0.015.
    const float aspect = WindowAspect();
    float width = 0.0f;
    for (size_t i = length; i-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A space has no glyph of its own worth measuring: it counts as an 'A'.
        const Ogre::Font::CodePoint code = (c == ' ') ? 'A' : c;
        width += font->getGlyphAspectRatio(code) * aspect * charHeight;
    }
    return width;
}

} // namespace

float GetTextWidth(const char* text, const char* fontName, float charHeight)
{
    // Null or empty text measures 0 without touching the font manager.
    if (!text || !*text)
        return 0.0f;
    return MeasureWithFont(LoadFont(fontName), text, std::strlen(text), charHeight);
}

int CountTextLines(const char* text)
{
    int lines = 1;
    // A null pointer counts as one line, like an empty string.
    for (const char* p = text; p && *p; ++p)
        if (*p == '\n')
            ++lines;
    return lines;
}

const char* WrapTextToWidth(char* text, const char* fontName, float maxWidth, float charHeight, int* lineCount)
{
    // Valid until the next call; grows with the text.
    static std::string output;
    output.clear();
    int lines = 1;
    if (!text) {
        if (lineCount)
            *lineCount = lines;
        return output.c_str();
    }
    // The caller's buffer is changed in place: every carriage return becomes a space before
    // wrapping.
    for (char* p = text; *p; ++p)
        if (*p == '\r')
            *p = ' ';

    const Ogre::FontPtr font = LoadFont(fontName);
    // One space (measured as an 'A') is held back from the width, matching the trailing space
    // added to each measured word.
    const float available = maxWidth - MeasureWithFont(font, " ", 1, charHeight);
    float lineWidth = 0.0f;
    const char* p = text;
    while (*p) {
        // Runs of spaces collapse: each word is written with exactly one space after it.
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != ' ' && *end != '\n')
            ++end;
        const size_t length = static_cast<size_t>(end - p);
        // The word and one space; very long words are measured on their first 126 characters.
        std::string measured(p, length < 126 ? length : 126);
        measured += ' ';
        const float w = MeasureWithFont(font, measured.c_str(), measured.size(), charHeight);
        // A word followed by a newline is written with its break, and the newline is consumed so
        // the next word starts the new line.
        if (*end == '\n') {
            output.append(p, length);
            output += " \n";
            lineWidth = w;
            ++lines;
            p = end + 1;
            continue;
        }
        // Example: with 0.5 available and words 0.2 wide, the first two fit at 0.4. The third
        // would reach 0.6, so it starts a new line and lineWidth becomes 0.2.
        if (lineWidth + w <= available) {
            output.append(p, length);
            output += ' ';
            lineWidth += w;
        } else {
            output += '\n';
            output.append(p, length);
            output += ' ';
            lineWidth = w;
            ++lines;
        }
        p = end;
    }
    if (lineCount)
        *lineCount = lines;
    return output.c_str();
}

void FixFontAspect(const char* fontName)
{
    Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr();
    if (!fonts)
        return;
    // Example: a 1920x1080 window has aspect 0.5625, so the factor 0.75 / 0.5625 = 1.333 widens
    // every glyph; a 4:3 window gives 1 and changes nothing.
    const float factor = 0.75f / WindowAspect();
    auto fix = [factor](const Ogre::FontPtr& font) {
        if (!font)
            return;
        font->load();
        // Each call multiplies the stored ratios again, so running it twice for a font applies the
        // factor twice.
        for (const Ogre::Font::CodePointRange& range : font->getCodePointRangeList())
            for (Ogre::Font::CodePoint code = range.first; code <= range.second; ++code)
                font->setGlyphAspectRatio(code, font->getGlyphAspectRatio(code) * factor);
    };
    if (fontName) {
        fix(LoadFont(fontName));
        return;
    }
    // With no name, every font the manager holds is rescaled.
    for (const auto& entry : fonts->getResourceIterator())
        fix(Ogre::static_pointer_cast<Ogre::Font>(entry.second));
}

int FormatTime(float seconds, char* destination, int destinationSize)
{
    if (!destination || destinationSize <= 0)
        return 0;
    // Truncates to whole hundredths, and minutes are not wrapped, so 100 minutes or more print
    // three digits. Example: 605.5 gives 60550 hundredths, which is 10 minutes, 5 seconds and 50
    // hundredths: "10:05:50".
    const int hundredths = static_cast<int>(seconds * 100.0f);
    const int minutes = hundredths / 6000;
    const int rest = hundredths % 6000;
    const int secs = rest / 100, cents = rest % 100;
    return std::snprintf(destination, static_cast<size_t>(destinationSize), "%02d:%c%c:%c%c", minutes,
                         '0' + secs / 10, '0' + secs % 10, '0' + cents / 10, '0' + cents % 10);
}
