/*
 * Tests the terrain code: float heights turned into flipped signed 16-bit samples, the four-unit
 * placement step and tile texture names, the physics heightfield built from a map and dropped
 * again, the terrain model following the camera, mesh setup, the tile grid's cells, origin,
 * texture paging and near flags, and scene fog. Heightfield tests create a physics world in SetUp
 * and, in TearDown, drop the heightfield before destroying the world. HeightfieldNoWorld shows the
 * opposite order, and then no world at all. Model, grid and fog tests build on SceneTest and its
 * scene manager.
 */
#include "effects/GfxEffects.h"
#include "game/GameWorld.h"
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/Terrain.h"
#include "tests/scene/SceneTestSupport.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

#include <cmath>
#include <limits>
#include <vector>

using tvtest::SceneTest;

namespace {

// ---- Samples and steps ------------------------------------------------------------------------

TEST(TerrainSamples, ValuesBecomeSignedSixteenBit)
{
    EXPECT_EQ(HeightSample(0.0f), -32768);
    EXPECT_EQ(HeightSample(1.0f), 32767);
    EXPECT_EQ(HeightSample(0.5f), -1); // trunc(32767.5) - 32768
    // 0.25 x 65535 = 16383.75, which truncates to 16383, so the sample is 16383 - 32768 = -16385.
    EXPECT_EQ(HeightSample(0.25f), int(0.25f * 65535.0f) - 32768);
    // Out of range and not-a-number values are clamped, never converted blindly.
    EXPECT_EQ(HeightSample(-3.0f), -32768);
    EXPECT_EQ(HeightSample(7.0f), 32767);
    // NaN lands on the low end and infinity on the high end.
    EXPECT_EQ(HeightSample(std::numeric_limits<float>::quiet_NaN()), -32768);
    EXPECT_EQ(HeightSample(std::numeric_limits<float>::infinity()), 32767);
}

TEST(TerrainSamples, RowsAreFlipped)
{
    // A 3 x 3 map: source row 0 is all zeros, row 1 all halves, and row 2 is 1, 1, 0. After the
    // flip, output row 0 holds 32767, 32767, -32768.
    const float pixels[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f};
    int16_t samples[9] = {};
    ConvertHeightSamples(pixels, 3, samples);
    EXPECT_EQ(samples[0], 32767); // source row 2 is row 0
    EXPECT_EQ(samples[2], -32768);
    EXPECT_EQ(samples[3], -1);
    EXPECT_EQ(samples[6], -32768); // source row 0 is row 2
}

TEST(TerrainSamples, PlacementStepsTowardZero)
{
    struct S_Case {
        float in;
        int out;
    } cases[] = {{-5.0f, -4}, {7.0f, 4}, {-3.9f, 0}, {3.9f, 0}, {8.0f, 8}, {-8.0f, -8}, {4101.7f, 4100},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 1000000000}};
    // The step truncates toward zero to a multiple of four: -5 gives -4, ±3.9 give 0, and 4101.7
    // gives 4100. NaN gives 0, and 1e30 is held at 1000000000.
    for (const S_Case& c : cases)
        EXPECT_EQ(TerrainStep(c.in), c.out) << c.in;
    // The first number is written as it stands, and the other two as two digits each: 3 and 5
    // become "0305", 12 and 0 become "1200".
    EXPECT_EQ(TileTextureName(11, 3, 5), "x11_0305.dds");
    EXPECT_EQ(TileTextureName(7, 12, 0), "x7_1200.dds");
}

// ---- Heightfield ------------------------------------------------------------------------------

class HeightfieldTest : public ::testing::Test {
protected:
    // Every heightfield test gets a fresh world, so element counts and ray casts see only what
    // that test built.
    void SetUp() override { ASSERT_TRUE(sys::physics::C_World::Create(sys::physics::S_WorldSettings{})); }
    void TearDown() override
    {
        // Dropping comes before Destroy so the heightfield element is removed while its world
        // still exists.
        DropTerrainHeightfield(record);
        sys::physics::C_World::Destroy();
    }

