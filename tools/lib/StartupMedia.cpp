#include "tools/lib/StartupMedia.h"

namespace tooling {

const char* const kSampleTyreNames[] = {"road", "offroad", "mud", "snow", nullptr};

void AddStartupMedia(MediaBuilder& media)
{
    std::string table = "<table>\n";
    for (const char* const* name = kSampleTyreNames; *name; ++name)
        table += std::string("  <tyre name=\"") + *name + "\" />\n";
    table += "</table>\n";
    // The game asks for XML tables with "2" appended.
    media.AddToPackage("table", "tyre_names.xml2", table);
}

} // namespace tooling
