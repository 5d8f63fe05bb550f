#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The roughness of one surface material, as the wheels and their effects use
// it (built from the scene's surface-material table at every scene load).
struct S_SurfaceRoughness {
    int32_t id = 0;
    float sizeMin = 1.0f;
    float sizeRange = 1.0f;
    float distMin = 1.0f;
    float distRange = 1.0f;
    float heightMax = 0.0f;
    int32_t smooth = 2; // 0 for a smooth surface, 2 otherwise
};

// Builds the global surface table of the wheels from the scene's roughness
// records (one per material id).
void SetSurfaceMaterials(const std::vector<S_SurfaceRoughness>& table);

// The wheels' surface table: the record of a material id, the default record
// for an id past the end.
const S_SurfaceRoughness& GetSurfaceRoughness(size_t id);
size_t GetSurfaceRoughnessCount();
