/*
 * Tests how C_Scene::LoadSettings reads a scene's "_scene.xml2" table from a resource group. Each
 * row is passed on to scene fields and to global services: weather, sun, fog, camera, forest
 * request, shadows, grass, map view, stop-rain zones, dirt, flying objects and the distancer.
 * UseTable gives every test a fresh folder registered as its own numbered group, so one test's
 * table cannot be picked up by another. A step hook records which internal settings steps run and
 * in what order. TearDown releases the scene camera and clears the hook before the base fixture
 * resets the frame services.
 */
#include "arbor/Forest.h"
#include "effects/GfxEffects.h"
#include "effects/Grass.h"
#include "effects/Outdoor.h"
#include "game/GameWorld.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneInternal.h"
#include "scene/SceneTestSupport.h"
#include "ui/IngameHud.h"

#include <OgreCamera.h>
#include <OgreLight.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// RecordStep takes only a name, so the steps it sees go into this file-level vector, which the
// test clears before use.
std::vector<std::string> g_steps;
void RecordStep(const char* step)
{
    g_steps.push_back(step);
}

class SceneSettingsTest : public tvtest::SceneTest {
protected:
    // Writes the table into a folder of its own and makes that the group.
    std::string UseTable(const std::string& xml)
    {
        // The counter gives every call a new name, "scenesettings1" first, so the groups never
        // clash.
        const std::string group = "scenesettings" + std::to_string(++m_groups);
        const std::string folder = tmp / group;
        std::filesystem::create_directories(folder);
        // An empty string writes no file, leaving a group that has no table; the defaults test
        // relies on this.
        if (!xml.empty())
            tvtest::WriteWholeFile(folder + "/_scene.xml2", xml);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", group);
        Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup(group);
        return group;
    }

    void TearDown() override
    {
        // The scene's camera reference is released while the engine still exists, and the hook is
        // cleared so that no later test records into g_steps.
        scene.SetCamera(world, nullptr);
        SetSceneStepHook(nullptr);
        tvtest::SceneTest::TearDown();
    }

    tvtest::TempFolder tmp;
    C_GameWorld world;
    C_Scene scene;
    int m_groups = 0;
};