    // Source pixel (column i, row j) = (0.5 i + 0.25 j) / 2047.
    static std::vector<float> RampMap()
    {
        // Each sample is distinct along both axes, so a transposed or unflipped map would put the
        // wrong height under a probe. The largest value, at (2047, 2047), is 0.75 x 2047 / 2047 =
        // 0.75, which stays below 1 and is never clamped.
        std::vector<float> map(size_t(kHeightMapSamples) * kHeightMapSamples);
        for (int j = 0; j < kHeightMapSamples; ++j)
            for (int i = 0; i < kHeightMapSamples; ++i)
                map[size_t(j) * kHeightMapSamples + i] = (0.5f * i + 0.25f * j) / 2047.0f;
        return map;
    }

    // The ray starts at z = 90 and runs 99 units down to z = -9, which covers every ground height
    // these tests build (at most 0.75 x 80 = 60).
    bool GroundAt(float x, float y, float& z)
    {
        sys::physics::S_RayHit hit;
        if (!sys::physics::g_World->CastRay(S_Vector3{x, y, 90.0f}, S_Vector3{0, 0, -99.0f}, hit, true, nullptr))
            return false;
        z = hit.point.z;
        return true;
    }

    // Shared by each test body and TearDown, which drops whatever the test built into it.
    S_TerrainRecord record;
};

TEST_F(HeightfieldTest, CastsFindTheMapWithItsRowsFlipped)
{
    const std::vector<float> map = RampMap();
    const float height = 80.0f;
    ASSERT_TRUE(BuildTerrainHeightfield(record, map.data(), kHeightMapSamples, kHeightMapSamples, height));
    ASSERT_NE(record.element, nullptr);
    EXPECT_EQ(record.geomData.kind, sys::physics::kGeomHeightMap);
    EXPECT_EQ(record.geomData.element, record.element);
    // The heightfield is an element of the world's static body, not a body of its own.
    EXPECT_EQ(record.element->Body(), sys::physics::g_World->Bodies().StaticBody());
    EXPECT_FLOAT_EQ(record.height, height);

    // Sample (i, j) of the map stands at game (4 + i s, 4 + j s), s = 8192 / 2047,
    // at the height value x height: source row 0 is the south edge.
    const float s = kHeightMapSize / float(kHeightMapSamples - 1);
    struct S_Probe {
        int i, j;
    } probes[] = {{0, 0}, {2047, 0}, {0, 2047}, {1024, 1024}, {100, 1900}, {1900, 100}};
    for (const S_Probe& p : probes) {
        const float x = 4.0f + p.i * s, y = 4.0f + p.j * s;
        // A hair inside the map at its edges.
        const float px = std::min(std::max(x, 4.05f), 8195.95f), py = std::min(std::max(y, 4.05f), 8195.95f);
        float z = 0.0f;
        ASSERT_TRUE(GroundAt(px, py, z)) << p.i << "," << p.j;
        // For (1024, 1024): (512 + 256) / 2047 x 80 ≈ 30.02.
        const float expected = (0.5f * p.i + 0.25f * p.j) / 2047.0f * height;
        EXPECT_NEAR(z, expected, 0.05f) << p.i << "," << p.j;
    }
    // Outside the map there is nothing.
    float z = 0.0f;
    // x = -20 lies west of the map's first column at x = 4.
    EXPECT_FALSE(GroundAt(-20.0f, 100.0f, z));
}

TEST_F(HeightfieldTest, ABodyRestsOnTheGround)
{
    const std::vector<float> flat(size_t(kHeightMapSamples) * kHeightMapSamples, 0.25f);
    ASSERT_TRUE(BuildTerrainHeightfield(record, flat.data(), kHeightMapSamples, kHeightMapSamples, 40.0f));
    using namespace sys::physics;
    S_Matrix34 at;
    at.m[3] = 4000.0f;
    at.m[7] = 3000.0f;
    at.m[11] = 15.0f;
    // A one-unit box starting 5 units above the flat ground at 0.25 x 40 = 10, stepped for 200 x
    // 0.02 = 4 seconds.
    C_RigidBody* body = g_World->Bodies().CreateBody(at, 5.0f, true);
    const float sides[3] = {1, 1, 1};
    body->AddElement(g_World->Elements().CreateElement(kElementBox, S_Matrix34{}, sides, nullptr, nullptr, 0));
    for (int i = 0; i < 200; ++i)
        g_World->Step(0.02f);
    // Ground at 0.25 x 40 = 10 (less one sample step), the box's half side above it.
    EXPECT_NEAR(body->Transform().m[11], 10.5f, 0.05f);
}

