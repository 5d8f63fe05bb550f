#pragma once
#include "scene/Terrain.h"

#include <cstdint>
#include <string>
#include <vector>

class C_Scene;
class C_Car;
class C_Cars;
class C_GfxEffects;
class C_IngameHud;

// The one global game world: the loaded scene, the car list, the player's
// car, the HUD and the effects object.
class C_GameWorld {
public:
    C_GameWorld();
    ~C_GameWorld();
    C_GameWorld(const C_GameWorld&) = delete;
    C_GameWorld& operator=(const C_GameWorld&) = delete;

    // Does nothing unless a scene is loaded; else stops the scene and the
    // garage, clears the mission and unloads actor lists and map objects.
    void UnloadScene();
    // The per-frame game update.
    void Update(float seconds);
    // In-game key handler (Escape, Return and the keys the global handler passes on).
    void OnKey(int keyCode);

    C_Scene* scene = nullptr;            // the scene record, made with the world (loaded or not)
    S_TerrainRecord terrain;              // the far terrain of the loaded scene
    uint8_t inGame = 0;                   // true while a scene is running
    uint8_t* busyFlag = nullptr;          // while set, F1..F3 are ignored and the world updates under a menu
    // While set, the scene update skips the forest camera, the tile paging,
    // the grass and the terrain placement.
    uint8_t suspended = 0;
    C_GfxEffects* effects = nullptr;
    std::vector<std::string>* tyreNames = nullptr;
    C_Cars* cars = nullptr;
    C_IngameHud* hud = nullptr;
    C_Car* playerCar = nullptr;           // null without one

private:
    uint8_t m_busy = 0;
};

extern C_GameWorld& g_GameWorld;