TEST_F(SceneSettingsTest, TableRowsReachTheSceneAndTheirServices)
{
    const std::string group = UseTable(R"(<table>
  <weather name="sunny"/>
  <sun x="3" y="0" z="4"/>
  <weather name="rain"/>
  <lensflare name="flare_a"/>
  <fog r="0.25" g="0.5" b="0.75" near="20" far="180"/>
  <camera near="0.5" far="500" fov="60"/>
  <arbor_forest/>
  <backdrop_color r="0.1" g="0.2" b="0.3"/>
  <shadows far_distance="40" r="0.3" g="0.3" b="0.4"/>
  <grass name="meadow"/>
  <mapper xmin="-100" xmax="100" ymin="-50" ymax="50" texture="map.dds"/>
  <stop_rain texture="roof" x1="10" y1="20" x2="30" y2="5" h1="1" h2="4"/>
  <stop_rain texture="tunnel" x1="0" y1="0" x2="1" y2="1" h1="0" h2="2"/>
  <dirt name="mud" faster_time="2.5"/>
  <fly model="bird" height_min="5" height_max="9" leftright_deltamax="2" rest_time_min="1" rest_time_max="4"
       speed_min="36" speed_max="72" safe_dist="15" sound="3" sound_delay="0.5"/>
  <distancer value_dont_touch="1.5"/>
</table>)");
    scene.LoadSettings(world, group);

    // No "id" on the root: scene number 11.
    EXPECT_EQ(scene.sceneNumber, 11);
    // Both weather rows are kept in table order, even though a sun row stands between them.
    EXPECT_EQ(scene.weatherPresets, (std::vector<std::string>{"sunny", "rain"}));
    // Sun (3,0,4) has length 5, so it becomes (0.6,0,0.8).
    EXPECT_FLOAT_EQ(scene.sunDirection[0], 0.6f);
    EXPECT_FLOAT_EQ(scene.sunDirection[1], 0.0f);
    EXPECT_FLOAT_EQ(scene.sunDirection[2], 0.8f);
    EXPECT_EQ(g_SunFlareName, "flare_a");
    EXPECT_FLOAT_EQ(scene.fogColour[0], 0.25f);
    EXPECT_FLOAT_EQ(scene.fogColour[2], 0.75f);
    EXPECT_FLOAT_EQ(scene.fogStart, 20.0f);
    EXPECT_FLOAT_EQ(scene.fogEnd, 180.0f);
    // The view distance follows the camera row's far value of 500.
    EXPECT_FLOAT_EQ(scene.viewDistance, 500.0f);
    ASSERT_NE(scene.camera, nullptr);
    EXPECT_FLOAT_EQ(scene.camera->GetCamera()->getNearClipDistance(), 0.5f);
    EXPECT_FLOAT_EQ(scene.camera->GetCamera()->getFarClipDistance(), 500.0f);
    EXPECT_TRUE(g_ForestRequest.wanted);
    // An arbor_forest row with no attributes asks for the forest at the default distances of 50
    // and 150.
    EXPECT_FLOAT_EQ(g_ForestRequest.nearDistance, 50.0f);
    EXPECT_FLOAT_EQ(g_ForestRequest.farDistance, 150.0f);
    EXPECT_FLOAT_EQ(scene.backdropColour[1], 0.2f);
    // Shadow distance is three quarters of the table's far distance.
    EXPECT_FLOAT_EQ(scene.shadowDistance, 30.0f);
    EXPECT_FLOAT_EQ(world.effects->shadowColour[2], 0.4f);
    EXPECT_EQ(GetGrassManager()->GetName(), "meadow");
    EXPECT_EQ(MapViewManager::s_scene.texture, "map.dds");
    EXPECT_FLOAT_EQ(MapViewManager::s_scene.xmin, -100.0f);
    EXPECT_FLOAT_EQ(MapViewManager::s_scene.ymax, 50.0f);

    ASSERT_EQ(g_StopRainZones.size(), 2u);
    const S_StopRainZone& roof = g_StopRainZones[0];
    EXPECT_EQ(roof.texture, "roof");
    EXPECT_FLOAT_EQ(roof.x, 10.0f);
    // The zone is built from the corners: x = x1 = 10, y = -y1 = -20, w = x2 - x1 = 20, h = y1 -
    // y2 = 15, z = h1 = 1, and height = h2 - h1 = 3.
    EXPECT_FLOAT_EQ(roof.y, -20.0f);
    EXPECT_FLOAT_EQ(roof.w, 20.0f);
    EXPECT_FLOAT_EQ(roof.h, 15.0f);
    EXPECT_FLOAT_EQ(roof.z, 1.0f);
    EXPECT_FLOAT_EQ(roof.height, 3.0f);
    EXPECT_EQ(g_StopRainZones[1].texture, "tunnel");

    EXPECT_EQ(world.effects->dirtName, "mud");
    EXPECT_FLOAT_EQ(world.effects->dirtDivisor, 2.5f);

    ASSERT_EQ(g_FlyObjects.size(), 1u);
    const S_FlyObject& bird = g_FlyObjects[0];
    EXPECT_EQ(bird.model, "bird");
    EXPECT_FLOAT_EQ(bird.heightMin, 5.0f);
    // The ranges are max minus min: height 9 - 5 = 4, rest 4 - 1 = 3, and speed (72 - 36) / 3.6 =
    // 10 m/s.
    EXPECT_FLOAT_EQ(bird.heightRange, 4.0f);
    EXPECT_FLOAT_EQ(bird.restTimeRange, 3.0f);
    // 36 km/h is 10 m/s in single precision.
    EXPECT_EQ(bird.speedMin, 10.0f);
    EXPECT_FLOAT_EQ(bird.speedRange, 10.0f);
    EXPECT_EQ(bird.sound, 3);
    EXPECT_FLOAT_EQ(bird.soundDelay, 0.5f);
    EXPECT_FLOAT_EQ(g_DistanceValue, 1.5f);
}