TEST_F(HeightfieldTest, AWrongSizeMakesNoHeightfield)
{
    std::vector<float> small(64 * 64, 0.5f);
    // A map that is not kHeightMapSamples on each side is refused, and the record keeps no element
    // and no copy of the data.
    EXPECT_FALSE(BuildTerrainHeightfield(record, small.data(), 64, 64, 10.0f));
    EXPECT_EQ(record.element, nullptr);
    EXPECT_EQ(record.data, nullptr);
    // A null map is refused even at the right size.
    EXPECT_FALSE(BuildTerrainHeightfield(record, nullptr, kHeightMapSamples, kHeightMapSamples, 10.0f));
}

TEST_F(HeightfieldTest, DroppingRemovesItFromTheWorld)
{
    const std::vector<float> flat(size_t(kHeightMapSamples) * kHeightMapSamples, 0.5f);
    // Counting live elements shows that a build adds exactly one element, and that a rebuild frees
    // the old one instead of adding a second.
    const int before = sys::physics::g_World->Elements().LiveElements();
    ASSERT_TRUE(BuildTerrainHeightfield(record, flat.data(), kHeightMapSamples, kHeightMapSamples, 10.0f));
    EXPECT_EQ(sys::physics::g_World->Elements().LiveElements(), before + 1);
    float z;
    EXPECT_TRUE(GroundAt(100, 100, z));
    // Building again replaces the first one.
    ASSERT_TRUE(BuildTerrainHeightfield(record, flat.data(), kHeightMapSamples, kHeightMapSamples, 10.0f));
    EXPECT_EQ(sys::physics::g_World->Elements().LiveElements(), before + 1);
    DropTerrainHeightfield(record);
    EXPECT_EQ(record.element, nullptr);
    EXPECT_EQ(record.geom, nullptr);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(sys::physics::g_World->Elements().LiveElements(), before);
    EXPECT_FALSE(GroundAt(100, 100, z));
    // After the first drop the record's pointers are null, so a second drop has nothing to free.
    DropTerrainHeightfield(record); // twice is harmless
}

// The world is destroyed first, so the drop must clear the record's element and geometry without
// touching a world that is gone.
TEST(HeightfieldNoWorld, TheWorldGoingFirstLeavesNothingToFree)
{
    ASSERT_TRUE(sys::physics::C_World::Create(sys::physics::S_WorldSettings{}));
    S_TerrainRecord record;
    const std::vector<float> flat(size_t(kHeightMapSamples) * kHeightMapSamples, 0.5f);
    ASSERT_TRUE(BuildTerrainHeightfield(record, flat.data(), kHeightMapSamples, kHeightMapSamples, 10.0f));
    sys::physics::C_World::Destroy(); // deletes the static body's elements, the heightfield's too
    DropTerrainHeightfield(record);   // frees the sample data only
    EXPECT_EQ(record.element, nullptr);
    EXPECT_EQ(record.geom, nullptr);
    EXPECT_EQ(record.data, nullptr);
}

TEST(HeightfieldNoWorld, NeedsAPhysicsWorld)
{
    // Holds only because every earlier test that creates a world also destroys it.
    ASSERT_EQ(sys::physics::g_World, nullptr);
    S_TerrainRecord record;
    const std::vector<float> flat(size_t(kHeightMapSamples) * kHeightMapSamples, 0.5f);
    EXPECT_FALSE(BuildTerrainHeightfield(record, flat.data(), kHeightMapSamples, kHeightMapSamples, 10.0f));
    EXPECT_EQ(record.data, nullptr);
}

// ---- Terrain model ----------------------------------------------------------------------------

