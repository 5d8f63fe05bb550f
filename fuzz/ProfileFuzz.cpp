// The profile reader on arbitrary bytes: the input becomes "player.xml" with
// a matching hash file, is loaded into a profile and its bindings applied.
#include "core/ControlBindings.h"
#include "game/Profiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string ProfilesFolder()
{
    // The folder is made once per process. It is a fresh mkdtemp directory, or a fixed path if
    // mkdtemp fails. It is removed at exit, and XDG_DATA_HOME is pointed at it before any profile
    // call in this process.
    static const std::string folder = [] {
        char pattern[] = "/tmp/trakvolt-profile-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        // data is static so that the atexit lambda, which must capture nothing, can still name it.
        static std::string data = made ? made : "/tmp/trakvolt-profile-fuzz";
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(data, ignored);
        });
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::filesystem::create_directories(data + "/Trakvolt");
        return data + "/Trakvolt";
    }();
    return folder;
}

void WriteFile(const std::string& path, const void* bytes, size_t size)
{
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        // With size zero the file is still created and truncated, giving an empty document.
        if (size)
            std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = ProfilesFolder();
    const std::string document = folder + "/player.xml";
    WriteFile(document, data, size);
    // The hash is stored little-endian, the byte order ReadHashFile reassembles, so the stored
    // value equals ComputeProfileHash of the bytes just written.
    const uint32_t hash = ComputeProfileHash(document);
    const uint8_t bytes[4] = {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)};
    WriteFile(folder + "/player.hsx", bytes, sizeof bytes);
    S_Profile profile("player");
    // The result of Load is ignored, so bindings are applied even from a refused or partly read
    // profile.
    profile.Load();
    profile.ApplyControlBindings();
    UpdateControls();
    return 0;
}
