#pragma once
#include <cstddef>
#include <cstdint>

namespace sys {
namespace audio {

// What the sample loader needs of a WAVE file held in memory: the format and
// where the sample data lies. The data range always lies inside the bytes
// handed in and holds whole sample frames.
struct S_WaveInfo {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    size_t dataOffset = 0;
    size_t dataSize = 0;
};

// Reads a little-endian WAVE file field by field. False (with a log line
// naming the sample) for anything that cannot be played: no "RIFF"/"WAVE"
// header, no format or data chunk, a zero rate, channel count or bit depth,
// a compressed format, depths other than 8 or 16 bits, more than two
// channels, or less than a millisecond of sound.
bool ParseWave(const uint8_t* bytes, size_t size, S_WaveInfo& out, const char* sampleName);

} // namespace audio
} // namespace sys