class TerrainModelTest : public SceneTest {
protected:
    // A model frame with two child nodes, each with an entity of its own mesh.
    C_Model* MakeModel()
    {
        // The caller owns the model; tests end with DestroyTerrain or Release.
        auto* model = new C_Model();
        for (int i = 0; i < 2; ++i) {
            Ogre::MeshPtr mesh = tvtest::MakeBoxMesh("terrain_part" + std::to_string(i), Ogre::Vector3(-1, -1, -1),
                                                     Ogre::Vector3(1, 1, 1));
            mesh->getSubMesh(0)->setMaterialName("TerrainTestMaterial");
            Ogre::SceneNode* child = model->GetNode()->createChildSceneNode();
            child->attachObject(sceneManager()->createEntity(mesh));
        }
        return model;
    }
    // Relies on MakeModel's layout: child i has one entity, and the terrain parameters sit on that
    // entity's first sub-entity.
    static Ogre::SubEntity* Part(C_Frame* model, int i)
    {
        auto* child = static_cast<Ogre::SceneNode*>(model->GetNode()->getChild(static_cast<unsigned short>(i)));
        return static_cast<Ogre::Entity*>(child->getAttachedObject(0))->getSubEntity(0);
    }
};

TEST_F(TerrainModelTest, FollowsTheCameraInFourUnitSteps)
{
    S_TerrainRecord record;
    float position[2] = {-5.0f, 7.0f};
    // The record has no model yet, so this call only has to return.
    UpdateTerrainPlacement(position, record); // no model: nothing happens

    record.model = MakeModel();
    record.height = 120.0f;
    // (-5, 7) steps to (-4, 4), and z stays 0. Custom parameter 0 of each part then holds ((x -
    // 4096) / 8192, (y - 4096) / 8192, height, 0), here (-4100 / 8192, -4092 / 8192, 120, 0).
    UpdateTerrainPlacement(position, record);
    S_Vector3 at;
    record.model->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, -4.0f);
    EXPECT_FLOAT_EQ(at.y, 4.0f);
    EXPECT_FLOAT_EQ(at.z, 0.0f);
    for (int i = 0; i < 2; ++i) {
        const Ogre::Vector4& p = Part(record.model, i)->getCustomParameter(0);
        EXPECT_FLOAT_EQ(p.x, (-4.0f - 4096.0f) / 8192.0f);
        EXPECT_FLOAT_EQ(p.y, (4.0f - 4096.0f) / 8192.0f);
        EXPECT_FLOAT_EQ(p.z, 120.0f);
        EXPECT_FLOAT_EQ(p.w, 0.0f);
    }
    // 4103 steps down to 4100, giving (4100 - 4096) / 8192 = 4 / 8192. 4096 is already a multiple
    // of four, giving 0.
    position[0] = 4103.0f;
    position[1] = 4096.0f;
    UpdateTerrainPlacement(position, record);
    EXPECT_FLOAT_EQ(Part(record.model, 1)->getCustomParameter(0).x, 4.0f / 8192.0f);
    EXPECT_FLOAT_EQ(Part(record.model, 1)->getCustomParameter(0).y, 0.0f);
    // DestroyTerrain frees the model and nulls the pointer, so the record cannot be used to reach
    // it again.
    DestroyTerrain(record);
    EXPECT_EQ(record.model, nullptr);
}

TEST_F(TerrainModelTest, MeshesGetDetailScalesTextureAndNoBounds)
{
    // The material needs a texture unit, because SetupTerrainMesh renames that unit's texture to
    // the height map.
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("TerrainTestMaterial", "General");
    material->getTechnique(0)->getPass(0)->createTextureUnitState("placeholder.dds");
    C_Model* model = MakeModel();
    const float scales[3] = {0.5f, 2.0f, 8.0f};
    for (unsigned short i = 0; i < 2; ++i)
        SetupTerrainMesh(static_cast<Ogre::SceneNode*>(model->GetNode()->getChild(i)), scales, "heights.dds");
    for (int i = 0; i < 2; ++i) {
        const Ogre::Vector4& p = Part(model, i)->getCustomParameter(1);
        // Parameter 1 carries the three detail scales, with w set to 0.
        EXPECT_EQ(p, Ogre::Vector4(0.5f, 2.0f, 8.0f, 0.0f));
        // The mesh bounds become infinite, so Ogre never culls the mesh by its box.
        EXPECT_TRUE(Part(model, i)->getParent()->getMesh()->getBounds().isInfinite());
    }
    EXPECT_EQ(material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(), "heights.dds");
    // A null node is ignored.
    SetupTerrainMesh(nullptr, scales, "x.dds"); // harmless
    model->Release();
}


