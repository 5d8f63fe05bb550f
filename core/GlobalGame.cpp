#include "core/GlobalGame.h"

S_GlobalGame g_GlobalGame;

// Each subsystem reaches its part of the global game object through these.
C_GameWorld& g_GameWorld = g_GlobalGame.world;
OverlayManager& g_OverlayManager = g_GlobalGame.overlays;
TextManager& g_TextManager = g_GlobalGame.texts;
C_ProfilesManager& g_ProfilesManager = g_GlobalGame.profiles;
AtlasManager& g_AtlasManager = g_GlobalGame.atlases;
