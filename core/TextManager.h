#pragma once
#include "core/HashedName.h"

#include <cstdint>
#include <map>
#include <string>

// The text table: text id (by hash) to text, loaded from the text files.
class TextManager {
public:
    // Loads the twelve text files of "../media/texts".
    void Load();
    // The text of an id; an unknown id gives the empty text.
    const char* GetText(const char* id);

    std::map<uint32_t, std::string> texts;
};

extern TextManager& g_TextManager;