// ---- Tile grid --------------------------------------------------------------------------------

class TileGridTest : public SceneTest {
protected:
    void SetUp() override
    {
        // Group "texture" with the paged 'Q' variant of one lighting map.
        tvtest::WriteWholeFile(textures / "QLightingMap_0101.dds", "dds");
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists("texture"))
            groups.createResourceGroup("texture");
        groups.addResourceLocation(textures.path(), "FileSystem", "texture");
    }
    void TearDown() override
    {
        // Destroying the group keeps one test's texture location out of the next test's lookups.
        Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup("texture");
        SceneTest::TearDown();
    }

    // A visual tile frame at an engine position with one entity whose
    // material shows the lighting map (none when empty).
    C_Visual* AddTile(const Ogre::Vector3& enginePosition, const std::string& lightingMap)
    {
        // Static, so entity, mesh and material names stay unique across every test in the run, as
        // Ogre requires.
        static int count = 0;
        const std::string name = "tile" + std::to_string(count++);
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name + "_material", "General");
        if (!lightingMap.empty())
            material->getTechnique(0)->getPass(0)->createTextureUnitState(lightingMap);
        Ogre::MeshPtr mesh = tvtest::MakeBoxMesh(name + "_mesh", Ogre::Vector3(-1, -1, -1), Ogre::Vector3(1, 1, 1));
        mesh->getSubMesh(0)->setMaterialName(name + "_material");
        auto* visual = new C_Visual(name.c_str());
        sceneManager()->getRootSceneNode()->addChild(visual->GetNode());
        // Engine (x, y, z) stands at game (x, z): engine (200, 0, 300) is game (200, 300), and
        // engine y plays no part in cells or origin.
        visual->GetNode()->setPosition(enginePosition);
        visual->GetNode()->attachObject(sceneManager()->createEntity(name, mesh));
        return visual;
    }

    tvtest::TempFolder textures;
    S_TerrainTileGrid grid;
};

TEST_F(TileGridTest, CellsTexturesAndTheQVariant)
{
    // The first index selects the row vector and the second the cell within it. Each row grows to
    // its largest index, giving row sizes 3, 2 and 1.
    grid.AddTile(1, 1, AddTile(Ogre::Vector3(200, 0, 300), "xLightingMap_0101.dds")); // Q exists
    grid.AddTile(0, 2, AddTile(Ogre::Vector3(300, 0, 200), "XLightingMap_0002.dds")); // Q missing
    grid.AddTile(2, 0, AddTile(Ogre::Vector3(100, 0, 400), ""));                      // no lighting map
    ASSERT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[0].size(), 3u);
    EXPECT_EQ(grid.rows[1].size(), 2u);
    EXPECT_STREQ(grid.GetTileTextureName(1, 1), "QLightingMap_0101.dds");
    EXPECT_STREQ(grid.GetTileTextureName(0, 2), "XLightingMap_0002.dds");
    // A cell inside a row but holding no lighting map yields an empty name; a cell outside the
    // rows yields null.
    EXPECT_STREQ(grid.GetTileTextureName(2, 0), "");
    EXPECT_STREQ(grid.GetTileTextureName(0, 0), "");
    EXPECT_EQ(grid.GetTileFrame(0, 0), nullptr);
    EXPECT_EQ(grid.GetTileTextureName(-1, 0), nullptr);
    EXPECT_EQ(grid.GetTileTextureName(0, 3), nullptr);
    EXPECT_EQ(grid.GetTileTextureName(3, 0), nullptr);
    EXPECT_EQ(grid.GetTileFrame(1, -1), nullptr);
    EXPECT_EQ(grid.tileFrames.size(), 3u);
    // Every added tile gets a frame and a material, including the one without a lighting map.
    EXPECT_EQ(grid.tileMaterials.size(), 3u);
    EXPECT_NE(grid.tileMaterials[0], nullptr);

    // Cell (0, 0) is empty, cell (1, 1) stands at game (200, 300): the origin
    // is 100 below it on both axes.
    grid.ComputeOrigin();
    EXPECT_FLOAT_EQ(grid.origin[0], 100.0f);
    EXPECT_FLOAT_EQ(grid.origin[1], 200.0f);

    std::string t00, t01, t10, t11;
    grid.GetTileBlockTextures(1, 0, t00, t01, t10, t11);
    EXPECT_EQ(t00, "");                     // cell (0, 1) exists without a lighting map
    EXPECT_EQ(t01, "XLightingMap_0002.dds"); // cell (0, 2)
    EXPECT_EQ(t10, "QLightingMap_0101.dds"); // cell (1, 1)
    // Block lookups stand in "White.dds" for cells that do not exist, but keep the empty name for
    // cells that exist without a map.
    EXPECT_EQ(t11, "White.dds");             // cell (1, 2) does not exist

    grid.Clear();
    EXPECT_TRUE(grid.rows.empty());
    EXPECT_TRUE(grid.tileFrames.empty());
    EXPECT_EQ(grid.currentTile[0], -100);
    // Clear also resets the current tile to -100 on both axes.
    EXPECT_EQ(grid.currentTile[1], -100);
    grid.ComputeOrigin();
    // With no tiles the origin falls back to zero.
    EXPECT_FLOAT_EQ(grid.origin[0], 0.0f); // no tiles: origin zero
    grid.Release();
}

