#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writing ".dtf" packages: zip archives (entries stored, not compressed) whose
// entries carry the mapped name of the resource and its scrambled contents.
namespace tooling {

struct PackageFile {
    std::string requestedName; // the name the game asks for, e.g. "grass.xml2"
    std::string bytes;         // the plain contents
};

// A plain zip archive of stored entries, byte for byte deterministic.
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& storedEntries);

// The package bytes: each file stored under MapPackageEntryName of its
// requested name, its contents scrambled with that stored name as the key.
std::string BuildPackage(const std::vector<PackageFile>& files);

// The name the game requests a file of a media folder by: XML tables are
// loaded with "2" appended, so "x.xml" is requested as "x.xml2".
std::string RequestedNameForFile(const std::string& fileName);

// Writes bytes to a file through a temporary file renamed over it.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// Packs every regular file directly in a folder (in name order).
bool PackFolder(const std::string& folder, const std::string& packagePath, std::string* error);

// One stored entry of a zip archive as read back by the lister.
struct StoredEntry {
    std::string storedName;
    std::string bytes; // as stored (still scrambled)
};
// Reads the stored entries of a zip archive written by BuildZip (stored
// entries only); false with a message for anything else or damaged data.
bool ReadStoredZip(const std::string& bytes, std::vector<StoredEntry>& entries, std::string* error);

} // namespace tooling
