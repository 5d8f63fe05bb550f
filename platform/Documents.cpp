/*
 * Finds the per-user data folder from the environment and creates folder chains, with success
 * meaning a directory stands at the path afterwards.
 */
#include "platform/Documents.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string GetDocumentsFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty variable counts the same as an unset one.
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/share";
    return std::string();
}

bool CreateFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec && std::filesystem::is_directory(path, ec);
}

} // namespace platform
