#pragma once

// The texture atlases of "atlas.xml".
class AtlasManager {
public:
    // (Re)loads "atlas.xml".
    void Load();
};

extern AtlasManager& g_AtlasManager;
