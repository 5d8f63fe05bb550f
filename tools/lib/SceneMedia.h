#pragma once
// The settings table of the sample scene.
#include <string>

namespace tooling {

// "_scene.xml" of the sample scene (stored in its package as "_scene.xml2"):
// weather presets, sun, fog, camera, backdrop, shadows, forest distances, a
// rain-free zone, dirt, a flying object and the distance value.
std::string SampleSceneTable();

} // namespace tooling
