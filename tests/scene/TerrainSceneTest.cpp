// The sample scene of the generated media loaded through the scene loader
// under the GL render system: its surface materials, static meshes, terrain
// heightfield and model, and its tiles, which are drawn into
// "terrain_sample.png" in the test's working folder.
#include "core/Package.h"
#include "core/ViewHelpers.h"
#include "game/GameWorld.h"
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/Camera.h"
#include "scene/MaterialManager.h"
#include "scene/Model.h"
#include "scene/ModelManager.h"
#include "scene/Scene.h"
#include "scene/StaticCollision.h"
#include "scene/Terrain.h"
#include "support/HeadlessEngine.h"
#include "support/WindowEngine.h"
#include "tools/lib/SampleMedia.h"
#include "tools/lib/TerrainMedia.h"
#include "vehicles/SurfaceTable.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using GameWindow = tvtest::GameWindow;

sys::physics::C_RigidBody* DropBox(float x, float y, float z)
{
    using namespace sys::physics;
    S_Matrix34 at;
    at.m[3] = x;
    at.m[7] = y;
    at.m[11] = z;
    C_RigidBody* body = g_World->Bodies().CreateBody(at, 20.0f, true);
    const float sides[3] = {1, 1, 1};
    body->AddElement(g_World->Elements().CreateElement(kElementBox, S_Matrix34{}, sides, nullptr, nullptr, 0));
    return body;
}

TEST(TerrainScene, TheSampleSceneHasGroundMaterialsAndTiles)
{
    tvtest::TempFolder tmp;
    std::filesystem::create_directories(tmp / "work");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    auto window = std::make_unique<GameWindow>(std::string(here) + "/terrain_sample_log.txt");
    if (!window->window())
        GTEST_SKIP() << "no X display for the GL render system";
    RegisterPackageArchives();
    struct Cleanup {
        std::unique_ptr<GameWindow>& window;
        std::string folder;
        ~Cleanup()
        {
            g_GameWorld.scene->Unload(g_GameWorld);
            C_ModelManager::Instance().Clear();
            window.reset();
            UnregisterPackageArchives();
            (void)chdir(folder.c_str());
        }
    } cleanup{window, here};

    std::vector<std::string> errors;
    ASSERT_TRUE(tooling::GenerateSampleMedia(tmp / "media", &errors)) << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(chdir((tmp / "work").c_str()), 0);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation("../media/table.dtf", "Krv", "table");
    groups.addResourceLocation("../media/texture_uni.dtf", "Krv", "texture");
    groups.initialiseResourceGroup("table");
    groups.initialiseResourceGroup("texture");

    C_Scene& scene = *g_GameWorld.scene;
    ASSERT_TRUE(scene.Load(g_GameWorld, "sample"));

    // Surface materials, and the wheels' roughness table.
    EXPECT_EQ(g_MaterialManager.FindMaterial("GRASS"), 1);
    EXPECT_EQ(g_MaterialManager.FindMaterial("stone"), 4);
    EXPECT_FLOAT_EQ(sys::physics::g_World->Elements().Material(1)->dynamicFriction, 0.7f);
    EXPECT_EQ(GetSurfaceRoughness(1).smooth, 2); // "smooth" 0: rough
    EXPECT_EQ(GetSurfaceRoughness(2).smooth, 0);
    EXPECT_FLOAT_EQ(GetSurfaceRoughness(1).sizeRange, 0.4f);
    ASSERT_EQ(g_MaterialManager.Textures().size(), 1u);
    EXPECT_EQ(g_MaterialManager.Textures()[0]->areas[0].material, 4);

    // Nine static meshes: five boxes and four tiles.
    ASSERT_EQ(scene.collisionRecords.size(), 9u);
    for (const S_CollisionMeshRecord* record : scene.collisionRecords) {
        EXPECT_TRUE(record->loaded);
        EXPECT_NE(record->staticMesh, nullptr);
    }
    sys::physics::S_RayHit hit;
    ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{70, 80, 5}, S_Vector3{0, 0, -20}, hit, true, nullptr));
    EXPECT_NEAR(hit.point.z, 0.0f, 1e-3f) << "a tile beyond the old ground";
    EXPECT_EQ(hit.material, 1) << "grass";
    // crate_b is turned 45 degrees: its corner reaches 1.41 along the game's x.
    ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{3.3f, -4.0f, 5}, S_Vector3{0, 0, -20}, hit, true, nullptr));
    EXPECT_NEAR(hit.point.z, 2.0f, 1e-3f) << "crate_b's top at its turned corner";
    EXPECT_EQ(hit.material, 2) << "wood";

    // The terrain: its model and the heightfield of the sample map, 60 units high.
    S_TerrainRecord& terrain = g_GameWorld.terrain;
    ASSERT_NE(terrain.model, nullptr);
    ASSERT_NE(terrain.element, nullptr);
    EXPECT_FLOAT_EQ(terrain.height, 60.0f);
    const float s = kHeightMapSize / 2047.0f;
    ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{4.0f + 700 * s, 4.0f + 900 * s, 90}, S_Vector3{0, 0, -99},
                                               hit, true, nullptr));
    EXPECT_NEAR(hit.point.z, tooling::SampleTerrainHeight(700, 900) * 60.0f, 0.05f);

    // The tiles: a 2 x 2 grid from (-100, -100), one paging its 'Q' texture.
    S_TerrainTileGrid& grid = scene.tileGrid;
    ASSERT_EQ(grid.tileFrames.size(), 4u);
    EXPECT_FLOAT_EQ(grid.origin[0], -50.0f);
    EXPECT_FLOAT_EQ(grid.origin[1], -50.0f);
    EXPECT_STREQ(grid.GetTileTextureName(0, 0), "xLightingMap_0000.dds");
    EXPECT_STREQ(grid.GetTileTextureName(1, 1), "QLightingMap_0101.dds");
    Ogre::MaterialPtr tile = Ogre::MaterialManager::getSingleton().getByName("Sample/Tile01", Ogre::RGN_AUTODETECT);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->getNumTechniques(), 2u);
    EXPECT_EQ(tile->getTechnique(1)->getPass(0)->getTextureUnitState(0)->getTextureName(), "x11_0001.dds");

    // Bodies dropped on the tiles and on the hills come to rest on them.
    sys::physics::C_RigidBody* onTile = DropBox(30, 40, 4);
    sys::physics::C_RigidBody* onHills = DropBox(4.0f + 700 * s, 4.0f + 900 * s, 80);
    Ogre::SceneNode* eye = scene.camera->GetNode();
    eye->setPosition(-30, 45, -40); // engine axes: above the tiles' south-west corner
    eye->lookAt(Ogre::Vector3(15, 0, 20), Ogre::Node::TS_WORLD);
    for (int i = 0; i < 300; ++i) {
        sys::physics::g_World->Step(1.0f / 50.0f);
        if (i % 30 == 0) {
            scene.Update(g_GameWorld, 1.0f / 50.0f);
            window->root()->renderOneFrame();
        }
    }
    EXPECT_NEAR(onTile->Transform().m[11], 0.5f, 0.05f);
    EXPECT_NEAR(onHills->Transform().m[11], tooling::SampleTerrainHeight(700, 900) * 60.0f + 0.5f, 0.3f);
