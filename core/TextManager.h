#pragma once
// The game's captions by text id, read from the text tables of the folder
// "../media/texts" (resource group "table").

#include "core/HashedName.h"

#include <cstdint>
#include <map>
#include <string>

class TextManager {
public:
    // Loads the twelve text files in their fixed order; a later file wins.
    void Load();
    // Adds the rows "a" ("tag", "value") of one file; a missing file adds nothing.
    void LoadFile(const char* fileName);
    // The text of an id hash; an id that is not there gets an empty entry.
    std::string& Find(uint32_t hash);
    const char* GetText(const char* id);
    const char* GetTextByName(const S_HashedName& id);

    size_t Size() const { return m_texts.size(); }
    void Clear() { m_texts.clear(); }

private:
    std::map<uint32_t, std::string> m_texts;
};

// A member of the global game object (core/GlobalGame.h).
extern TextManager& g_TextManager;
