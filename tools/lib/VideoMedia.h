#pragma once
#include "tools/lib/SampleMedia.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tooling {

// The colour (blue, green, red) of pixel (x, y) of a frame; y = 0 is the top row.
using VideoPainter = std::function<void(int frame, int x, int y, uint8_t bgr[3])>;

// An uncompressed 24-bit AVI of the painted frames at fps frames a second, or
// the empty string (with the reason in error) when it cannot be made.
std::string MakeVideo(int width, int height, int frames, int fps, const VideoPainter& paint,
                      std::string* error = nullptr);

// The sample menu background "video/menu.avi": a small looping colour sweep.
void AddVideoMedia(MediaBuilder& media);

} // namespace tooling
