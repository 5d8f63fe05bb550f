/*
 * Collects every subsystem's sample files into named packages in memory and writes plain files
 * straight into the media folder. At Finish it writes one package file for each collected package.
 * GenerateSampleMedia runs each subsystem's Add function on one builder, then calls Finish, and
 * hands back every error gathered along the way.
 */
#include "tools/lib/SampleMedia.h"
#include "tools/lib/CarSetupMedia.h"
#include "tools/lib/TerrainMedia.h"
#include "tools/lib/VideoMedia.h"
#include "tools/lib/StartupMedia.h"

#include "tools/lib/MusicMedia.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/SoundMedia.h"

#include <filesystem>

namespace tooling {

// The list ends with nullptr so that Finish can walk it without a count.
const char* const kStartupPackages[] = {"texture_uni", "texture_low", "texture_norm", "st_low", "st_norm", "st",
                                        "table",       "sound",       "shadersI",     "shadersII", nullptr};

void MediaBuilder::AddToPackage(const std::string& package, const std::string& requestedName, std::string bytes)
{
    // operator[] creates the package on first use, and files keep the order in which they were
    // added.
    m_packages[package].push_back({requestedName, std::move(bytes)});
}

bool MediaBuilder::MakeFolder(const std::string& relativePath)
{
    std::error_code ec;
    // An existing folder is not an error; a failure is recorded in m_errors and also returned.
    std::filesystem::create_directories(m_root + "/" + relativePath, ec);
    if (ec) {
        m_errors.push_back("cannot make " + relativePath + ": " + ec.message());
        return false;
    }
    return true;
}

bool MediaBuilder::WriteFile(const std::string& relativePath, const std::string& bytes)
{
    const std::filesystem::path path = std::filesystem::path(m_root) / relativePath;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string error;
    if (ec || !WriteFileAtomically(path.string(), bytes, &error)) {
        m_errors.push_back(ec ? ec.message() : error);
        return false;
    }
    return true;
}

bool MediaBuilder::Finish()
{
    // The engine's zip reader refuses an archive without entries, so a
    // package with nothing of its own holds one small note.
    for (const char* const* name = kStartupPackages; *name; ++name)
        if (m_packages[*name].empty())
            m_packages[*name].push_back({"readme", "TrakVolt sample package"});
    // Creates the media folder itself before any package is written into it.
    MakeFolder("");
    // The map writes packages in name order; a failed write is recorded and the remaining packages
    // are still written.
    for (const auto& [package, files] : m_packages) {
        std::string error;
        if (!WriteFileAtomically(m_root + "/" + package + ".dtf", BuildPackage(files), &error))
            m_errors.push_back(error);
    }
    return m_errors.empty();
}

void AddCoreMedia(MediaBuilder& media)
{
    media.MakeFolder("texts");
    media.MakeFolder("custom_music");
}

bool GenerateSampleMedia(const std::string& mediaFolder, std::vector<std::string>* errors)
{
    MediaBuilder media(mediaFolder);
    AddCoreMedia(media);
    AddStartupMedia(media);
    AddOsmMedia(media);
    AddTerrainMedia(media);
    AddSoundMedia(media);
    AddMusicMedia(media);
    AddVideoMedia(media);
    AddCarSetupMedia(media);
    // The errors are copied out whether or not Finish succeeded.
    const bool ok = media.Finish();
    if (errors)
        *errors = media.errors();
    return ok;
}

} // namespace tooling
