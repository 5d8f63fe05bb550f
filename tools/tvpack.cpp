// tvpack FOLDER PACKAGE.dtf
// Packs every file of a folder into a package: each file stored under the
// mapped name of the name the game requests it by, its contents scrambled.
#include "tools/lib/PackageWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tvpack FOLDER PACKAGE.dtf\n");
        return 2;
    }
    std::string error;
    if (!tooling::PackFolder(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "tvpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
