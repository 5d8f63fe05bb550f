#pragma once
#include <string>

namespace platform {

// The user's data folder in which the game keeps its "Trakvolt" profiles
// folder: $XDG_DATA_HOME, else ~/.local/share. Empty when neither is known.
std::string GetDocumentsFolder();

// Creates a folder and its missing parents. An existing folder is no error.
bool CreateFolder(const std::string& path);

} // namespace platform
