/*
 * Drives the game world's scene record through loading, reloading, failing, unloading and
 * updating, and checks the order of its named steps. A hook installed in SetUp appends each step
 * name to g_steps, and tests compare that list with kLoadSteps and kUnloadSteps or with lists
 * built from them. WriteScene and WritePackage put packages in "../media" before each Load, since
 * Load reads them from there. Because g_GameWorld is global, TearDown unloads it before the
 * fixture drops the engine, so no test inherits the last one's scene. Beyond step order, the tests
 * check the physics world, the settings table, the particle timer, scene animations, camera
 * warm-up and the scene record's own life.
 */
#include "effects/Outdoor.h"
#include "game/GameWorld.h"
#include "physics/World.h"
#include "scene/Camera.h"
#include "scene/FrameKinds.h"
#include "scene/OsmFixture.h"
#include "scene/Particle.h"
#include "scene/Scene.h"
#include "tools/lib/SceneMedia.h"

#include <OgreLight.h>

#include <string>
#include <vector>

namespace {

// Global because the hook is a plain function pointer taking only the step name.
std::vector<std::string> g_steps;
void RecordStep(const char* step)
{
    // Stored as std::string, so the list holds copies of the names.
    g_steps.push_back(step);
}

// The steps of a load when nothing was loaded before; a reload puts kUnloadSteps between "Unload"
// and "CreateRoot".
const std::vector<std::string> kLoadSteps = {
    "LoaderStart", "Unload",      "CreateRoot",      "LoadOSM",       "CreateWorld",
    "LoadMaterials", "LoadStaticCollision", "LoadSettings", "SettingsDefaults", "SettingsTable",
    "SetupFog",    "CollectTiles", "WarmUpTiles",     "ComputeOrigin"};
// The steps of unloading a loaded scene, in order; with nothing loaded Unload records none of
// them.
const std::vector<std::string> kUnloadSteps = {
    "DestroyTerrain", "CloseInterface", "ClearTiles",  "DestroyForest",     "ClearMaterials", "DestroyWorld",
    "DestroyGrass",   "ClearCollision", "ReleaseRoot", "DestroyAnimations", "ClearBakedTracks"};

class SceneLoadTest : public tvtest::OsmFixture {
protected:
    void SetUp() override
    {
        tvtest::OsmFixture::SetUp();
        // The list is cleared after the base SetUp, then the hook is installed, so each test sees
        // only its own steps.
        g_steps.clear();
        SetSceneStepHook(RecordStep);
    }

    void TearDown() override
    {
        // The hook goes first, so the unload below writes nothing into g_steps. Unloading before
        // the base teardown removes the scene while the engine it uses still exists.
        SetSceneStepHook(nullptr);
        scene().Unload(g_GameWorld);
        tvtest::OsmFixture::TearDown();
    }

    // A scene package "<name>.scn" with one box and, unless table is empty, a settings table.
    void WriteScene(const std::string& name, const std::string& table)
    {
        // The scene file names one entity, "box", whose mesh "box.mesh" travels in the same
        // package.
        std::vector<tooling::PackageFile> files = {
            {name + ".OSM", R"(<oe_scene><entities>
                <entity name="box" filename="box.mesh"><position x="1" y="2" z="3"/></entity>
              </entities></oe_scene>)"},
            {"box.mesh", Box("box.mesh")}};
        // With an empty table the package has no "_scene.xml2", so the scene loads with its
        // default settings.
        if (!table.empty())
            files.push_back({"_scene.xml2", table});
        WritePackage(name + ".scn", files);
    }

