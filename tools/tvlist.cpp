// tvlist PACKAGE.dtf [OUTPUT-FOLDER]
// Lists a package's stored entries with their sizes; with an output folder,
// writes each entry there restored, under its stored name.
#include "core/Package.h"
#include "tools/lib/PackageWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tvlist PACKAGE.dtf [OUTPUT-FOLDER]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tvlist: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::vector<tooling::StoredEntry> entries;
    std::string error;
    if (!tooling::ReadStoredZip(bytes.str(), entries, &error)) {
        std::fprintf(stderr, "tvlist: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (tooling::StoredEntry& entry : entries) {
        UnscrambleBuffer(entry.bytes.size(), reinterpret_cast<uint8_t*>(&entry.bytes[0]), entry.storedName.c_str());
        std::printf("%10zu  %s\n", entry.bytes.size(), entry.storedName.c_str());
        if (argc == 3) {
            std::string path = std::string(argv[2]) + "/" + entry.storedName;
            if (!tooling::WriteFileAtomically(path, entry.bytes, &error)) {
                std::fprintf(stderr, "tvlist: %s\n", error.c_str());
                return 1;
            }
        }
    }
    return 0;
}
