#include "game/GameWorld.h"

#include "effects/GfxEffects.h"
#include "scene/Scene.h"
#include "ui/IngameHud.h"
#include "vehicles/Cars.h"
#include "vehicles/TyreNames.h"

// Built before program entry: plain memory only, no engine objects.
C_GameWorld::C_GameWorld()
    : busyFlag(&m_busy),
      effects(new C_GfxEffects()),
      tyreNames(&g_TyreNames),
      cars(new C_Cars()),
      hud(new C_IngameHud())
{
    // The scene record exists for the game world's whole life.
    CreateScene(*this);
}

C_GameWorld::~C_GameWorld()
{
    UnloadScene();
    DestroyScene(*this);
    delete hud;
    delete cars;
    delete effects;
}

void C_GameWorld::UnloadScene()
{
    if (!scene || !scene->IsLoaded())
        return;
    scene->Unload(*this);
}

void C_GameWorld::Update(float seconds) {}

void C_GameWorld::OnKey(int keyCode) {}