    static C_Scene& scene() { return *g_GameWorld.scene; }
};

TEST_F(SceneLoadTest, TheSampleSceneLoadsInItsSteps)
{
    WritePackage("sample.scn", tooling::SampleSceneFiles());
    ASSERT_TRUE(scene().Load(g_GameWorld, "sample"));
    // With nothing loaded before, "Unload" is still recorded as a marker, but none of the unload
    // steps follow it.
    EXPECT_EQ(g_steps, kLoadSteps);

    EXPECT_TRUE(scene().IsLoaded());
    EXPECT_STREQ(scene().GetName(), "sample");
    EXPECT_EQ(scene().GetResourceGroup(), "scenesample");
    ASSERT_NE(scene().rootFrame, nullptr);
    EXPECT_EQ(scene().rootFrame->GetType(), FRAME_SCENE_ROOT);
    EXPECT_EQ(scene().rootFrame->GetNode()->getName(), "PrimarySector");
    EXPECT_EQ(scene().rootFrame->GetNode()->getParent(), SceneManager()->getRootSceneNode());
    EXPECT_EQ(g_FrameServices.sceneRoot, scene().rootFrame);

    // The physics world of the scene: Z down gravity, 20 ms steps.
    ASSERT_NE(sys::physics::g_World, nullptr);
    EXPECT_FLOAT_EQ(sys::physics::g_World->StepLength(), 0.02f);
    dVector3 gravity;
    dWorldGetGravity(sys::physics::g_World->OdeWorld(), gravity);
    // The gravity is compared as the float -9.81 widened to double, which is the value the world
    // holds; the literal double -9.81 would differ in the last bits.
    EXPECT_DOUBLE_EQ(gravity[2], static_cast<double>(-9.81f));
    EXPECT_EQ(dWorldGetQuickStepNumIterations(sys::physics::g_World->OdeWorld()), 16);

    // The settings table of the sample scene.
    EXPECT_EQ(scene().weatherPresets, (std::vector<std::string>{"sunny", "overcast"}));
    EXPECT_EQ(scene().sceneNumber, 11);
    EXPECT_FLOAT_EQ(scene().viewDistance, 400.0f);
    ASSERT_NE(scene().camera, nullptr);
    EXPECT_EQ(scene().camera->GetRefCount(), 1);
    // The sample's directional light is the sun, turned to the table's direction.
    ASSERT_NE(scene().sunLight, nullptr);
    EXPECT_EQ(scene().sunLight->getType(), Ogre::Light::LT_DIRECTIONAL);
    EXPECT_NEAR(scene().sunLight->getDerivedDirection().length(), 1.0f, 1e-5f);
    EXPECT_EQ(g_FlyObjects.size(), 1u);
}

TEST_F(SceneLoadTest, LoadingASecondSceneUnloadsTheFirst)
{
    WriteScene("first", R"(<table><weather name="a"/></table>)");
    WriteScene("Second", R"(<table><weather name="b"/><weather name="c"/></table>)");
    ASSERT_TRUE(scene().Load(g_GameWorld, "first"));
    sys::physics::C_World* firstWorld = sys::physics::g_World;
    C_Frame* firstRoot = scene().rootFrame;
    g_steps.clear();

    ASSERT_TRUE(scene().Load(g_GameWorld, "Second"));
    std::vector<std::string> expected = {"LoaderStart", "Unload"};
    expected.insert(expected.end(), kUnloadSteps.begin(), kUnloadSteps.end());
    // begin() + 2 skips "LoaderStart" and "Unload", already in expected: 2 + 11 unload steps + 12
    // load steps gives 25 names.
    expected.insert(expected.end(), kLoadSteps.begin() + 2, kLoadSteps.end());
    EXPECT_EQ(g_steps, expected);

    // The name is kept lower-cased; the group is the package's own.
    EXPECT_STREQ(scene().GetName(), "second");
    // The name is lower-cased but the group keeps the package's case, "Second" giving
    // "sceneSecond".
    EXPECT_EQ(scene().GetResourceGroup(), "sceneSecond");
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // The first scene's group was removed during the unload.
    EXPECT_FALSE(groups.resourceGroupExists("scenefirst"));
    EXPECT_TRUE(groups.resourceGroupExists("sceneSecond"));
    EXPECT_EQ(scene().weatherPresets, (std::vector<std::string>{"b", "c"}));
    EXPECT_NE(scene().rootFrame, nullptr);
    EXPECT_NE(sys::physics::g_World, nullptr);
    (void)firstWorld;
    (void)firstRoot;
    // One scene root node at a time.
    EXPECT_EQ(SceneManager()->getRootSceneNode()->numChildren() > 0, true);
    // Counts root children whose name holds "PrimarySector"; a reload that did not release the old
    // root would make this 2.
    int roots = 0;
    for (Ogre::Node* child : SceneManager()->getRootSceneNode()->getChildren())
        roots += child->getName().find("PrimarySector") != std::string::npos;
    EXPECT_EQ(roots, 1);
}

TEST_F(SceneLoadTest, AFailedLoadLeavesNoScene)
{
    WriteScene("good", "");
    ASSERT_TRUE(scene().Load(g_GameWorld, "good"));
    g_steps.clear();
    EXPECT_FALSE(scene().Load(g_GameWorld, "missing"));
    // The previous scene went first; nothing after the scene file ran.
    std::vector<std::string> expected = {"LoaderStart", "Unload"};
    expected.insert(expected.end(), kUnloadSteps.begin(), kUnloadSteps.end());
    // The load stopped at "LoadOSM" because "missing.scn" did not exist; no step after it ran.
    expected.insert(expected.end(), {"CreateRoot", "LoadOSM"});
    EXPECT_EQ(g_steps, expected);
    EXPECT_FALSE(scene().IsLoaded());
    EXPECT_EQ(scene().rootFrame, nullptr);
    EXPECT_EQ(scene().camera, nullptr);
    EXPECT_EQ(sys::physics::g_World, nullptr);
    EXPECT_EQ(g_FrameServices.sceneRoot, nullptr);
    EXPECT_FALSE(Ogre::ResourceGroupManager::getSingleton().resourceGroupExists("scenemissing"));
    EXPECT_NE(engine->LogText().find("scene 'missing' not loaded"), std::string::npos);

    // A scene can be loaded again afterwards, the missing one too once it is there.
    WriteScene("missing", "");
    EXPECT_TRUE(scene().Load(g_GameWorld, "missing")) << engine->LogText();
    // A null name is refused.
    EXPECT_FALSE(scene().Load(g_GameWorld, nullptr));
    // A name reaching outside the media folder is refused, though "good.scn" exists.
    EXPECT_FALSE(scene().Load(g_GameWorld, "../good"));
}

TEST_F(SceneLoadTest, UnloadClearsTheSceneState)
{
    WritePackage("sample.scn", tooling::SampleSceneFiles());
    ASSERT_TRUE(scene().Load(g_GameWorld, "sample"));
    ASSERT_NE(scene().sunLight, nullptr);
    g_steps.clear();
    scene().Unload(g_GameWorld);
    // Calling Unload directly records only the unload steps, without "LoaderStart" or "Unload".
    EXPECT_EQ(g_steps, kUnloadSteps);
    EXPECT_FALSE(scene().IsLoaded());
    EXPECT_EQ(scene().sunLight, nullptr);
    EXPECT_EQ(scene().camera, nullptr);
    EXPECT_EQ(scene().rootFrame, nullptr);
    EXPECT_EQ(sys::physics::g_World, nullptr);
    EXPECT_FALSE(SceneManager()->hasLight("sample_sun"));

    // Nothing more to unload.
    g_steps.clear();
    scene().Unload(g_GameWorld);
    // A second unload of an empty scene records nothing.
    EXPECT_TRUE(g_steps.empty());
}

TEST_F(SceneLoadTest, UpdateRunsWithTheSceneCamera)
{
    // Without a camera the update stops before the timers.
    g_ParticleCheckTimer = 1.0f;
    scene().Update(g_GameWorld, 0.5f);
    EXPECT_FLOAT_EQ(g_ParticleCheckTimer, 1.0f);

    WriteScene("upd", "");
    ASSERT_TRUE(scene().Load(g_GameWorld, "upd"));
    g_ParticleCheckTimer = 1.0f;
    scene().Update(g_GameWorld, 0.5f);
    // With a camera, the timer counts down: 1.0 - 0.5 = 0.5.
    EXPECT_FLOAT_EQ(g_ParticleCheckTimer, 0.5f);
    // Below zero the finished particles are swept and the 2-second timer restarts.
    scene().Update(g_GameWorld, 0.75f);
    // 0.5 - 0.75 = -0.25 falls below zero, so the sweep runs and the timer is set to 2.0.
    EXPECT_FLOAT_EQ(g_ParticleCheckTimer, 2.0f);
    g_GameWorld.suspended = 1;
    scene().Update(g_GameWorld, 0.5f);
    g_GameWorld.suspended = 0;
    // Suspended, the timer still counts down: 2.0 - 0.5 = 1.5.
    EXPECT_FLOAT_EQ(g_ParticleCheckTimer, 1.5f);
}

TEST_F(SceneLoadTest, UpdateRunsItsStepsInOrder)
{
    WriteScene("order", "");
    ASSERT_TRUE(scene().Load(g_GameWorld, "order"));
    scene().Update(g_GameWorld, 0.25f); // the tile flags were due: their timer starts again
    g_ParticleCheckTimer = 1.0f;

    g_steps.clear();
    // Only 0.1 s has passed since the tile flags were refreshed, so "TileFlags" is absent.
    scene().Update(g_GameWorld, 0.1f);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"ForestCamera", "EffectsView", "TilePaging", "Animations",
                                                 "TerrainPlacement"}));
    g_steps.clear();
    // 0.1 + 0.15 = 0.25 s is enough for the tile flags to run again.
    scene().Update(g_GameWorld, 0.15f); // 0.25 s since the last refresh
    EXPECT_EQ(g_steps, (std::vector<std::string>{"ForestCamera", "EffectsView", "TilePaging", "Animations",
                                                 "TerrainPlacement", "TileFlags"}));
    g_steps.clear();
    // The timer was 1.0, so after 1.0 s it is below zero and "ParticleSweep" runs right after
    // "ForestCamera".
    scene().Update(g_GameWorld, 1.0f); // the particle timer runs out
    EXPECT_EQ(g_steps, (std::vector<std::string>{"ForestCamera", "ParticleSweep", "EffectsView", "TilePaging",
                                                 "Animations", "TerrainPlacement", "TileFlags"}));
    // Suspended: no forest camera, tile paging or terrain placement.
    g_GameWorld.suspended = 1;
    g_steps.clear();
    scene().Update(g_GameWorld, 0.05f);
    g_GameWorld.suspended = 0;
    EXPECT_EQ(g_steps, (std::vector<std::string>{"EffectsView", "Animations"}));
}

