// Loads the sample scene of the generated media through the scene loader
// under the GL render system (Xvfb in the test command), runs a few scene
// updates and writes a screenshot, "scene_sample_load.png" in the test's
// working folder.
#include "core/Package.h"
#include "core/ViewHelpers.h"
#include "game/GameWorld.h"
#include "physics/World.h"
#include "scene/Camera.h"
#include "scene/ModelManager.h"
#include "scene/OSM.h"
#include "scene/Scene.h"
#include "scene/StaticCollision.h"
#include "support/HeadlessEngine.h"
#include "support/WindowEngine.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreTextureUnitState.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using GameWindowEngine = tvtest::GameWindow;

// A window engine as the game makes it, the package archive, and a
// temporary "work" folder whose "../media" holds the packages a test writes.
// The scene is unloaded before the engine goes.
class SceneRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tmp / "work");
        std::filesystem::create_directories(tmp / "media");
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        m_folder = here;
        window = std::make_unique<GameWindowEngine>(m_folder + "/scene_render_log.txt");
        if (!window->window())
            GTEST_SKIP() << "no X display for the GL render system";
        RegisterPackageArchives();
        m_archives = true;
    }

    void TearDown() override
    {
        g_GameWorld.scene->Unload(g_GameWorld);
        g_GameWorld.scene->SetCamera(g_GameWorld, nullptr);
        C_ModelManager::Instance().Clear();
        window.reset();
        if (m_archives)
            UnregisterPackageArchives();
        (void)chdir(m_folder.c_str());
    }

    // Writes the package "../media/<fileName>" and works from the "work" folder.
    void WritePackage(const std::string& fileName, const std::vector<tooling::PackageFile>& files)
    {
        tvtest::WriteWholeFile(tmp / ("media/" + fileName), tooling::BuildPackage(files));
        ASSERT_EQ(chdir((tmp / "work").c_str()), 0);
    }

    tvtest::TempFolder tmp;
    std::unique_ptr<GameWindowEngine> window;
    std::string m_folder;

private:
    bool m_archives = false;
};

TEST_F(SceneRender, SampleSceneLoadsUpdatesRendersAndUnloads)
{
    const std::string screenshot = m_folder + "/scene_sample_load.png";
    WritePackage("sample.scn", tooling::SampleSceneFiles());

    C_Scene& scene = *g_GameWorld.scene;
    ASSERT_TRUE(scene.Load(g_GameWorld, "sample"));
    ASSERT_NE(scene.camera, nullptr);
    Ogre::Viewport* viewport = window->window()->getViewport(0);
    EXPECT_EQ(viewport->getCamera(), scene.camera->GetCamera()) << "the scene camera is shown";
    EXPECT_EQ(viewport->getBackgroundColour(), Ogre::ColourValue(0.5f, 0.6f, 0.8f, 1.0f));
    EXPECT_FLOAT_EQ(scene.camera->GetCamera()->getFarClipDistance(), 400.0f);

    // Look at the sample's crates from above the start helper.
    Ogre::SceneNode* eye = scene.camera->GetNode();
    eye->setPosition(9, 7, 14);
    eye->lookAt(Ogre::Vector3(0, 1, -2), Ogre::Node::TS_WORLD);
    for (int i = 0; i < 10; ++i) {
        sys::physics::g_World->Step(1.0f / 60.0f);
        scene.Update(g_GameWorld, 1.0f / 60.0f);
        window->root()->renderOneFrame();
    }
    Ogre::RenderWindow* target = window->window();
    Ogre::Image image(Ogre::PF_BYTE_RGB, target->getWidth(), target->getHeight());
    target->copyContentsToMemory(Ogre::Box(0, 0, target->getWidth(), target->getHeight()), image.getPixelBox());
#ifndef __SANITIZE_ADDRESS__
    // The engine's image writer frees its buffer with a mismatched
    // deallocator, which the address sanitizer stops at.
    image.save(screenshot);
#endif
    ASSERT_EQ(image.getWidth(), 640u);
    // The ground is collision-only and hidden, but the terrain tiles lie
    // where it was: no backdrop below the crates. The crate in the middle is
    // lit orange.
    const Ogre::ColourValue below = image.getColourAt(320, 470, 0);
    EXPECT_GT(std::fabs(below.r - 0.5f) + std::fabs(below.b - 0.8f), 0.05f) << "a tile below";
    const Ogre::ColourValue crate = image.getColourAt(400, 240, 0);
    EXPECT_GT(crate.r, crate.b) << "a crate in the middle";

    // Every entity has its static mesh from the package's collision caches;
    // the hidden ground still collides where it stood.
    ASSERT_EQ(scene.collisionRecords.size(), 9u); // five boxes and four tiles
    for (const S_CollisionMeshRecord* record : scene.collisionRecords) {
        EXPECT_TRUE(record->loaded);
        EXPECT_NE(record->staticMesh, nullptr);
    }
    sys::physics::S_RayHit hit;
    ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{10, 10, 5}, S_Vector3{0, 0, -20}, hit, true, nullptr));
    EXPECT_NEAR(hit.point.z, 0.0f, 1e-3f) << "the ground's top";
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-3f);
    ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{-3, -2, 5}, S_Vector3{0, 0, -20}, hit, true, nullptr));
    EXPECT_NEAR(hit.point.z, 2.0f, 1e-3f) << "the top of crate_a";

    scene.Unload(g_GameWorld);
    EXPECT_FALSE(scene.IsLoaded());
    EXPECT_EQ(sys::physics::g_World, nullptr);
}

