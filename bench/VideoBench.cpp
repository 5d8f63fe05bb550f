// The per-frame cost of a menu video: decoding the next frame and writing it
// into 32-bit texture rows (what one rendered frame costs at most).
#include "core/video/VideoDecoder.h"
#include "tools/lib/VideoMedia.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A 640 x 360 video of 8 frames in a temporary file, made once.
const std::string& BenchVideo()
{
    static const std::string path = [] {
        const std::string file = "/tmp/trakvolt_bench_video.avi";
        const std::string video = tooling::MakeVideo(640, 360, 8, 25, [](int frame, int x, int y, uint8_t bgr[3]) {
            bgr[0] = static_cast<uint8_t>(x + frame);
            bgr[1] = static_cast<uint8_t>(y * 2);
            bgr[2] = static_cast<uint8_t>(x ^ y);
        });
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(video.data(), 1, video.size(), f);
            std::fclose(f);
        }
        return file;
    }();
    return path;
}

void VideoWriteFrame(benchmark::State& state)
{
    C_VideoDecoder decoder;
    if (!decoder.Open(BenchVideo().c_str()) || !decoder.DecodeNext()) {
        state.SkipWithError("bench video not readable");
        return;
    }
    decoder.Promote();
    const size_t rowBytes = static_cast<size_t>(decoder.Width()) * 4;
    std::vector<uint8_t> rows(rowBytes * decoder.Height());
    for (auto _ : state) {
        decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_A8R8G8B8);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(VideoWriteFrame);

void VideoDecodeAndWriteFrame(benchmark::State& state)
{
    C_VideoDecoder decoder;
    if (!decoder.Open(BenchVideo().c_str())) {
        state.SkipWithError("bench video not readable");
        return;
    }
    const size_t rowBytes = static_cast<size_t>(decoder.Width()) * 4;
    std::vector<uint8_t> rows(rowBytes * decoder.Height());
    for (auto _ : state) {
        if (!decoder.DecodeNext()) { // a looping video goes back to its start
            decoder.Rewind();
            decoder.DecodeNext();
        }
        decoder.Promote();
        decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_A8R8G8B8);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(VideoDecodeAndWriteFrame);

} // namespace
