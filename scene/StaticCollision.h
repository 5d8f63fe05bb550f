#pragma once
// The static collision of a scene: one triangle mesh per scene entity, read
// from the collision cache prepared with the scene
// ("../media/scene/<scene>/generated/<entity>.col") and handed to the physics
// world. The counts of the cache come from the entity's engine mesh.

#include <OgreDataStream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre {
class Mesh;
class SceneNode;
} // namespace Ogre
namespace sys::physics {
struct S_WorldStaticTriMesh;
}
class C_Frame;

// The collision mesh of one scene entity.
struct S_CollisionMeshRecord {
    std::vector<float> vertices;      // vertexCount x (x, y, z, unused), game axes
    std::vector<uint32_t> indices;    // three per triangle
    bool loaded = false;              // the cache file was read completely
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    std::vector<uint8_t> triangleMaterials; // surface material index per triangle
    std::vector<int32_t> triangleTags;      // handed back by ray hits
    Ogre::Mesh* mesh = nullptr;             // the entity's mesh; also the physics mesh tag
    sys::physics::S_WorldStaticTriMesh* staticMesh = nullptr; // owned by the physics world; null when refused
    C_Frame* frame = nullptr;                                 // the entity's node's frame, not owned

    uint32_t TriangleCount() const { return indexCount / 3; }
};

using T_CollisionRecords = std::vector<S_CollisionMeshRecord*>;

// The scene's collision records together with what loading them needs.
struct S_StaticCollision {
    T_CollisionRecords& records;
    std::string sceneName; // lower-cased; names the cache folder
    std::string group;     // the resource group of the scene's root frame
};

// Adds to the record's counts from the mesh: each sub-mesh's own vertices, the
// shared vertices once; with strips (n - 2) x 3 indices per sub-mesh (0 for a
// strip under 3 indices), else n.
void CountMeshGeometry(S_CollisionMeshRecord& record, const Ogre::Mesh* mesh, bool strips);

// Sizes the four arrays from the counts (zero-filled).
void AllocateCollisionArrays(S_CollisionMeshRecord& record);

// Reads the four parts of the cache in order into the arrays sized by the
// counts. Every part is read even after a short one; true only when all four
// were complete. Bytes past the last part are ignored.
bool ReadCollisionCacheStream(S_CollisionMeshRecord& record, Ogre::DataStream& stream);
// Opens the file name after the last '/' of path in the group only.
bool ReadCollisionCache(S_CollisionMeshRecord& record, const char* path, const char* group);

// True when the record can make a physics mesh: read completely, at least one
// triangle, every index below the vertex count. Otherwise why goes to reason.
bool CheckCollisionRecord(const S_CollisionMeshRecord& record, const char** reason);

// Fills a record for the named entity of the first scene manager: mesh,
// counts, arrays and the cache of the scene. Returns the loaded flag.
bool LoadCollisionRecord(S_CollisionMeshRecord& record, const char* entityName, const char* group,
                         const char* sceneName);

// The recursive worker. counter >= 0: counting pass (adds the number of
// nodes below node); counter < 0: working pass (one record per entity).
void BuildStaticCollision(Ogre::SceneNode* node, S_StaticCollision& collision, int& counter);

// Both passes over the first scene manager's root node, with loader stage 1.
void LoadStaticCollision(S_StaticCollision& collision);

// Frees every record (from the last) and empties the list. The physics
// meshes stay with the physics world.
void ClearCollisionRecords(T_CollisionRecords& records);

// The last record whose frame (mesh) is the argument; null for null or none.
S_CollisionMeshRecord* FindObjectByFrame(const T_CollisionRecords& records, const C_Frame* frame);
S_CollisionMeshRecord* FindObjectByMesh(const T_CollisionRecords& records, const Ogre::Mesh* mesh);

// Adds (on) or removes (off) the static mesh of the frame's record and of every
// frame below its node (last child first) to or from the physics world's static body.
void SetObjectCollision(const T_CollisionRecords& records, C_Frame* frame, bool on);

// The cache path of an entity of a scene.
std::string CollisionCachePath(const char* sceneName, const char* entityName);

// (min x, min y, min z, max x, max y, max z) = (+3.4028235e38 x 3, -3.4028235e38 x 3).
void ResetBoundingBox(float box[6]);
double FloatSqrt(float value);