TEST_F(TileGridTest, OriginFromCellZeroAndTileIndices)
{
    grid.AddTile(0, 0, AddTile(Ogre::Vector3(-250, 7, 50), ""));
    grid.ComputeOrigin();
    EXPECT_FLOAT_EQ(grid.origin[0], -250.0f);
    EXPECT_FLOAT_EQ(grid.origin[1], 50.0f);

    struct S_Case {
        float dx, dy;
        int column, row;
    } cases[] = {{0, 0, 0, 0},     {99.9f, 0, 0, 0},  {100, 0, 1, 0},   {0, 100, 0, 1},
                 {-0.5f, -0.5f, 0, 0}, {-100.5f, 0, -1, 0}, {250, 399, 2, 3}};
    for (const S_Case& c : cases) {
        const float position[2] = {-250.0f + c.dx, 50.0f + c.dy};
        int column = 99, row = 99;
        grid.GetTerrainTile(position, column, row);
        EXPECT_EQ(column, c.column) << c.dx << "," << c.dy;
        EXPECT_EQ(row, c.row) << c.dx << "," << c.dy;
    }
}

TEST_F(TileGridTest, PagingHandsTexturesToTheEffectsOnANewTile)
{
    grid.AddTile(0, 0, AddTile(Ogre::Vector3(0, 0, 0), "xLightingMap_0000.dds"));
    grid.AddTile(0, 1, AddTile(Ogre::Vector3(100, 0, 0), "xLightingMap_0001.dds"));
    grid.ComputeOrigin();
    C_GfxEffects effects;
    const float position[2] = {30.0f, 20.0f};
    // (30, 20) falls in column 0, row 0. The corner handed over is the origin less 50, here (-50,
    // -50), and the two cells past the grid page in as "White.dds".
    grid.UpdateTerrainTiles(position, false, &effects);
    EXPECT_EQ(grid.currentTile[0], 0);
    EXPECT_EQ(grid.currentTile[1], 0);
    EXPECT_FLOAT_EQ(effects.lightmapCorner[0], -50.0f);
    EXPECT_FLOAT_EQ(effects.lightmapCorner[1], -50.0f);
    EXPECT_EQ(effects.lightmapTextures[0], "xLightingMap_0000.dds");
    EXPECT_EQ(effects.lightmapTextures[1], "xLightingMap_0001.dds");
    EXPECT_EQ(effects.lightmapTextures[2], "White.dds");
    EXPECT_EQ(effects.lightmapTextures[3], "White.dds");

    // The same tile again: nothing new is handed over.
    effects.lightmapTextures[0] = "marker";
    const float same[2] = {60.0f, 90.0f};
    // (60, 90) is still cell (0, 0), so without forcing the effects are left untouched.
    grid.UpdateTerrainTiles(same, false, &effects);
    EXPECT_EQ(effects.lightmapTextures[0], "marker");
    // Forced: the stored tile again.
    grid.UpdateTerrainTiles(same, true, &effects);
    EXPECT_EQ(effects.lightmapTextures[0], "xLightingMap_0000.dds");
    // Another tile.
    const float next[2] = {150.0f, 10.0f};
    // (150, 10) moves to column 1, so the corner moves by one tile width to 50.
    grid.UpdateTerrainTiles(next, false, &effects);
    EXPECT_EQ(grid.currentTile[0], 1);
    EXPECT_FLOAT_EQ(effects.lightmapCorner[0], 50.0f);
    EXPECT_EQ(effects.lightmapTextures[0], "xLightingMap_0001.dds");
    // A null effects pointer is ignored.
    grid.UpdateTerrainTiles(next, false, nullptr); // without effects: harmless
}

