#pragma once
#include "tools/lib/PackageWriter.h"

#include <map>
#include <string>
#include <vector>

// The generator of the game's sample media. Each subsystem adds what its
// loaders read through its own Add...Media function, called from
// GenerateSampleMedia in order.
namespace tooling {

class MediaBuilder {
public:
    explicit MediaBuilder(std::string root) : m_root(std::move(root)) {}

    const std::string& root() const { return m_root; }

    // Adds a file to a package ("table" for table.dtf) under the name the
    // game requests it by ("grass.xml2", "car.mesh", "12345.material").
    void AddToPackage(const std::string& package, const std::string& requestedName, std::string bytes);
    // Writes a plain file below the media folder, creating its folders.
    bool WriteFile(const std::string& relativePath, const std::string& bytes);
    bool MakeFolder(const std::string& relativePath);

    // Writes every package that has files, and an empty package for every
    // package the start-up registers. Errors are collected here.
    bool Finish();
    const std::vector<std::string>& errors() const { return m_errors; }

private:
    std::string m_root;
    std::map<std::string, std::vector<PackageFile>> m_packages;
    std::vector<std::string> m_errors;
};

// The packages the start-up registers (all of them, whichever options choose).
extern const char* const kStartupPackages[];

void AddCoreMedia(MediaBuilder& media);

// Generates the whole sample media into the folder.
bool GenerateSampleMedia(const std::string& mediaFolder, std::vector<std::string>* errors);

} // namespace tooling
