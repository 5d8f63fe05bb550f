// Video reading: the input is a video file; every frame the decoder gives is
// written into texture rows, then the video is rewound and read again.
#include "core/video/VideoDecoder.h"
#include "fuzz/FuzzEngine.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::EnsureEngine(); // for the log lines of refused videos
    static const std::string path = "/tmp/trakvolt_fuzz_video_" + std::to_string(getpid()) + ".avi";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    C_VideoDecoder decoder;
    if (decoder.Open(path.c_str())) {
        // The decoder caps the size; the harness keeps its buffers smaller still.
        if (decoder.Width() <= 0 || decoder.Height() <= 0 || decoder.Width() > 4096 || decoder.Height() > 4096)
            __builtin_trap();
        const size_t rowBytes = static_cast<size_t>(decoder.Width()) * 4;
        const bool write = rowBytes * decoder.Height() <= (1u << 22);
        std::vector<uint8_t> rows(write ? rowBytes * decoder.Height() : 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (int frame = 0; frame < 32 && decoder.DecodeNext(); ++frame) {
                decoder.Promote();
                if (write)
                    decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_A8R8G8B8);
            }
            decoder.Rewind();
        }
    }
    std::remove(path.c_str());
    return 0;
}