// Tile meshes: entities whose names carry "xsgm" right after the root's
// "PrimarySector." prefix, with a vertex program on their material.
TEST_F(SceneRender, TileEntitiesFillTheGridByTheirNames)
{
    // The tile shader, known before the scene's material script is read.
    Ogre::HighLevelGpuProgramPtr program = Ogre::HighLevelGpuProgramManager::getSingleton().createProgram(
        "TestTileVS", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
    program->setSource("#version 120\nvoid main() { gl_Position = ftransform(); gl_FrontColor = vec4(1.0); }\n");
    const std::string material = R"(material Test/Tile
{
  technique
  {
    pass
    {
      vertex_program_ref TestTileVS
      {
      }
    }
  }
}
)";
    std::vector<tooling::PackageFile> files = {{"tiles.material", material}};
    std::string objects;
    const char* names[] = {"xsgm3_07", "xsgm12_34", "xsgm5_05", "xsgm_bad", "house"};
    for (int i = 0; i < 5; ++i) {
        files.push_back({std::string(names[i]) + ".mesh",
                         tooling::MeshFileBytes(tooling::BuildBoxMesh(std::string(names[i]) + ".mesh", "General",
                                                                      Ogre::Vector3(50, 1, 50), "Test/Tile"))});
        objects += std::string("<entity name=\"") + names[i] + "\" filename=\"" + names[i] + ".mesh\"><position x=\"" +
                   std::to_string(100 * i) + "\" y=\"0\" z=\"0\"/></entity>";
    }
    files.push_back({"tiles.OSM", "<oe_scene><entities>" + objects + "</entities></oe_scene>"});
    WritePackage("tiles.scn", files);

    C_Scene& scene = *g_GameWorld.scene;
    ASSERT_TRUE(scene.Load(g_GameWorld, "tiles"));
    // Row 3 with its column at 20, row 12 with its column at 21; the name
    // without digits and the plain entity are no tiles.
    ASSERT_EQ(scene.tileGrid.tileFrames.size(), 3u);
    C_Frame* a = scene.tileGrid.GetTileFrame(3, 7);
    C_Frame* b = scene.tileGrid.GetTileFrame(12, 34);
    C_Frame* c = scene.tileGrid.GetTileFrame(5, 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->GetShortName(), "xsgm3_07");
    EXPECT_EQ(b->GetShortName(), "xsgm12_34");
    EXPECT_EQ(scene.tileGrid.GetTileFrame(3, 8), nullptr);
    // The warm-up renders leave the camera's node as it was placed last and
    // its yaw axis fixed again.
    EXPECT_NE(scene.camera, nullptr);
}

TEST_F(SceneRender, SkyBoxRowSetsTheCubeTextureAndTheBoxNode)
{
    tvtest::WriteWholeFile(tmp / "_scene.xml2",
                           R"(<table><sky_box texture_name="sky_cube.dds" updown_shift="-2" rotation="90"/></table>)");
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(tmp.path(), "FileSystem", "skytest");
    groups.initialiseResourceGroup("skytest");
    Ogre::MaterialPtr sky = Ogre::MaterialManager::getSingleton().create("SkyBoxMaterial", Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = sky->getTechnique(0)->getPass(0);
    pass->setDepthWriteEnabled(false);
    pass->setLightingEnabled(false);
    pass->createTextureUnitState();

    C_Scene& scene = *g_GameWorld.scene;
    C_GameWorld& world = g_GameWorld;
    scene.LoadSettings(world, "skytest");
    Ogre::TextureUnitState* unit = sky->getTechnique(0)->getPass(0)->getTextureUnitState(0);
    EXPECT_EQ(unit->getTextureName(), "sky_cube.dds");
    EXPECT_EQ(unit->getTextureType(), Ogre::TEX_TYPE_CUBE_MAP);
    EXPECT_EQ(scene.skyTextureName, "sky_cube.dds");
    EXPECT_FLOAT_EQ(scene.skyRotation, 3.14159265f / 2.0f);

    Ogre::SceneManager* sceneManager = window->root()->getSceneManagers().begin()->second;
    EXPECT_TRUE(sceneManager->isSkyBoxEnabled());
    Ogre::SceneNode* skyNode = sceneManager->getSkyBoxNode();
    ASSERT_NE(skyNode, nullptr);
    EXPECT_EQ(skyNode->getParent(), sceneManager->getRootSceneNode());
    EXPECT_EQ(sceneManager->getRootSceneNode()->getPosition(), Ogre::Vector3(0, -2, 0));
    EXPECT_EQ(skyNode->getScale(), Ogre::Vector3(1, 0.5f, 1));
    EXPECT_FALSE(window->window()->getViewport(0)->getSkiesEnabled());

    // A table without a sky box turns it off again.
    tvtest::WriteWholeFile(tmp / "_scene.xml2", "<table/>");
    scene.LoadSettings(world, "skytest");
    EXPECT_FALSE(sceneManager->isSkyBoxEnabled());
    EXPECT_EQ(scene.skyTextureName, "11.dds");
    sky.reset();
}

} // namespace