TEST_F(SceneLoadTest, SceneAnimationsPlayOnTheClockFromTheirInitialState)
{
    WriteScene("anim", "");
    ASSERT_TRUE(scene().Load(g_GameWorld, "anim"));
    Ogre::SceneNode* node = SceneManager()->getRootSceneNode()->createChildSceneNode("animated");
    node->setPosition(0, 5, 0);
    node->setInitialState();
    // 1 unit along x per second, for longer than any test runs.
    Ogre::Animation* animation = SceneManager()->createAnimation("slide", 100000.0f);
    Ogre::NodeAnimationTrack* track = animation->createNodeTrack(0, node);
    track->createNodeKeyFrame(0.0f)->setTranslate(Ogre::Vector3::ZERO);
    track->createNodeKeyFrame(100000.0f)->setTranslate(Ogre::Vector3(100000, 0, 0));
    for (int i = 0; i < 3; ++i) {
        scene().Update(g_GameWorld, 0.5f);
        // Not added up frame after frame: each frame starts from the initial state.
        EXPECT_NEAR(node->getPosition().x, GetSceneAnimationClock(), 1e-2f);
        EXPECT_FLOAT_EQ(node->getPosition().y, 5.0f);
    }
}

TEST_F(SceneLoadTest, ObjectsHangUnderTheSceneRoot)
{
    WriteScene("hang", "");
    ASSERT_TRUE(scene().Load(g_GameWorld, "hang"));
    C_Frame* frame = new C_Point("car_model");
    // The frame's node is hung under the scene root's node.
    SetParentNodeOf(frame, scene());
    EXPECT_EQ(frame->GetNode()->getParent(), scene().rootFrame->GetNode());
    // A null frame is accepted and ignored.
    SetParentNodeOf(nullptr, scene()); // nothing to hang
    frame->Release();
}

