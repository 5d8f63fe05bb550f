#pragma once
// The ground of a scene: the far terrain model with its physical heightfield,
// and the grid of the scene's own 100-unit tile meshes with their baked tile
// textures.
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
class C_Model;
class C_GameWorld;

// The far terrain, held by the game world right after its scene pointer.
struct S_TerrainRecord {
    C_Model* model = nullptr;   // one reference held
    float height = 0.0f;        // height range of the height map
    dGeomID geom = nullptr;     // the heightfield geom, placeable
    dHeightfieldDataID data = nullptr; // owned
    sys::physics::C_RBHeightMapElement* element = nullptr; // owned through the element manager
    // The geom's user data: {kind 5, 0, element}.
    struct {
        int32_t kind = 0;
        void* owner = nullptr;
        void* element = nullptr;
    } geomData;
};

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
    float origin[3] = {0.0f, 0.0f, 0.0f};
    int currentTile[2] = {-100, -100};                // column, row

    void AddTile(int row, int column, C_Frame* frame);
    void ComputeOrigin();
    // Null when either index is negative or out of range.
    C_Frame* GetTileFrame(int row, int column) const;
    const char* GetTileTextureName(int row, int column) const;
    // The near switch of every tile material: on within 90 units of the camera.
    void UpdateNearFlags(Ogre::Camera* camera);
    // Empties the three vectors and sets the current tile to (-100, -100).
    void Clear();
    // Frees the vectors' storage (scene destruction).
    void Release();
};

// The tile-shader test: sub-entity 0's material has, in technique 0 pass 0, a
// vertex program.
bool IsTerrainTileEntity(Ogre::Entity* entity);

void CreateTerrain(S_TerrainRecord& record, const char* model, float height, const float detailScales[3],
                   const char* texture);
void CreateTerrainHeightfield(S_TerrainRecord& record, const char* texture, float height);
void DropTerrainHeightfield(S_TerrainRecord& record);
// Releases the model (one reference), clears it, then drops the heightfield.
void DestroyTerrain(S_TerrainRecord& record);
void SetupTerrainMesh(Ogre::SceneNode* node, const float detailScales[3], const char* texture);
// Per frame with the camera's position (game x, y).
void UpdateTerrainPlacement(const float position[2], S_TerrainRecord& record);
void SetTerrainCameraParameter(Ogre::SceneNode* node, const float uv[2], float height);
void ApplySceneFog(C_GameWorld& world, const float fogColour[3], const float fogRange[2], const float backdrop[3],
                   const float shadowColour[3]);
void SetupTerrainTileMaterials(Ogre::SceneNode* node, int sceneNumber);
