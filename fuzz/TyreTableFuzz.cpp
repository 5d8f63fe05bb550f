// The tyre table reader: the input is a "Tyres.bin" served as a stream. A
// table that is taken must write back to the same tyres.
#include "tools/lib/CarSetupMedia.h"
#include "vehicles/Tyres.h"

#include <OgreDataStream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    Ogre::MemoryDataStream stream(file.empty() ? nullptr : &file[0], file.size(), false, true);
    std::vector<S_TyreEntry> tyres;
    if (!ReadTyreTable(stream, tyres))
        return 0;
    const std::string written = tooling::WriteTyreTable(tyres);
    std::vector<S_TyreEntry> again;
    if (!ParseTyreTable(reinterpret_cast<const uint8_t*>(written.data()), written.size(), again) ||
        again.size() != tyres.size())
        std::abort();
    for (size_t t = 0; t < tyres.size(); ++t)
        if (again[t].name != tyres[t].name || again[t].curves.size() != tyres[t].curves.size())
            std::abort();
    return 0;
}