TEST_F(SceneLoadTest, WarmUpViewportPutsTheCameraBack)
{
    WarmUpViewport(g_GameWorld); // no scene camera yet: nothing to do
    WriteScene("warm", "");
    ASSERT_TRUE(scene().Load(g_GameWorld, "warm"));
    Ogre::SceneNode* node = scene().camera->GetNode();
    node->setPosition(3, 4, 5);
    node->lookAt(Ogre::Vector3(10, 4, 5), Ogre::Node::TS_WORLD);
    // The orientation is saved to compare once the warm-up has moved the camera.
    const Ogre::Quaternion orientation = node->getOrientation();
    // No window here, so no viewport to render: the camera only moves and comes back.
    WarmUpViewport(g_GameWorld);
    EXPECT_EQ(node->getPosition(), Ogre::Vector3(3, 4, 5));
    EXPECT_TRUE(node->getOrientation().equals(orientation, Ogre::Radian(1e-6f)));
}

TEST(SceneRecordLife, CreateAndDestroy)
{
    // The scene record's defaults: view distance 240 (the sample table raises it to 400), and a
    // current tile of (-100, -100).
    C_GameWorld world; // makes its scene record
    ASSERT_NE(world.scene, nullptr);
    EXPECT_FALSE(world.scene->IsLoaded());
    EXPECT_FLOAT_EQ(world.scene->viewDistance, 240.0f);
    EXPECT_EQ(world.scene->tileGrid.currentTile[0], -100);
    EXPECT_EQ(world.scene->tileGrid.currentTile[1], -100);
    EXPECT_TRUE(world.scene->name.empty());
    // Destroying nulls the pointer, so a second destroy has nothing to do; CreateScene builds a
    // fresh record.
    DestroyScene(world);
    EXPECT_EQ(world.scene, nullptr);
    DestroyScene(world); // nothing left to destroy
    CreateScene(world);
    EXPECT_NE(world.scene, nullptr);
}

} // namespace
