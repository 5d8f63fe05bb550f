/*
 * Keeps a copy of the wheels' surface roughness table; a lookup by an id past its end returns one
 * shared default-constructed record.
 */
#include "vehicles/SurfaceTable.h"

namespace {
std::vector<S_SurfaceRoughness> g_SurfaceTable;
const S_SurfaceRoughness g_DefaultRoughness;
} // namespace

void SetSurfaceMaterials(const std::vector<S_SurfaceRoughness>& table) { g_SurfaceTable = table; }

const S_SurfaceRoughness& GetSurfaceRoughness(size_t id)
{
    return id < g_SurfaceTable.size() ? g_SurfaceTable[id] : g_DefaultRoughness;
}

size_t GetSurfaceRoughnessCount() { return g_SurfaceTable.size(); }
