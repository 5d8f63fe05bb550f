// The OSM scene reader on arbitrary bytes: parse, then build into a headless
// engine root (no render system, no window) with a box mesh and a material
// available, so that every section of the reader can run.
#include "scene/OSMSceneLoader.h"

#include "tools/lib/OsmMedia.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kGroup = "fuzz";

struct Engine {
    Ogre::LogManager* log = nullptr;
    Ogre::Root* root = nullptr;
    Ogre::DefaultHardwareBufferManager* buffers = nullptr;
    Ogre::SceneManager* scene = nullptr;
    std::string folder;

    Engine()
    {
        log = new Ogre::LogManager();
        log->createLog("osm_fuzz_log.txt", true, false, true);
        log->setLogDetail(Ogre::LL_LOW);
        root = new Ogre::Root("", "", "");
        buffers = new Ogre::DefaultHardwareBufferManager();
        scene = root->createSceneManager();
        Ogre::MaterialManager::getSingleton().initialise();

        folder = (std::filesystem::temp_directory_path() / ("osm_fuzz_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(kGroup);
        tooling::BuildBoxMesh("box.mesh", kGroup, Ogre::Vector3(1, 1, 1), "BaseWhite");
        tooling::WriteMeshFile(Ogre::MeshManager::getSingleton().getByName("box.mesh", kGroup), folder + "/box.mesh");
        Ogre::MeshManager::getSingleton().remove("box.mesh", kGroup);
        std::ofstream(folder + "/input.OSM") << "<x/>";
        groups.addResourceLocation(folder, "FileSystem", kGroup);
        groups.initialiseResourceGroup(kGroup);
    }
};

Engine& TheEngine()
{
    static Engine* engine = new Engine(); // lives for the whole run
    return *engine;
}

struct Callbacks : OSMSceneCallbacks {
    void OnShapeCreate(Ogre::SimpleSpline& spline) override
    {
        if (spline.getNumPoints() > 0)
            (void)spline.interpolate(0.5f);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& engine = TheEngine();
    {
        std::ofstream out(engine.folder + "/input.OSM", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Callbacks callbacks;
    try {
        OSMScene scene(engine.scene, nullptr);
        scene.setMeshResourceGroup(kGroup);
        scene.initialise("input.OSM", &callbacks);
        Ogre::SceneNode* parent = engine.scene->getRootSceneNode()->createChildSceneNode("fuzzroot");
        scene.createScene(parent, nullptr, true, "fuzzroot");
        // What the game does next: bring the node tree up to date.
        engine.scene->getRootSceneNode()->_update(true, false);
    } catch (const Ogre::Exception&) {
        // Bad files are reported as engine exceptions; the caller logs them.
    }
    engine.scene->clearScene();
    engine.scene->destroyAllCameras();
    engine.scene->destroyAllStaticGeometry();
    engine.scene->destroyAllAnimations();
    engine.scene->destroyAllAnimationStates();
    engine.scene->setSkyPlaneEnabled(false);
    engine.scene->setSkyBoxEnabled(false);
    engine.scene->setSkyDomeEnabled(false);
    return 0;
}
