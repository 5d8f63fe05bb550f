// The sound table: arbitrary bytes as "sound_table.xml", read by the sound
// table loader, then every interface sound looked up.
#include "core/audio/Sound.h"
#include "fuzz/FuzzEngine.h"
#include "tools/lib/PackageWriter.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::ScratchPackage scratch(tooling::BuildPackage({{"sound_table.xml2", bytes}}));
    if (!scratch.loaded())
        return 0;
    sys::audio::LoadSoundTableFrom("fuzz");
    size_t variants = 0;
    for (int id = -1; id <= sys::audio::INTERFACE_SOUND_COUNT; ++id)
        if (const auto* entry = sys::audio::FindSoundTableEntry(sys::audio::kInterfaceSoundCategory, id))
            variants += entry->size();
    (void)variants;
    (void)sys::audio::GetSoundTableSize();
    return 0;
}
