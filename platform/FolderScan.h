#pragma once
#include <functional>
#include <string>

namespace platform {

// Walks a folder and every folder below it, parents before children, and
// calls visit(folderPath) for each. Symbolic links to folders are never
// followed, so a link loop cannot trap the scan. A missing folder visits nothing.
void ScanFoldersRecursive(const std::string& root, const std::function<void(const std::string&)>& visit);

// Calls visit(fileName, fullPath) for every regular file directly in a folder
// whose name ends with the given suffix (case-insensitive; empty = all),
// in name order. Links are not followed.
void ListFiles(const std::string& folder, const std::string& suffix,
               const std::function<void(const std::string&, const std::string&)>& visit);

} // namespace platform
