#pragma once

// Width of a text in screen units for a font and character height.
float GetTextWidth(const char* text, const char* fontName, float charHeight);
// Number of '\n' plus one.
int CountTextLines(const char* text);
// Wraps a caption to a width (carriage returns in text become spaces).
// The result is valid until the next call.
const char* WrapTextToWidth(char* text, const char* fontName, float maxWidth, float charHeight, int* lineCount);
// Corrects glyph aspect ratios for the window shape; null corrects every font.
void FixFontAspect(const char* fontName);
// "mm:ss:hh" (83.456 -> "01:23:45"). Returns the snprintf result.
int FormatTime(float seconds, char* destination, int destinationSize);