// A full table is loaded first so that each default below visibly replaces an earlier value rather
// than simply never being set.
TEST_F(SceneSettingsTest, MissingTableLeavesTheDefaults)
{
    // A previous scene's settings.
    const std::string first = UseTable(R"(<table id="4">
  <weather name="fog"/><lensflare name="f"/><grass name="g"/><arbor_forest near="10" far="20"/>
  <fog r="1" g="1" b="1"/><camera near="1" far="900"/><shadows far_distance="100"/>
  <stop_rain texture="t"/><fly model="m"/>
</table>)");
    scene.LoadSettings(world, first);
    EXPECT_EQ(scene.sceneNumber, 4);
    EXPECT_FLOAT_EQ(g_ForestRequest.nearDistance, 10.0f);
    EXPECT_FLOAT_EQ(g_ForestRequest.farDistance, 20.0f);
    C_Camera* firstCamera = scene.camera;

    SetSceneStepHook(RecordStep);
    g_steps.clear();
    scene.LoadSettings(world, UseTable(""));
    // The defaults step runs before the table step even when there is no table, which is how every
    // earlier value gets reset.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"SettingsDefaults", "SettingsTable"}));

    EXPECT_FLOAT_EQ(scene.viewDistance, 240.0f);
    EXPECT_FLOAT_EQ(scene.fogColour[0], 0.5f);
    EXPECT_FLOAT_EQ(scene.fogColour[1], 0.5f);
    EXPECT_FLOAT_EQ(scene.fogColour[2], 0.5f);
    EXPECT_FLOAT_EQ(scene.shadowDistance, 12.0f);
    EXPECT_EQ(scene.skyTextureName, "11.dds");
    EXPECT_TRUE(scene.weatherPresets.empty());
    EXPECT_TRUE(g_StopRainZones.empty());
    EXPECT_FALSE(g_ForestRequest.wanted);
    EXPECT_TRUE(g_SunFlareName.empty());
    EXPECT_TRUE(GetGrassManager()->GetName().empty());
    // A new scene camera with the default clip distances.
    ASSERT_NE(scene.camera, nullptr);
    // The second load makes a new camera. A count of 1 means the scene holds the only reference to
    // it.
    EXPECT_NE(scene.camera, firstCamera);
    EXPECT_EQ(scene.camera->GetRefCount(), 1);
    EXPECT_FLOAT_EQ(scene.camera->GetCamera()->getNearClipDistance(), 0.1f);
    // The default far clip equals the default view distance of 240.
    EXPECT_FLOAT_EQ(scene.camera->GetCamera()->getFarClipDistance(), 240.0f);
    EXPECT_EQ(sceneManager()->getFogMode(), Ogre::FOG_NONE);
    // The flying objects of the previous scene do not stay.
    EXPECT_TRUE(g_FlyObjects.empty());
}

// Rows that lack their key attribute are skipped and logged: weather without name, fly without
// model (even with other attributes), lensflare without name. Other rows still apply.
TEST_F(SceneSettingsTest, RowsLackingTheirNamesAreSkipped)
{
    scene.LoadSettings(world, UseTable(R"(<table id="7">
  <weather/><weather name="storm"/><fly speed_min="1"/><lensflare/><camera near="0" far="300"/>
  <arbor_forest near="60"/>
</table>)"));
    EXPECT_EQ(scene.sceneNumber, 7);
    EXPECT_EQ(scene.weatherPresets, (std::vector<std::string>{"storm"}));
    EXPECT_TRUE(g_FlyObjects.empty());
    EXPECT_TRUE(g_SunFlareName.empty());
    EXPECT_FLOAT_EQ(g_ForestRequest.nearDistance, 60.0f);
    // Only near is given, so far keeps its default of 150.
    EXPECT_FLOAT_EQ(g_ForestRequest.farDistance, 150.0f);
    // A near plane at the eye is refused by the engine; the default stays.
    EXPECT_FLOAT_EQ(scene.camera->GetCamera()->getNearClipDistance(), 0.1f);
    // The refused near plane does not stop the far value of 300 from applying.
    EXPECT_FLOAT_EQ(scene.viewDistance, 300.0f);
    const std::string log = engine.LogText();
    EXPECT_NE(log.find("\"weather\" without \"name\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"fly\" without \"model\""), std::string::npos) << log;
}

// The node starts yawed by 40 degrees. Loading a sun of (0,0,-5), which normalises to (0,0,-1),
// replaces that yaw with identity, so the light's world direction comes out as (0,0,-1).
TEST_F(SceneSettingsTest, SunLightTurnsToTheNormalisedDirection)
{
    Ogre::SceneNode* node = sceneManager()->getRootSceneNode()->createChildSceneNode();
    node->setOrientation(Ogre::Quaternion(Ogre::Degree(40), Ogre::Vector3::UNIT_Y));
    Ogre::Light* light = sceneManager()->createLight();
    light->setType(Ogre::Light::LT_DIRECTIONAL);
    node->attachObject(light);
    scene.sunLight = light;
    scene.LoadSettings(world, UseTable(R"(<table><sun x="0" y="0" z="-5"/></table>)"));
    EXPECT_FLOAT_EQ(scene.sunDirection[2], -1.0f);
    EXPECT_TRUE(node->getOrientation().equals(Ogre::Quaternion::IDENTITY, Ogre::Radian(1e-6f)));
    EXPECT_TRUE(light->getDerivedDirection().positionEquals(Ogre::Vector3(0, 0, -1)));
}

TEST(SceneSettings, ZeroSunDirectionBecomesAnAxis)
{
    struct Case {
        float in[3];
        float out[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 0, -1e-9f}, {0, 0, -1}},
        {{-1e-5f, 2e-5f, 0}, {-1, 2e-5f, 0}},
        {{0, 1e-5f, 3e-5f}, {0, 1, 3e-5f}},
        {{0, 2, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        float d[3] = {c.in[0], c.in[1], c.in[2]};
        NormaliseSunDirection(d);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(d[i], c.out[i]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

} // namespace
