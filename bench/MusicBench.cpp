// The music's per-frame work: the volume hand-over that also refills the
// stream, with a track playing on the null output; and the decoding of one
// stream buffer (16384 frames) of FLAC and of Vorbis, the work a refill adds.
#include "core/Package.h"
#include "core/audio/Music.h"
#include "core/audio/MusicStream.h"
#include "tools/lib/MusicMedia.h"
#include "tools/lib/OsmMedia.h"

#include <Ogre.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void BM_MusicFrameUpdate(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    tooling::MediaEngine engine; // one headless engine per benchmark: the engine is a singleton
    const std::string folder = std::filesystem::temp_directory_path() / "trakvolt_music_bench";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/long.flac", std::ios::binary)
        << tooling::SynthesiseToneTrack("flac", 44100, 2, 30.0f, {220.0f, 330.0f, 440.0f});
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", "music_bench");
    MusicInit();
    if (MusicPlay("long.flac", nullptr, nullptr) != MUSIC_STARTED) {
        state.SkipWithError("the track does not play");
        return;
    }
    for (auto _ : state)
        MusicSetVolume(0.8f);
    MusicShutdown();
    Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup("music_bench");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MusicFrameUpdate);

void BM_MusicDecodeBuffer(benchmark::State& state, const char* format)
{
    tooling::MediaEngine engine; // one headless engine per benchmark: the engine is a singleton
    const std::string bytes = tooling::SynthesiseToneTrack(format, 44100, 2, 10.0f, {220.0f, 330.0f, 440.0f});
    std::vector<int16_t> chunk(C_MusicDecoder::kMaxChunkFrames * 2);
    C_MusicDecoder decoder;
    auto open = [&] {
        decoder.Open(Ogre::DataStreamPtr(
            new Ogre::MemoryDataStream(const_cast<char*>(bytes.data()), bytes.size(), false, true)));
    };
    open();
    for (auto _ : state) {
        size_t frames = decoder.Read(chunk.data(), C_MusicDecoder::kMaxChunkFrames);
        if (frames == 0) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
            frames = decoder.Read(chunk.data(), C_MusicDecoder::kMaxChunkFrames);
        }
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK_CAPTURE(BM_MusicDecodeBuffer, flac, "flac");
BENCHMARK_CAPTURE(BM_MusicDecodeBuffer, vorbis, "ogg");

} // namespace
