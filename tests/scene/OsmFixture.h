#pragma once
// A headless engine with the package archive registered, working in a
// temporary "work" folder whose "../media" holds the packages a test writes.

#include "core/Package.h"
#include "scene/ModelManager.h"
#include "scene/OSM.h"
#include "support/HeadlessEngine.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tvtest {

class OsmFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tmp / "work");
        std::filesystem::create_directories(tmp / "media");
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        m_oldFolder = here;
        ASSERT_EQ(chdir((tmp / "work").c_str()), 0);
        RegisterPackageArchives();
        Ogre::MaterialManager::getSingleton().initialise();
        Ogre::ResourceGroupManager::getSingleton().createResourceGroup("fixture");
    }

    void TearDown() override
    {
        C_ModelManager::Instance().Clear();
        ClearBakedTracks();
        engine.reset();
        UnregisterPackageArchives();
        if (!m_oldFolder.empty())
            (void)chdir(m_oldFolder.c_str());
    }

    // "../media/<name>.<extension>" holding the files.
    void WritePackage(const std::string& fileName, const std::vector<tooling::PackageFile>& files)
    {
        WriteWholeFile(tmp / ("media/" + fileName), tooling::BuildPackage(files));
    }

    // A box mesh as file bytes (bound to a skeleton when one is named).
    std::string Box(const std::string& name, const std::string& skeleton = "")
    {
        Ogre::MeshPtr mesh = tooling::BuildBoxMesh(name, "fixture", Ogre::Vector3(1, 1, 1), "BaseWhite", skeleton);
        std::string bytes = tooling::MeshFileBytes(mesh);
        Ogre::MeshManager::getSingleton().remove(mesh);
        return bytes;
    }

    Ogre::SceneManager* SceneManager() { return engine->sceneManager(); }

    TempFolder tmp;
    std::unique_ptr<HeadlessEngine> engine = std::make_unique<HeadlessEngine>(tmp / "log.txt");

private:
    std::string m_oldFolder;
};

} // namespace tvtest
