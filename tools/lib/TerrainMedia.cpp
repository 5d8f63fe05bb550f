#include "tools/lib/TerrainMedia.h"

#include "tools/lib/SampleMedia.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tooling {

namespace {

void AppendU32(std::string& out, uint32_t value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.append(bytes, 4);
}

} // namespace

std::string BuildFloatDds(int width, int height, const std::function<float(int, int)>& value)
{
    std::string out = "DDS ";
    AppendU32(out, 124);                            // header size
    AppendU32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    AppendU32(out, uint32_t(height));
    AppendU32(out, uint32_t(width));
    AppendU32(out, uint32_t(width) * 4); // pitch
    AppendU32(out, 0);                   // depth
    AppendU32(out, 0);                   // mip maps
    for (int i = 0; i < 11; ++i)
        AppendU32(out, 0);
    AppendU32(out, 32);  // pixel format size
    AppendU32(out, 0x4); // four-character code
    AppendU32(out, 114); // D3DFMT_R32F
    for (int i = 0; i < 5; ++i)
        AppendU32(out, 0); // bit count and masks
    AppendU32(out, 0x1000); // a texture
    for (int i = 0; i < 4; ++i)
        AppendU32(out, 0);
    out.reserve(out.size() + size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const float v = value(column, row);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            AppendU32(out, bits);
        }
    }
    return out;
}

float SampleTerrainHeight(int column, int row)
{
    // Gentle hills around a flat middle where the sample scene's own ground lies.
    const float x = float(column) / 2047.0f, y = float(row) / 2047.0f;
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float fromMiddle = std::sqrt(dx * dx + dy * dy);
    const float hills = 0.5f + 0.25f * std::sin(x * 37.0f) * std::cos(y * 29.0f);
    const float blend = fromMiddle < 0.01f ? 0.0f : fromMiddle > 0.05f ? 1.0f : (fromMiddle - 0.01f) / 0.04f;
    return 0.1f + (hills - 0.1f) * blend;
}

void AddTerrainMedia(MediaBuilder& media) {}

} // namespace tooling
