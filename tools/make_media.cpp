// make_media MEDIA-FOLDER
// Generates the game's sample media (packages, tables, scenes) into a folder.
#include "tools/lib/SampleMedia.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_media MEDIA-FOLDER\n");
        return 2;
    }
    std::vector<std::string> errors;
    if (!tooling::GenerateSampleMedia(argv[1], &errors)) {
        for (const std::string& error : errors)
            std::fprintf(stderr, "make_media: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_media: sample media written to %s\n", argv[1]);
    return 0;
}
