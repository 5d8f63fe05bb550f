// The wheel-particle table: arbitrary bytes as a packaged XML table, read
// into the shared table the way the first activating car reads it.
#include "core/Resources.h"
#include "fuzz/FuzzEngine.h"
#include "tools/lib/PackageWriter.h"
#include "vehicles/VehicleBody.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::ScratchPackage scratch(tooling::BuildPackage({{"wheel_particles.xml2", bytes}}));
    if (!scratch.loaded())
        return 0;
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("fuzz", "wheel_particles.xml", false));
    C_WheelParticles::ReadTable(document ? document->RootElement() : nullptr);
    if (!document && !C_WheelParticles::TableEmpty())
        std::abort(); // no table: no rows
    C_WheelParticles::ClearTable();
    return 0;
}
