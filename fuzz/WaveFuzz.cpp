// Sound samples: arbitrary bytes as a WAVE file, read by the sample loader's
// parser. Whatever it accepts must lie inside the bytes and hold whole frames.
#include "core/audio/WaveReader.h"
#include "fuzz/FuzzEngine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::EnsureEngine(); // the log line of a refused file goes to the engine log
    sys::audio::S_WaveInfo info;
    if (!sys::audio::ParseWave(data, size, info, "fuzz"))
        return 0;
    const size_t frame = (info.bitsPerSample / 8) * info.channels;
    if (info.dataOffset > size || info.dataSize > size - info.dataOffset || info.dataSize == 0 || frame == 0 ||
        info.dataSize % frame != 0 || info.sampleRate == 0 || info.channels > 2)
        std::abort();
    // Touch every byte handed on, as the upload would.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < info.dataSize; ++i)
        sum = static_cast<uint8_t>(sum + data[info.dataOffset + i]);
    (void)sum;
    return 0;
}
