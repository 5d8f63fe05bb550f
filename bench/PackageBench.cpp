// Hashing resource names, and restoring a 1 MB package entry against a plain
// memory copy of the same bytes.
#include "core/HashedName.h"
#include "core/Package.h"
#include "core/Resources.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Eight names of varied length and shape; SetItemsProcessed below counts these 8 per iteration.
const char* const kNames[] = {"grass.xml2", "car_setup.xml2", "Terrain_x3_0412.dds", "PrimarySector", "wheel_fl",
                              "texts_menu.xml", "12345.material", "shadow_caster_material"};

void BM_HashName(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* name : kNames)
            benchmark::DoNotOptimize(HashName(name));
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_HashName);

constexpr size_t kEntrySize = 1 << 20;

std::string EntryBytes()
{
    std::string bytes(kEntrySize, '\0');
    // Filler bytes are i * 131 + (i >> 9) truncated to a char: i = 1 gives 131, and i = 512 gives
    // 67073, whose low byte is 1.
    for (size_t i = 0; i < kEntrySize; ++i)
        bytes[i] = static_cast<char>(i * 131 + (i >> 9));
    return bytes;
}

// A headless engine with the package registered, for one benchmark: the
// engine is a singleton, so no benchmark keeps one alive past its own run.
struct PackageBench {
    PackageBench() : bytes(EntryBytes())
    {
        // Registered first so that the "Krv" location added below can be opened as a package.
        RegisterPackageArchives();
        // The process id keeps concurrent runs from writing the same file.
        path = "/tmp/trakvolt_bench_" + std::to_string(getpid()) + ".dtf";
        std::string package = tooling::BuildPackage({{"big.bin", bytes}});
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(package.data(), 1, package.size(), f);
        std::fclose(f);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(path, "Krv", "bench");
    }
    ~PackageBench() { std::remove(path.c_str()); }

    // Declared first, so the engine is built before the constructor body registers anything and is
    // destroyed only after the destructor body removes the file.
    tooling::MediaEngine engine;
    std::string bytes;
    std::string path;
};

void BM_OpenAndRestoreEntry(benchmark::State& state)
{
    PackageBench bench;
    for (auto _ : state) {
        Ogre::DataStreamPtr stream = OpenResourceInGroup("bench", "big.bin");
        // Each iteration opens and restores the full entry; using size() keeps the open from being
        // optimised away.
        benchmark::DoNotOptimize(stream->size());
    }
    state.SetBytesProcessed(state.iterations() * kEntrySize);
}
BENCHMARK(BM_OpenAndRestoreEntry);

void BM_PlainMemoryCopy(benchmark::State& state)
{
    const std::string bytes = EntryBytes();
    std::vector<char> copy(kEntrySize);
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), kEntrySize);
        benchmark::DoNotOptimize(copy.data());
        // ClobberMemory makes the copy actually land in memory, which keeps this baseline
        // comparable with the restore.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kEntrySize);
}
BENCHMARK(BM_PlainMemoryCopy);

} // namespace
