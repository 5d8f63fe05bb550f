/*
 * Serialises collision geometry into the headerless little-endian cache layout, and builds a flat
 * two-triangle quad as sample input. Small helpers append fixed-width values. BuildCollisionCache
 * emits, in order, padded vertices, indices, one material byte per triangle and one tag per
 * triangle.
 */
#include "tools/lib/CollisionCache.h"

#include <cstring>

namespace tooling {

namespace {

void Append(std::string& out, const void* bytes, size_t size)
{
    out.append(static_cast<const char*>(bytes), size);
}

// The explicit byte order makes the output little-endian on any host.
void AppendU32(std::string& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Append(out, bytes, 4);
}

void AppendFloat(std::string& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendU32(out, bits);
}

} // namespace

std::string BuildCollisionCache(const S_CollisionCacheData& data)
{
    std::string out;
    // Floats beyond a multiple of three are dropped, and each vertex gets a fourth component of 0.
    const size_t vertices = data.positions.size() / 3;
    for (size_t v = 0; v < vertices; ++v) {
        for (int i = 0; i < 3; ++i)
            AppendFloat(out, data.positions[v * 3 + i]);
        AppendFloat(out, 0.0f);
    }
    for (uint32_t index : data.indices)
        AppendU32(out, index);
    // The triangle count comes from the indices. Shorter materials or tags lists are padded with
    // 0, and extra entries are ignored.
    const size_t triangles = data.indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t)
        out.push_back(char(t < data.materials.size() ? data.materials[t] : 0));
    for (size_t t = 0; t < triangles; ++t)
        AppendU32(out, uint32_t(t < data.tags.size() ? data.tags[t] : 0));
    return out;
}

S_CollisionCacheData FlatQuadCollision(float x0, float y0, float x1, float y1, float z, uint8_t material)
{
    S_CollisionCacheData data;
    data.positions = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    // Counter-clockwise seen from above: the faces point up.
    data.indices = {0, 1, 2, 0, 2, 3};
    data.materials = {material, material};
    // Each triangle carries a different tag.
    data.tags = {0, 1};
    return data;
}

} // namespace tooling
