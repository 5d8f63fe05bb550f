// Tables: arbitrary bytes as a packaged XML table loaded the way every
// table loader loads one.
#include "core/Resources.h"
#include "fuzz/FuzzEngine.h"
#include "tools/lib/PackageWriter.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::ScratchPackage scratch(tooling::BuildPackage({{"table.xml2", bytes}}));
    if (!scratch.loaded())
        return 0;
    TiXmlDocument* document = LoadXmlDocument("fuzz", "table.xml", false);
    if (document) {
        // Walk it as a table loader does.
        if (TiXmlElement* root = document->RootElement())
            for (TiXmlElement* row = root->FirstChildElement(); row; row = row->NextSiblingElement())
                (void)row->Attribute("id");
        delete document;
    }
    return 0;
}
