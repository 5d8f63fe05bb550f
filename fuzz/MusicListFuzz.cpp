// The play list: arbitrary bytes as "music.xml", read by the play-list
// loader, then a queue filled from every ID it holds and walked once round.
#include "core/audio/Music.h"
#include "fuzz/FuzzEngine.h"
#include "tools/lib/PackageWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::ScratchPackage scratch(tooling::BuildPackage({{"music.xml2", bytes}}));
    if (!scratch.loaded())
        return 0;
    LoadMusicListFrom("fuzz");
    std::vector<std::string> names;
    for (int i = 0; i < GetMusicTrackCount(); ++i)
        names.push_back(GetMusicTrack(i)->id);
    names.push_back("not in the list");
    S_MusicQueue queue;
    FillMusicQueue(&queue, names);
    // Every ID finds its entry; the extra name only when some entry carries it.
    if (queue.tracks.size() < static_cast<size_t>(GetMusicTrackCount()) || queue.tracks.size() > names.size() ||
        (!queue.tracks.empty() && queue.position >= queue.tracks.size()))
        std::abort();
    for (uint32_t index : queue.tracks)
        if (!GetMusicTrack(static_cast<int>(index)))
            std::abort();
    // No device is open: every play is refused without touching a file.
    for (size_t i = 0; i < queue.tracks.size(); ++i)
        PlayNextQueuedTrack(&queue);
    return 0;
}
