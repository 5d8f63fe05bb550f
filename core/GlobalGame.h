#pragma once
#include "core/AtlasManager.h"
#include "core/TextManager.h"
#include "game/GameWorld.h"
#include "game/Profiles.h"
#include "ui/OverlayManager.h"

// The global game object, built before program entry and destroyed at exit.
// Members are destroyed in reverse order: the atlas list first, then the
// profiles manager, the text map, the menu manager and last the game world.
// Their destructors free plain memory only: the engine is gone by then.
struct S_GlobalGame {
    C_GameWorld world;
    OverlayManager overlays;
    TextManager texts;
    C_ProfilesManager profiles;
    AtlasManager atlases;
};

extern S_GlobalGame g_GlobalGame;
