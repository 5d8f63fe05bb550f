#pragma once
// Named rectangles inside textures, read from "atlas.xml" (group "table").

#include "core/HashedName.h"

#include <vector>

struct S_AtlasElement {
    // In the atlas texture's coordinate space, as written in the file.
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    S_HashedName name;
};

struct S_Atlas {
    S_HashedName name;
    std::vector<S_AtlasElement> elements;
};

class AtlasManager {
public:
    // (Re)loads "atlas.xml" (the package entry "atlas.xml2").
    void Load();
    // Searched from the last atlas (element) to the first; null when none.
    const S_Atlas* FindAtlas(const S_HashedName& name) const;
    const S_AtlasElement* FindElement(const S_Atlas* atlas, const S_HashedName& name) const;

    const std::vector<S_Atlas>& Atlases() const { return m_atlases; }
    void Clear() { m_atlases.clear(); }

private:
    std::vector<S_Atlas> m_atlases;
};

// A member of the global game object (core/GlobalGame.h).
extern AtlasManager& g_AtlasManager;
