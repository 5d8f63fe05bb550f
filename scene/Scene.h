#pragma once
// The one loaded scene: the root frame of its OSM content, its camera, its
// settings from "_scene.xml", its terrain tiles and the records of its static
// collision meshes. The game world owns it from construction to exit.
#include "scene/Terrain.h"

#include <string>
#include <vector>

namespace Ogre {
class Entity;
class Light;
class Mesh;
class SceneNode;
} // namespace Ogre

class C_Camera;
class C_Frame;
class C_GameWorld;
class C_OSM;
struct S_CollisionMeshRecord;

class C_Scene {
public:
    C_Scene();
    ~C_Scene();
    C_Scene(const C_Scene&) = delete;
    C_Scene& operator=(const C_Scene&) = delete;

    // Unloads the current scene, then loads the named one: OSM content,
    // physics world, surface materials, static collision, settings, fog and
    // tile materials, tiles and their texture warm-up, tile grid origin.
    // False when the OSM content cannot be loaded; no scene is loaded then.
    bool Load(C_GameWorld& world, const char* name);
    // Does nothing unless a loaded root frame exists.
    void Unload(C_GameWorld& world);
    // Per rendered frame: forest camera, finished particles, effects, tile
    // paging, animations, grass, terrain placement, tile distance flags.
    void Update(C_GameWorld& world, float seconds);
    // The same for the global game world.
    void Update(float seconds);

    // Takes a reference on camera, releases the old one and activates the new one.
    void SetCamera(C_GameWorld& world, C_Camera* camera);
    // 0: default weather; 1: the first preset; 2: a random preset; else nothing.
    void ApplyWeather(C_GameWorld& world, int mode);
    const char* GetName() const { return name.c_str(); }
    // The resource group of the loaded scene ("scene" + name), empty without one.
    std::string GetResourceGroup() const;
    bool IsLoaded() const;

    // The last collision record of the frame / of the engine mesh, or null.
    S_CollisionMeshRecord* FindObjectByFrame(const C_Frame* frame) const;
    S_CollisionMeshRecord* FindObjectByMesh(const Ogre::Mesh* mesh) const;
    // Adds (on) or removes the static meshes of the frame and of every frame
    // below its scene node to / from the physics world's static body.
    void SetObjectCollision(C_Frame* frame, bool on);
    // Loading step 8: one static mesh per scene entity from the collision
    // caches (scene/StaticCollision.cpp).
    void LoadStaticCollision(C_GameWorld& world);
    // Frees every collision record (the meshes stay with the physics world).
    void ClearCollisionRecords(C_GameWorld& world);

    // Loading step 10: tile materials, fog, sun flare colour (scene/Terrain.cpp).
    void SetupFog(C_GameWorld& world);
    // The tile grid: the tile of a game position (x, y), the four textures
    // around a tile, and the paging of those textures into the effects.
    void GetTerrainTile(const float position[2], int& column, int& row) const;
    void GetTileBlockTextures(int column, int row, std::string& t00, std::string& t01, std::string& t10,
                              std::string& t11) const;
    void UpdateTerrainTiles(C_GameWorld& world, const float position[2], bool force);

    // The scene settings table "_scene.xml" of the scene's resource group,
    // defaults first.
    void LoadSettings(C_GameWorld& world);
    // The same from a given resource group (tools and tests).
    void LoadSettings(C_GameWorld& world, const std::string& group);

    std::vector<S_CollisionMeshRecord*> collisionRecords; // owned
    Ogre::Light* sunLight = nullptr;    // the last directional light loaded; not owned
    float sunDirection[3] = {0.0f, 0.0f, 0.0f}; // normalised by the settings
    C_Camera* camera = nullptr;         // one reference held
    C_OSM* rootFrame = nullptr;         // "PrimarySector", one reference held
    float fogColour[3] = {0.0f, 0.0f, 0.0f};
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float backdropColour[3] = {0.0f, 0.0f, 0.0f};
    float shadowColour[3] = {0.0f, 0.0f, 0.0f};
    float skyRotation = 0.0f;           // radians
    std::string name;                   // lower-cased
    std::string skyTextureName;         // "11.dds" from the defaults until the table names another
    int sceneNumber = 0;                // selects the tile textures "x%d_%02d%02d.dds" (11 by default)
    float shadowDistance = 0.0f;        // 12 by default
    float viewDistance = 240.0f;        // the camera's far distance
    std::vector<std::string> weatherPresets;
    S_TerrainTileGrid tileGrid;
};

// Creates the world's scene record and clears its terrain record.
void CreateScene(C_GameWorld& world);
// Releases the scene camera, destroys the scene record and the terrain.
void DestroyScene(C_GameWorld& world);
// Renders viewport 0 once from above the origin with the forest off, so that
// new textures are uploaded before they are first seen.
void WarmUpViewport(C_GameWorld& world);
// Appends every terrain tile entity below node (last attached object first,
// then the child nodes in order, recursively).
void CollectTerrainTileEntities(Ogre::SceneNode* node, std::vector<Ogre::Entity*>& out);
// The row and column of a tile mesh name ("xsgm" at index 14, row at 18,
// column at 20 for rows 0..9 and at 21 for rows 10..99). False, leaving both
// untouched, for a name that does not carry them.
bool ParseTileName(const char* name, int& row, int& column);

// Hangs the frame's scene node under the node of the scene's root frame
// (cars, crash objects and wheel effects are placed in the scene this way).
void SetParentNodeOf(C_Frame* frame, const C_Scene& scene);

// Seconds on the scene animations' clock (from program start, never reset).
float GetSceneAnimationClock();

// The global distance value of "distancer", read by the game camera and the tapes.
extern float g_DistanceValue;

// Test seam: called with the name of every step of C_Scene::Load, Unload,
// LoadSettings and Update before it runs ("Unload", "CreateRoot", "LoadOSM",
// ..., "EffectsView", "TileFlags"). Per frame it costs one test of the hook.
using SceneStepHook = void (*)(const char* step);
void SetSceneStepHook(SceneStepHook hook);
