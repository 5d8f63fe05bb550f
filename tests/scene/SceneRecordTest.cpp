/*
 * Unit tests for scene helpers: tile-name parsing, direction normalisation, the weather mode
 * switch, camera reference counting in SetCamera and terrain-tile collection. The last two use the
 * headless engine fixture from SceneTestSupport, because cameras and entities need a scene
 * manager. The other three are plain tests that need no engine.
 */
#include "core/Random.h"
#include "effects/GfxEffects.h"
#include "game/GameWorld.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneInternal.h"
#include "scene/SceneTestSupport.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>

#include <set>
#include <string>

namespace {

// The flag "xsgm" sits right after the 14 characters of "scene_tile_001", so the row starts at 18.
// The column follows the underscore after the row.
TEST(SceneTileNames, RowAndColumnFromTheName)
{
    struct Case {
        const char* name;
        bool ok;
        int row, column;
    } cases[] = {
        {"scene_tile_001xsgm3_07", true, 3, 7},     // one-digit row: column at 20
        {"scene_tile_001xsgm12_34", true, 12, 34},  // two-digit row: column at 21
        {"scene_tile_001XSGM9_0.lod", true, 9, 0},  // the flag in any letter case
        {"scene_tile_001xsgm0_99", true, 0, 99},
        {"scene_tile_001xsgm10_5", true, 10, 5},
        {"scene_tile_001xsgm", false, 0, 0},        // too short for a row
        {"tilexsgm3_07", false, 0, 0},              // flag not at 14
        {"scene_tile_001abcd3_07", false, 0, 0},
        {"scene_tile_001xsgmA_07", false, 0, 0},    // no digit for the row
        {"scene_tile_001xsgm-3_07", false, 0, 0},   // no negative rows
        {"scene_tile_001xsgm123_4", false, 0, 0},   // rows stop at 99
        {"scene_tile_001xsgm3_", false, 0, 0},      // no column
        {"scene_tile_001xsgm3_999", false, 0, 0},   // columns stop at 99
        {"scene_tile_001xsgm99999999999_1", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting both outputs at -7 shows that a refused name writes neither output, and that an
        // accepted name overwrites both.
        int row = -7, column = -7;
        // Streaming a null char pointer into the message would be undefined, so the null case
        // prints a placeholder instead.
        EXPECT_EQ(ParseTileName(c.name, row, column), c.ok) << (c.name ? c.name : "(null)");
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.name;
            EXPECT_EQ(column, c.column) << c.name;
        } else {
            EXPECT_EQ(row, -7);
            EXPECT_EQ(column, -7);
        }
    }
}

// (3,4) is scaled by its length 5 to give (0.6,0.8). Vectors near zero are not divided: the first
// non-zero component becomes its sign and the rest stay as they are, so (-1e-5,1e-6) gives
// (-1,1e-6). An all-zero vector becomes (0,1).
TEST(SceneDirection, HorizontalDirectionRule)
{
    struct Case {
        float in[2];
        float out[2];
    } cases[] = {
        {{1, 0}, {1, 0}},     {{3, 4}, {0.6f, 0.8f}}, {{0, 0}, {0, 1}},
        {{0, -1e-9f}, {0, -1}}, {{-1e-5f, 1e-6f}, {-1, 1e-6f}},
    };
    for (const Case& c : cases) {
        float d[2] = {c.in[0], c.in[1]};
        NormaliseDirection2D(d);
        EXPECT_FLOAT_EQ(d[0], c.out[0]);
        EXPECT_FLOAT_EQ(d[1], c.out[1]);
    }
}

TEST(SceneWeather, ModesChooseThePreset)
{
    C_GameWorld world;
    C_Scene scene;
    // Each call first writes "untouched", so a mode that leaves the preset alone shows up as that
    // marker. Mode 0 clears it, 1 takes the first preset, 2 draws one at random, and 3 or -1
    // change nothing.
    auto apply = [&](int mode) {
        world.effects->weatherName = "untouched";
        scene.ApplyWeather(world, mode);
        return world.effects->weatherName;
    };
    // An empty list gives the default weather for every mode.
    EXPECT_EQ(apply(0), "");
    EXPECT_EQ(apply(1), "");
    EXPECT_EQ(apply(2), "");
    EXPECT_EQ(apply(3), "untouched");

    scene.weatherPresets = {"sunny", "rain", "fog"};
    EXPECT_EQ(apply(0), "");
    EXPECT_EQ(apply(1), "sunny");
    EXPECT_EQ(apply(-1), "untouched");
    // Seeding first makes the 60 draws repeat on every run. Seeing all three names shows that the
    // draw can reach each entry of the list.
    GameSrand(1234);
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        const std::string chosen = apply(2);
        EXPECT_TRUE(chosen == "sunny" || chosen == "rain" || chosen == "fog") << chosen;
        seen.insert(chosen);
    }
    EXPECT_EQ(seen.size(), 3u);
    // The same seed, the same choice.
    GameSrand(99);
    const std::string first = apply(2);
    GameSrand(99);
    EXPECT_EQ(apply(2), first);
}

class SceneRecordTest : public tvtest::SceneTest {};

// A new camera starts at a count of 1, held by the test. SetCamera adds one reference and releases
// the camera it replaces, and nullptr only releases.
TEST_F(SceneRecordTest, SetCameraHoldsOneReference)
{
    C_GameWorld world;
    C_Scene scene;
    C_Camera* a = new C_Camera("camera_a");
    C_Camera* b = new C_Camera("camera_b");
    scene.SetCamera(world, a);
    EXPECT_EQ(a->GetRefCount(), 2);
    scene.SetCamera(world, b);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(scene.camera, b);
    scene.SetCamera(world, nullptr);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(scene.camera, nullptr);
    // These drop the test's own references, which are the last ones left after the scene let go.
    a->Release();
    b->Release();
}

// Neither entity is collected: the tile-named one fails the material check, and "house" is not
// named like a tile. A null root leaves the vector empty.
TEST_F(SceneRecordTest, TileCollectionSkipsOtherEntities)
{
    tvtest::MakeBoxMesh("tile.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 1, 1));
    Ogre::SceneNode* root = sceneManager()->getRootSceneNode();
    Ogre::SceneNode* node = root->createChildSceneNode("tiles");
    // Named like tiles, but their material has no vertex program.
    node->attachObject(sceneManager()->createEntity("scene_tile_001xsgm3_07", "tile.mesh"));
    node->createChildSceneNode()->attachObject(sceneManager()->createEntity("house", "tile.mesh"));
    std::vector<Ogre::Entity*> tiles;
    CollectTerrainTileEntities(root, tiles);
    EXPECT_TRUE(tiles.empty());
    CollectTerrainTileEntities(nullptr, tiles);
    EXPECT_TRUE(tiles.empty());
}

} // namespace
