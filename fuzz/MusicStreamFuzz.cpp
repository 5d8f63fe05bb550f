// Streamed music: arbitrary bytes as a track file, decoded from an engine
// data stream the way the music player reads it, one buffer at a time.
#include "core/audio/MusicStream.h"
#include "fuzz/FuzzEngine.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::EnsureEngine();
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream(const_cast<uint8_t*>(data), size, false, true));
    C_MusicDecoder decoder;
    if (!decoder.Open(stream))
        return 0;
    if (decoder.channels() < 1 || decoder.channels() > 2 || decoder.sampleRate() < 1)
        std::abort();
    static std::vector<int16_t> chunk(C_MusicDecoder::kMaxChunkFrames * 2);
    // A few seconds of output is plenty; some formats expand a few bytes a lot.
    size_t total = 0;
    while (total < 1u << 20) {
        const size_t frames = decoder.Read(chunk.data(), C_MusicDecoder::kMaxChunkFrames);
        if (frames == 0)
            break;
        if (frames > C_MusicDecoder::kMaxChunkFrames)
            std::abort();
        total += frames;
    }
    return 0;
}
