#pragma once
// The ground of a scene. The far ground is one terrain model that follows the
// camera in 4-unit steps over an 8192 x 8192 height map (drawn by its shaders,
// collided with as an ODE heightfield); the near ground is the scene's own
// tile meshes ("xsgm" entities) in a grid of 100-unit tiles whose baked
// textures are paged into the lightmap parameters around the camera.
#include "physics/World.h"

#include <ode/ode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre {
class Camera;
class Entity;
class Material;
class SceneNode;
} // namespace Ogre

namespace sys::physics {
class C_RBHeightMapElement;
}

class C_Frame;
class C_GameWorld;
class C_GfxEffects;
class C_Model;

// The far terrain, held by the game world right after its scene pointer.
struct S_TerrainRecord {
    C_Model* model = nullptr;   // one reference held
    float height = 0.0f;        // height range of the height map
    dGeomID geom = nullptr;     // the heightfield geom, placeable
    dHeightfieldDataID data = nullptr; // owned
    sys::physics::C_RBHeightMapElement* element = nullptr; // owned through the element manager
    // The geom's user data: {kind 5, 0, element}.
    sys::physics::S_GeomData geomData{0, nullptr, nullptr};
};

// Height map: 2048 x 2048 single floats (0..1) over 8192 x 8192 units.
constexpr int kHeightMapSamples = 2048;
constexpr float kHeightMapSize = 8192.0f;
// The heightfield's centre on the game's x and y; its z is height / 2.
constexpr float kHeightMapCentre = 4100.0f;
// The terrain model moves in steps of this many units.
constexpr int kTerrainStep = 4;
// Side of a near-ground tile, and the squared view depth (90 units) within
// which a tile's near switch is on.
constexpr float kTileSize = 100.0f;
constexpr float kTileNearDepthSquared = 8100.0f;

// One cell of the tile grid.
struct S_TerrainTileCell {
    C_Frame* frame = nullptr;  // null for an empty cell
    std::string textureName;   // the baked tile texture
};

// The scene's tile meshes by row and column.
struct S_TerrainTileGrid {
    std::vector<std::vector<S_TerrainTileCell>> rows; // row index first, column second
    std::vector<C_Frame*> tileFrames;                 // not owned, in order of addition
    std::vector<Ogre::Material*> tileMaterials;       // not owned, parallel to tileFrames
    // Per tile, parallel to tileFrames: on within 90 units of the camera.
    // The switch drives the material's shadow receiving.
    std::vector<uint8_t> nearSwitches;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    int currentTile[2] = {-100, -100};                // column, row

    void AddTile(int row, int column, C_Frame* frame);
    void ComputeOrigin();
    // Null when either index is negative or out of range.
    C_Frame* GetTileFrame(int row, int column) const;
    const char* GetTileTextureName(int row, int column) const;
    // The near switch of every tile material: on within 90 units of the camera.
    void UpdateNearFlags(Ogre::Camera* camera);
    // Empties the vectors and sets the current tile to (-100, -100).
    void Clear();
    // Frees the vectors' storage (scene destruction).
    void Release();

    // The tile (column, row) of a game position (x, y), truncated toward zero.
    void GetTerrainTile(const float position[2], int& column, int& row) const;
    // The four textures around tile (column a, row b); "White.dds" for a missing cell.
    void GetTileBlockTextures(int column, int row, std::string& t00, std::string& t01, std::string& t10,
                              std::string& t11) const;
    // Hands the four textures and their corner to the effects when the
    // position is in another tile than last time (always when forced: for the
    // stored tile); otherwise the effects re-apply the stored ones.
    void UpdateTerrainTiles(const float position[2], bool force, C_GfxEffects* effects);
};

// The tile-shader test: sub-entity 0's material has, in technique 0 pass 0, a
// vertex program.
bool IsTerrainTileEntity(Ogre::Entity* entity);

// "x%d_%02d%02d.dds": the baked texture of a tile.
std::string TileTextureName(int sceneNumber, int row, int column);

void CreateTerrain(S_TerrainRecord& record, const char* model, float height, const float detailScales[3],
                   const char* texture);
// A height map that is not 2048 x 2048 single floats makes no heightfield (logged).
void CreateTerrainHeightfield(S_TerrainRecord& record, const char* texture, float height);
// The same from the map's pixels (rows of width floats). False, logged, for a
// wrong size or without a physics world.
bool BuildTerrainHeightfield(S_TerrainRecord& record, const float* pixels, int width, int rows, float height);
void DropTerrainHeightfield(S_TerrainRecord& record);
// Releases the model (one reference), clears it, then drops the heightfield.
void DestroyTerrain(S_TerrainRecord& record);

// The heightfield's 16-bit samples: source row j goes to row (size - 1 - j);
// v in [0, 1] becomes trunc(v x 65535) - 32768. Values outside [0, 1] (and
// NaN, as 0) are clamped first.
void ConvertHeightSamples(const float* pixels, int size, int16_t* samples);
int16_t HeightSample(float value);
// trunc(value / 4) x 4, toward zero (-5 gives -4).
int TerrainStep(float value);

void SetupTerrainMesh(Ogre::SceneNode* node, const float detailScales[3], const char* texture);
// Per frame with the camera's position (game x, y).
void UpdateTerrainPlacement(const float position[2], S_TerrainRecord& record);
void SetTerrainCameraParameter(Ogre::SceneNode* node, const float uv[2], float height);
void ApplySceneFog(C_GameWorld& world, const float fogColour[3], const float fogRange[2], const float backdrop[3],
                   const float shadowColour[3]);
void SetupTerrainTileMaterials(Ogre::SceneNode* node, int sceneNumber);
