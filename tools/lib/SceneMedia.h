#pragma once
// The settings table and the collision caches of the sample scene.
#include "tools/lib/CollisionCache.h"
#include "tools/lib/PackageWriter.h"

#include <string>
#include <vector>

namespace tooling {

// "_scene.xml" of the sample scene (stored in its package as "_scene.xml2"):
// weather presets, sun, fog, camera, backdrop, shadows, forest distances, a
// rain-free zone, dirt, a flying object and the distance value.
std::string SampleSceneTable();

// The collision of a box mesh made by BuildBoxMesh with these half extents
// (engine axes) and scale: the mesh's 24 corners and 12 triangles in the
// game's axes, faces pointing out.
S_CollisionCacheData BoxCollision(float halfX, float halfY, float halfZ, float scale = 1.0f);

// The collision caches of the sample scene's entities, one "<entity>.col"
// each, as the static collision reads them from the scene's package.
std::vector<PackageFile> SampleSceneCollision();

} // namespace tooling
