#pragma once
// The terrain's media: the 2048 x 2048 single-float height map (a DDS file
// the engine's own codec reads), the surface-material table and the
// collision caches of the sample scene.

#include <functional>
#include <string>

namespace tooling {

class MediaBuilder;

// A DDS image of single floats (D3D format R32F), rows from the first.
std::string BuildFloatDds(int width, int height, const std::function<float(int column, int row)>& value);

// The sample terrain's height at map column i, row j (0..1).
float SampleTerrainHeight(int column, int row);

void AddTerrainMedia(MediaBuilder& media);

} // namespace tooling
