// Renders the sample scene of the generated media with the GL render system
// (under Xvfb in the test command) and writes a screenshot,
// "osm_sample_scene.png" in the test's working folder.
#include "core/Package.h"
#include "scene/Camera.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/ModelManager.h"
#include "scene/OSM.h"
#include "support/HeadlessEngine.h"
#include "support/WindowEngine.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// An engine whose window is the root's auto-created one, as the game makes it.
struct AutoWindowEngine : tvtest::GameWindow {
    explicit AutoWindowEngine(const std::string& logFile) : GameWindow(logFile, false) {}
};

TEST(SampleRender, SampleSceneWithAPlacedModelAndAFileCamera)
{
    tvtest::TempFolder tmp;
    std::filesystem::create_directories(tmp / "work");
    std::filesystem::create_directories(tmp / "media");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string screenshot = std::string(here) + "/osm_sample_scene.png";

    auto window = std::make_unique<AutoWindowEngine>(std::string(here) + "/osm_render_log.txt");
    AutoWindowEngine& engine = *window;
    if (!engine.window())
        GTEST_SKIP() << "no X display for the GL render system";
    RegisterPackageArchives();
    // Whatever happens below: the cache and the engine go before the archive
    // factory, and the working folder comes back.
    struct Cleanup {
        std::unique_ptr<AutoWindowEngine>& window;
        std::string folder;
        ~Cleanup()
        {
            C_ModelManager::Instance().Clear();
            window.reset();
            UnregisterPackageArchives();
            (void)chdir(folder.c_str());
        }
    } cleanup{window, here};

    {
        // The media: written while the window's engine is there to serialise meshes.
        tvtest::WriteWholeFile(tmp / "media/sample.scn", tooling::BuildPackage(tooling::SampleSceneFiles()));
        tvtest::WriteWholeFile(tmp / "media/barrel.mdl", tooling::BuildPackage(tooling::SampleModelFiles()));
        // A file that holds only a camera aimed at a target.
        tvtest::WriteWholeFile(tmp / "media/viewpoint.mdl", tooling::BuildPackage({{"viewpoint.OSM", R"(<m>
            <cameras><camera name="eye" FOV="0.9"><position x="9" y="7" z="14"/>
              <target name="look"><position x="0" y="1" z="-2"/></target></camera></cameras></m>)"}}));
    }
        // An entity and a camera of one name on one node: the engine could not
        // keep both, so the file is refused.
        tvtest::WriteWholeFile(tmp / "media/twins.mdl", tooling::BuildPackage({{"twins.OSM", R"(<m>
            <entities><entity name="twin" filename="barrel.mesh"/></entities>
            <cameras><camera name="twin"/></cameras></m>)"}, {"barrel.mesh", tooling::SampleModelFiles()[1].bytes}}));
    ASSERT_EQ(chdir((tmp / "work").c_str()), 0);

    Ogre::SceneManager* sm = engine.scene();
    auto* scene = new C_OSM(sm->getRootSceneNode()->createChildSceneNode("PrimarySector"), FRAME_SCENE_ROOT);
    scene->Load("sample", "scene", nullptr, true);

    auto* viewpoint = new C_OSM(sm->getRootSceneNode()->createChildSceneNode("viewpoint"), FRAME_MODEL);
    viewpoint->Load("viewpoint", "model", nullptr, false);
    ASSERT_EQ(engine.window()->getNumViewports(), 1u) << "the file's camera took the empty window";
    auto* eye = dynamic_cast<C_Camera*>(viewpoint->FindChild(S_HashedName("eye"), FIND_RECURSIVE));
    ASSERT_NE(eye, nullptr);
    EXPECT_NEAR(eye->GetCamera()->getAspectRatio(), 640.0f / 480.0f, 1e-3);
    engine.window()->getViewport(0)->setBackgroundColour(Ogre::ColourValue(0.5f, 0.6f, 0.8f));

    auto* twins = new C_OSM(sm->getRootSceneNode()->createChildSceneNode("twins"), FRAME_MODEL);
    try {
        twins->Load("twins", "model", nullptr, false);
        ADD_FAILURE() << "no exception";
    } catch (const Ogre::RuntimeAssertionException& e) {
        EXPECT_EQ(e.getDescription(), "OSMSceneLoader: Error while loading cameras");
    }
    twins->Release();

    // Two barrels placed from one template, side by side.
    C_Model* barrels[2];
    for (int i = 0; i < 2; ++i) {
        barrels[i] = new C_Model();
        ASSERT_EQ(barrels[i]->Load("barrel"), 0);
        barrels[i]->SetParentNode(scene);
        barrels[i]->SetPosition(S_Vector3{-1.0f + 2.5f * i, 2.0f, 0.0f});
    }
    EXPECT_EQ(C_ModelManager::Instance().ModelCount(), 1u);

    engine.root()->renderOneFrame();
#if !defined(__SANITIZE_ADDRESS__)
    // The engine's PNG writer frees with a deallocator the address sanitizer
    // flags as mismatched; the pixels are checked from memory below anyway.
    engine.window()->writeContentsToFile(screenshot);
#endif

    Ogre::Image image(Ogre::PF_BYTE_RGBA, 640, 480);
    engine.window()->copyContentsToMemory(Ogre::Box(0, 0, 640, 480), image.getPixelBox());
    const Ogre::ColourValue sky = image.getColourAt(320, 5, 0);
    const Ogre::ColourValue ground = image.getColourAt(320, 470, 0);
    EXPECT_GT(sky.b, sky.g) << "background at the top";
    EXPECT_GT(ground.g, ground.b) << "the green ground fills the bottom";
    EXPECT_GT(ground.g, ground.r);

    for (C_Model* barrel : barrels)
        barrel->Release();
    viewpoint->Release();
    scene->Release();
}

} // namespace
