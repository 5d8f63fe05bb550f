/*
 * Lists folders and files on disk in sorted path order without following symbolic links.
 * IsRealFolder gates both public entry points, SortedEntries lists one folder's children, and Walk
 * recurses depth first, visiting each folder before its sorted subfolders.
 */
#include "platform/FolderScan.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

bool IsRealFolder(const fs::path& path)
{
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    // symlink_status inspects the link itself, so a link to a folder is not a directory here.
    return !ec && fs::is_directory(st);
}

std::vector<fs::path> SortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    // A listing error ends the loop and keeps the entries gathered so far, so an unreadable folder
    // gives an empty list rather than an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void Walk(const fs::path& folder, const std::function<void(const std::string&)>& visit, int depth)
{
    // A real tree is never this deep; the bound keeps a pathological one finite.
    if (depth > 64)
        return;
    visit(folder.string());
    for (const fs::path& entry : SortedEntries(folder))
        if (IsRealFolder(entry))
            Walk(entry, visit, depth + 1);
}

} // namespace

void ScanFoldersRecursive(const std::string& root, const std::function<void(const std::string&)>& visit)
{
    if (IsRealFolder(root))
        Walk(fs::path(root), visit, 0);
}

void ListFiles(const std::string& folder, const std::string& suffix,
               const std::function<void(const std::string&, const std::string&)>& visit)
{
    if (!IsRealFolder(folder))
        return;
    for (const fs::path& entry : SortedEntries(folder)) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(entry, ec)) || ec)
            continue;
        std::string name = entry.filename().string();
        if (!suffix.empty()) {
            // Compares only the name's tail, so "a.XML" matches the suffix ".xml". A name shorter
            // than the suffix is skipped before the pointer arithmetic could run off its start.
            if (name.size() < suffix.size() ||
                strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) != 0)
                continue;
        }
        visit(name, entry.string());
    }
}

} // namespace platform
