// Package reading: entry names and contents from the input are packed, the
// package is cut short where the input says, and every entry is read back
// through the engine as the game reads it.
#include "core/Package.h"
#include "core/Resources.h"
#include "fuzz/FuzzEngine.h"
#include "tools/lib/PackageWriter.h"

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: how much of the package survives (255 = all of it).
    const uint8_t keep = data[0];
    // The rest: entries "name\ncontents\0name\ncontents..."
    std::vector<tooling::PackageFile> files;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    while (at < input.size() && files.size() < 8) {
        size_t end = input.find('\0', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string record = input.substr(at, end - at);
        const size_t split = record.find('\n');
        std::string name = record.substr(0, split);
        if (!name.empty())
            files.push_back({name, split == std::string::npos ? std::string() : record.substr(split + 1)});
        at = end + 1;
    }
    std::string package = tooling::BuildPackage(files);
    if (keep != 255)
        package.resize(package.size() * keep / 255);

    // Two names stored under one entry cannot both be restored: check only
    // packages whose stored names are all different.
    std::set<std::string> stored;
    for (const tooling::PackageFile& file : files)
        stored.insert(MapPackageEntryName(file.requestedName.c_str()));
    const bool checkContents = keep == 255 && stored.size() == files.size();

    fuzzing::ScratchPackage scratch(package);
    if (!scratch.loaded())
        return 0;
    for (const tooling::PackageFile& file : files) {
        MapPackageEntryName(file.requestedName.c_str());
        if (Ogre::DataStreamPtr stream = OpenResourceInGroup("fuzz", file.requestedName)) {
            std::string bytes = stream->getAsString();
            if (checkContents && bytes != file.bytes)
                __builtin_trap(); // a whole package must restore what was packed
        }
        if (file.requestedName.size() > 1 && file.requestedName.back() == '2') {
            std::string table = file.requestedName.substr(0, file.requestedName.size() - 1);
            delete LoadXmlDocument("fuzz", table.c_str(), false);
        }
    }
    return 0;
}