TEST_F(TileGridTest, NearSwitchesWithinNinetyUnits)
{
    grid.AddTile(0, 0, AddTile(Ogre::Vector3(0, 0, 0), ""));
    grid.AddTile(0, 1, AddTile(Ogre::Vector3(100, 0, 0), ""));
    grid.AddTile(0, 2, AddTile(Ogre::Vector3(200, 0, 0), ""));
    Ogre::Camera* camera = sceneManager()->createCamera("near_camera");
    Ogre::SceneNode* eye = sceneManager()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(10, 0, 0));
    eye->attachObject(camera);
    grid.UpdateNearFlags(camera);
    // A tile counts as near at 90 units or less, so the tile exactly 90 away is near. Each
    // material's shadow receiving follows its flag.
    EXPECT_EQ(grid.nearSwitches, (std::vector<uint8_t>{1, 1, 0})); // 10, 90 and 190 units away
    EXPECT_TRUE(grid.tileMaterials[0]->getReceiveShadows());
    EXPECT_FALSE(grid.tileMaterials[2]->getReceiveShadows());
    eye->setPosition(199, 0, 0);
    grid.UpdateNearFlags(camera);
    EXPECT_EQ(grid.nearSwitches, (std::vector<uint8_t>{0, 0, 1})); // 199, 99 and 1 units away
    // A null camera is ignored.
    grid.UpdateNearFlags(nullptr);
}


// ---- Fog --------------------------------------------------------------------------------------

class SceneFogTest : public SceneTest {};

TEST_F(SceneFogTest, LinearFogAndShadowColour)
{
    C_GfxEffects effects;
    C_GfxEffects* saved = g_GameWorld.effects;
    // The local effects are swapped in so ApplySceneFog writes the shadow colour there. The global
    // is restored before any check, so it never points past this scope.
    g_GameWorld.effects = &effects;
    const float fog[3] = {0.2f, 0.3f, 0.4f}, range[2] = {60.0f, 220.0f}, backdrop[3] = {0.5f, 0.6f, 0.8f},
                shadow[3] = {0.1f, 0.2f, 0.3f};
    ApplySceneFog(g_GameWorld, fog, range, backdrop, shadow);
    g_GameWorld.effects = saved;
    // The two range values become linear fog's start and end, and the density stays 0.
    EXPECT_EQ(sceneManager()->getFogMode(), Ogre::FOG_LINEAR);
    EXPECT_EQ(sceneManager()->getFogColour(), Ogre::ColourValue(0.2f, 0.3f, 0.4f, 1.0f));
    EXPECT_FLOAT_EQ(sceneManager()->getFogStart(), 60.0f);
    EXPECT_FLOAT_EQ(sceneManager()->getFogEnd(), 220.0f);
    EXPECT_FLOAT_EQ(sceneManager()->getFogDensity(), 0.0f);
    EXPECT_FLOAT_EQ(effects.shadowColour[2], 0.3f);
}

} // namespace
