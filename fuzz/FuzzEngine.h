#pragma once
// A headless engine shared by the fuzz targets: made once per process, with
// the package archive registered and one scratch package file.
#include "core/Package.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace fuzzing {

inline void EnsureEngine()
{
    static bool ready = false;
    if (ready)
        return;
    auto* logs = new Ogre::LogManager();
    logs->createLog("fuzz_log.txt", true, false, true); // suppress file output
    new Ogre::Root("", "", "");
    new Ogre::DefaultHardwareBufferManager();
    RegisterPackageArchives();
    ready = true;
}

// Serves package bytes as the only location of group "fuzz" while in scope.
class ScratchPackage {
public:
    explicit ScratchPackage(const std::string& bytes)
    {
        EnsureEngine();
        m_path = "/tmp/trakvolt_fuzz_" + std::to_string(getpid()) + ".dtf";
        if (FILE* f = std::fopen(m_path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(m_path, "Krv", "fuzz");
        m_loaded = true;
    }
    ~ScratchPackage()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (groups.resourceGroupExists("fuzz"))
            groups.destroyResourceGroup("fuzz");
        Ogre::ArchiveManager::getSingleton().unload(m_path);
        std::remove(m_path.c_str());
    }
    bool loaded() const { return m_loaded; }

private:
    std::string m_path;
    bool m_loaded = false;
};

} // namespace fuzzing
