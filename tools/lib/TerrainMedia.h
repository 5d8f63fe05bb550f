#pragma once
// The terrain's media: the 2048 x 2048 single-float height map (a DDS file
// the engine's own codec reads), the surface-material table and the
// collision caches of the sample scene.

#include "tools/lib/CollisionCache.h"
#include "tools/lib/PackageWriter.h"

#include <OgrePrerequisites.h>

#include <functional>
#include <string>
#include <vector>

namespace tooling {

class MediaBuilder;

// The collision cache of an entity from its mesh: every sub-mesh's vertices
// (the shared ones once) carried by the node's world transform (engine axes),
// turned into game axes and made relative to the node's position in its
// parent (game axes), triangles wound counter-clockwise seen from outside in
// game axes. Triangle lists only.
S_CollisionCacheData CollisionFromMesh(const Ogre::Mesh& mesh, const Ogre::Matrix4& worldTransform,
                                       const Ogre::Vector3& localPosition, uint8_t material);

// The collision caches of the sample scene's entities (inside "sample.scn").
std::vector<PackageFile> SampleSceneCollisionFiles();
// The surface-material table "_material.xml".
std::string SampleMaterialTable();

// A DDS image of single floats (D3D format R32F), rows from the first.
std::string BuildFloatDds(int width, int height, const std::function<float(int column, int row)>& value);

// The sample terrain's height at map column i, row j (0..1).
float SampleTerrainHeight(int column, int row);

// A DDS image of 8-bit BGRA pixels; value gives (r, g, b) in 0..1.
std::string BuildColourDds(int width, int height,
                           const std::function<void(int column, int row, float rgb[3])>& value);

// A flat square mesh in the engine's XZ plane (Y up), side units wide, cells
// x cells quads, with two texture-coordinate sets (0: tiled, 1: 0..1 over the
// mesh). Built in the group; remove it from the mesh manager when done.
Ogre::MeshPtr BuildGridMesh(const std::string& name, const std::string& group, float side, int cells,
                            const std::string& material);

// The near-ground tiles of the sample scene: "xsgm<row>_<column>" entities
// for the scene file's <entities>, and the files they need in the scene's
// package (mesh, programs, materials, textures, collision caches).
std::string SampleTileEntities();
void AddSampleTerrainFiles(std::vector<PackageFile>& files);
// The tiles' programs, materials and textures (in the scene's package with the meshes).
std::vector<PackageFile> SampleTileVisualFiles();

// The terrain model "terrain.mdl": two grid meshes (near and far) of the
// material "Sample/Terrain", whose vertex program lifts them by the height
// map, with that material, its programs and detail texture.
std::vector<PackageFile> SampleTerrainModelFiles();

// The height map (group "texture") and the material table (group "table").
void AddTerrainMedia(MediaBuilder& media);

} // namespace tooling