#if !defined(__SANITIZE_ADDRESS__)
    // The engine's PNG writer frees with a deallocator the address sanitizer
    // stops at; that build checks the pixels only.
    window->window()->writeContentsToFile(std::string(here) + "/terrain_sample.png");
#endif
    Ogre::Image image(Ogre::PF_BYTE_RGBA, 640, 480);
    window->window()->copyContentsToMemory(Ogre::Box(0, 0, 640, 480), image.getPixelBox());
    const Ogre::ColourValue ground = image.getColourAt(320, 400, 0);
    EXPECT_GT(ground.g, ground.b) << "a grass tile in the lower middle";
    EXPECT_GT(ground.g, 0.25f);

    // Out over the hills: the terrain model follows the camera and its
    // program lifts it by the map, so it fills the lower half of the view.
    eye->setPosition(3000, 75, 3000);
    eye->lookAt(Ogre::Vector3(3400, 10, 3200), Ogre::Node::TS_WORLD);
    scene.Update(g_GameWorld, 1.0f / 50.0f);
    window->root()->renderOneFrame();
#if !defined(__SANITIZE_ADDRESS__)
    window->window()->writeContentsToFile(std::string(here) + "/terrain_hills.png");
#endif
    S_Vector3 at;
    terrain.model->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 3000.0f);
    EXPECT_FLOAT_EQ(at.y, 3000.0f);
    window->window()->copyContentsToMemory(Ogre::Box(0, 0, 640, 480), image.getPixelBox());
    const Ogre::ColourValue hills = image.getColourAt(320, 420, 0);
    const Ogre::ColourValue backdrop(0.5f, 0.6f, 0.8f);
    EXPECT_GT(std::fabs(hills.r - backdrop.r) + std::fabs(hills.b - backdrop.b), 0.1f) << "terrain below the horizon";
}

} // namespace
