#pragma once
// Writer of the collision cache ".col" the scene loader reads for each scene
// entity: vertexCount x {x, y, z, 0} floats, indexCount 32-bit indices,
// one material byte and one 32-bit tag per triangle, little-endian, no header.
// The counts are not stored: the reader takes them from the entity's mesh.

#include <cstdint>
#include <string>
#include <vector>

namespace tooling {

struct S_CollisionCacheData {
    std::vector<float> positions;   // 3 per vertex, game axes (Z up), relative to the entity's node
    std::vector<uint32_t> indices;  // 3 per triangle
    std::vector<uint8_t> materials; // per triangle (missing entries are 0)
    std::vector<int32_t> tags;      // per triangle (missing entries are 0)
};

std::string BuildCollisionCache(const S_CollisionCacheData& data);

// A flat rectangle of 2 triangles at height z, from (x0, y0) to (x1, y1), all of one material.
S_CollisionCacheData FlatQuadCollision(float x0, float y0, float x1, float y1, float z, uint8_t material);

} // namespace tooling
