// Scene tables: arbitrary bytes as a scene's "_scene.xml" and as a point
// list, read by the scene settings reader and the point list reader.
#include "core/PositionRecords.h"
#include "fuzz/FuzzEngine.h"
#include "game/GameWorld.h"
#include "scene/Scene.h"
#include "tools/lib/PackageWriter.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::ScratchPackage scratch(tooling::BuildPackage({{"_scene.xml2", bytes}, {"points.xml2", bytes}}));
    if (!scratch.loaded())
        return 0;
    // One scene manager for the scene camera, fog and sky calls.
    static Ogre::SceneManager* sceneManager = [] {
        Ogre::MaterialManager::getSingleton().initialise();
        return Ogre::Root::getSingleton().createSceneManager();
    }();
    (void)sceneManager;
    static C_GameWorld world;
    world.scene->LoadSettings(world, "fuzz");
    world.scene->SetCamera(world, nullptr);

    S_PositionRecord points;
    LoadPositionRecords(points, "points.xml", "fuzz");
    FreePositionRecords(points);
    return 0;
}
