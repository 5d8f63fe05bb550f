#include "core/EngineHelpers.h"
#include "effects/GfxEffects.h"
#include "physics/World.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/Terrain.h"
#include "support/HeadlessEngine.h"
#include "support/WindowEngine.h"
#include "tests/scene/SceneTestSupport.h"
#include "tools/lib/TerrainMedia.h"

#include <Ogre.h>
#include <OgreHighLevelGpuProgram.h>
#include <OgreHighLevelGpuProgramManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Terrain work that needs textures and GPU programs: the GL render system
// under Xvfb.
namespace {

// A fresh engine with a window for each test, frames in its scene manager.
class WindowSceneTest : public ::testing::Test {
protected:
    void SetUp() override { TV_REQUIRE_WINDOW(engine); }
    void TearDown() override { g_FrameServices = S_FrameServices{}; }
    Ogre::SceneManager* sceneManager() const { return engine.sceneManager(); }

    tvtest::TempFolder tmp;
    tvtest::WindowEngine engine{tmp / "log.txt"};
};

// ---- Tile grid --------------------------------------------------------------------------------

class TileGridTest : public WindowSceneTest {
protected:
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        if (IsSkipped())
            return;
        // Group "texture" with the paged 'Q' variant of one lighting map.
        tvtest::WriteWholeFile(textures / "QLightingMap_0101.dds", "dds");
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists("texture"))
            groups.createResourceGroup("texture");
        groups.addResourceLocation(textures.path(), "FileSystem", "texture");
    }
    void TearDown() override
    {
        if (engine.available())
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup("texture");
        WindowSceneTest::TearDown();
    }

    // A visual tile frame at an engine position with one entity whose
    // material shows the lighting map (none when empty).
    C_Visual* AddTile(const Ogre::Vector3& enginePosition, const std::string& lightingMap)
    {
        static int count = 0;
        const std::string name = "tile" + std::to_string(count++);
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name + "_material", "General");
        if (!lightingMap.empty())
            material->getTechnique(0)->getPass(0)->createTextureUnitState(lightingMap);
        Ogre::MeshPtr mesh = tvtest::MakeBoxMesh(name + "_mesh", Ogre::Vector3(-1, -1, -1), Ogre::Vector3(1, 1, 1));
        mesh->getSubMesh(0)->setMaterialName(name + "_material");
        auto* visual = new C_Visual(name.c_str());
        sceneManager()->getRootSceneNode()->addChild(visual->GetNode());
        visual->GetNode()->setPosition(enginePosition);
        visual->GetNode()->attachObject(sceneManager()->createEntity(name, mesh));
        return visual;
    }

    tvtest::TempFolder textures;
    S_TerrainTileGrid grid;
};

TEST_F(TileGridTest, CellsTexturesAndTheQVariant)
{
    grid.AddTile(1, 1, AddTile(Ogre::Vector3(200, 0, 300), "xLightingMap_0101.dds")); // Q exists
    grid.AddTile(0, 2, AddTile(Ogre::Vector3(300, 0, 200), "XLightingMap_0002.dds")); // Q missing
    grid.AddTile(2, 0, AddTile(Ogre::Vector3(100, 0, 400), ""));                      // no lighting map
    ASSERT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[0].size(), 3u);
    EXPECT_EQ(grid.rows[1].size(), 2u);
    EXPECT_STREQ(grid.GetTileTextureName(1, 1), "QLightingMap_0101.dds");
    EXPECT_STREQ(grid.GetTileTextureName(0, 2), "XLightingMap_0002.dds");
    EXPECT_STREQ(grid.GetTileTextureName(2, 0), "");
    EXPECT_STREQ(grid.GetTileTextureName(0, 0), "");
    EXPECT_EQ(grid.GetTileFrame(0, 0), nullptr);
    EXPECT_EQ(grid.GetTileTextureName(-1, 0), nullptr);
    EXPECT_EQ(grid.GetTileTextureName(0, 3), nullptr);
    EXPECT_EQ(grid.GetTileTextureName(3, 0), nullptr);
    EXPECT_EQ(grid.GetTileFrame(1, -1), nullptr);
    EXPECT_EQ(grid.tileFrames.size(), 3u);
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
    EXPECT_EQ(t11, "White.dds");             // cell (1, 2) does not exist

    grid.Clear();
    EXPECT_TRUE(grid.rows.empty());
    EXPECT_TRUE(grid.tileFrames.empty());
    EXPECT_EQ(grid.currentTile[0], -100);
    EXPECT_EQ(grid.currentTile[1], -100);
    grid.ComputeOrigin();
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
    grid.UpdateTerrainTiles(same, false, &effects);
    EXPECT_EQ(effects.lightmapTextures[0], "marker");
    // Forced: the stored tile again.
    grid.UpdateTerrainTiles(same, true, &effects);
    EXPECT_EQ(effects.lightmapTextures[0], "xLightingMap_0000.dds");
    // Another tile.
    const float next[2] = {150.0f, 10.0f};
    grid.UpdateTerrainTiles(next, false, &effects);
    EXPECT_EQ(grid.currentTile[0], 1);
    EXPECT_FLOAT_EQ(effects.lightmapCorner[0], 50.0f);
    EXPECT_EQ(effects.lightmapTextures[0], "xLightingMap_0001.dds");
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
    EXPECT_EQ(grid.nearSwitches, (std::vector<uint8_t>{1, 1, 0})); // 10, 90 and 190 units away
    EXPECT_TRUE(grid.tileMaterials[0]->getReceiveShadows());
    EXPECT_FALSE(grid.tileMaterials[2]->getReceiveShadows());
    eye->setPosition(199, 0, 0);
    grid.UpdateNearFlags(camera);
    EXPECT_EQ(grid.nearSwitches, (std::vector<uint8_t>{0, 0, 1})); // 199, 99 and 1 units away
    grid.UpdateNearFlags(nullptr);
}


// ---- Tile materials ----------------------------------------------------------------------------

class TileMaterialTest : public WindowSceneTest {
protected:
    // A material whose pass 0 has a vertex program (the tile-shader test) and
    // whose pass 1 is a fog pass showing the cloud texture.
    Ogre::MaterialPtr MakeTileMaterial(const std::string& name)
    {
        auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
        if (!programs.getByName("TestTileVS", Ogre::RGN_DEFAULT)) {
            Ogre::HighLevelGpuProgramPtr vs =
                programs.createProgram("TestTileVS", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
            vs->setSource("#version 120\nvoid main() { gl_Position = ftransform(); }\n");
            Ogre::HighLevelGpuProgramPtr fog =
                programs.createProgram("TestFogVS", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
            fog->setSource("#version 120\nvoid main() { gl_Position = ftransform(); }\n");
        }
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, Ogre::RGN_DEFAULT);
        Ogre::Pass* first = material->getTechnique(0)->getPass(0);
        first->setVertexProgram("TestTileVS");
        first->createTextureUnitState("ground.dds");
        Ogre::Pass* fog = material->getTechnique(0)->createPass();
        fog->setVertexProgram("TestFogVS");
        fog->createTextureUnitState("noise.dds");
        fog->createTextureUnitState("cld_shadow.dds");
        return material;
    }

    Ogre::Entity* AddEntity(C_Frame* frame, const std::string& name, const std::string& material)
    {
        Ogre::MeshPtr mesh = tvtest::MakeBoxMesh(name + "_mesh", Ogre::Vector3(-1, -1, -1), Ogre::Vector3(1, 1, 1));
        mesh->getSubMesh(0)->setMaterialName(material);
        Ogre::Entity* entity = sceneManager()->createEntity(name, mesh);
        frame->GetNode()->attachObject(entity);
        return entity;
    }
};

TEST_F(TileMaterialTest, TilesGetTheirLodTechniqueQueueAndFog)
{
    MakeTileMaterial("TileA");
    MakeTileMaterial("TileB");
    MakeTileMaterial("Plain");
    auto* sector = new C_Visual("sector");
    sceneManager()->getRootSceneNode()->addChild(sector->GetNode());
    auto* far = new C_Visual("far_tile");
    sector->GetNode()->addChild(far->GetNode());
    // "xsgm" at index 14, row 3 at 18, column 5 at 20.
    Ogre::Entity* tile = AddEntity(far, "sectorgroundabxsgm3_5", "TileA");
    auto* noLods = new C_Visual("nolod_tile");
    noLods->AddVisualFlags(VISUAL_NO_LODS);
    sceneManager()->getRootSceneNode()->addChild(noLods->GetNode());
    // A two-digit row: the column at 21.
    Ogre::Entity* second = AddEntity(noLods, "sectorgroundabxsgm12_07", "TileB");
    auto* other = new C_Visual("other");
    sceneManager()->getRootSceneNode()->addChild(other->GetNode());
    Ogre::Entity* plain = AddEntity(other, "house", "Plain");

    SetupTerrainTileMaterials(sceneManager()->getRootSceneNode(), 11);

    EXPECT_EQ(far->GetNode()->getScale(), Ogre::Vector3(1.000006f, 1.0f, 1.000006f));
    EXPECT_EQ(tile->getRenderQueueGroup(), 40);
    Ogre::MaterialPtr a = Ogre::MaterialManager::getSingleton().getByName("TileA");
    ASSERT_EQ(a->getNumTechniques(), 2u);
    Ogre::Technique* lod = a->getTechnique(1);
    EXPECT_EQ(lod->getLodIndex(), 1);
    ASSERT_EQ(lod->getNumPasses(), 1u);
    Ogre::Pass* pass = lod->getPass(0);
    ASSERT_EQ(pass->getNumTextureUnitStates(), 2u);
    EXPECT_EQ(pass->getTextureUnitState(0)->getTextureName(), "x11_0305.dds");
    EXPECT_TRUE(pass->getTextureUnitState(0)->getTextureAddressingMode().u == Ogre::TextureUnitState::TAM_CLAMP);
    EXPECT_EQ(pass->getTextureUnitState(1)->getTextureName(), "cld_shadow.dds");
    EXPECT_EQ(pass->getVertexProgramName(), "lod0uv1difVS");
    EXPECT_EQ(pass->getFragmentProgramName(), "lod0uv1difPS");
    ASSERT_EQ(a->getUserLodValues().size(), 2u); // 0 and the one switch distance
    EXPECT_FLOAT_EQ(a->getUserLodValues()[1], 174.0f);
    for (unsigned short p = 0; p < a->getTechnique(0)->getNumPasses(); ++p) {
        Ogre::Pass* original = a->getTechnique(0)->getPass(p);
        EXPECT_TRUE(original->getFogOverride());
        EXPECT_EQ(original->getFogMode(), Ogre::FOG_NONE);
    }

    // "KRU_NOLODS": no LOD technique, the rest as for every tile.
    Ogre::MaterialPtr b = Ogre::MaterialManager::getSingleton().getByName("TileB");
    EXPECT_EQ(b->getNumTechniques(), 1u);
    EXPECT_EQ(noLods->GetNode()->getScale(), Ogre::Vector3(1.000006f, 1.0f, 1.000006f));
    EXPECT_EQ(second->getRenderQueueGroup(), 40);
    EXPECT_TRUE(b->getTechnique(0)->getPass(0)->getFogOverride());

    // Not a tile: untouched.
    Ogre::MaterialPtr c = Ogre::MaterialManager::getSingleton().getByName("Plain");
    EXPECT_EQ(c->getNumTechniques(), 1u);
    EXPECT_NE(plain->getRenderQueueGroup(), 40);
    EXPECT_EQ(other->GetNode()->getScale(), Ogre::Vector3::UNIT_SCALE);
    EXPECT_FALSE(c->getTechnique(0)->getPass(0)->getFogOverride());
}

TEST_F(TileMaterialTest, TheTerrainMeshShowsTheHeightMap)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("TerrainMat", Ogre::RGN_DEFAULT);
    material->getTechnique(0)->getPass(0)->createTextureUnitState("placeholder.dds");
    auto* frame = new C_Visual("terrain_part");
    AddEntity(frame, "terrain_entity", "TerrainMat");
    const float scales[3] = {1, 2, 3};
    SetupTerrainMesh(frame->GetNode(), scales, "heights.dds");
    EXPECT_EQ(material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(), "heights.dds");
    frame->Release();
}

// ---- The height map from a texture ------------------------------------------------------------

class HeightMapTextureTest : public WindowSceneTest {
protected:
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(sys::physics::C_World::Create(sys::physics::S_WorldSettings{}));
    }
    void TearDown() override
    {
        DropTerrainHeightfield(record);
        sys::physics::C_World::Destroy();
        if (engine.available() && Ogre::ResourceGroupManager::getSingleton().resourceGroupExists("texture"))
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup("texture");
        WindowSceneTest::TearDown();
    }
    void MakeTextures(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, bytes] : files)
            tvtest::WriteWholeFile(folder / name, bytes);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("texture");
        groups.addResourceLocation(folder.path(), "FileSystem", "texture");
        groups.initialiseResourceGroup("texture");
    }
    tvtest::TempFolder folder;
    S_TerrainRecord record;
};

TEST_F(HeightMapTextureTest, TheSampleMapBecomesTheHeightfield)
{
    MakeTextures({{"heights.dds", tooling::BuildFloatDds(2048, 2048, tooling::SampleTerrainHeight)},
                  {"small.dds", tooling::BuildFloatDds(64, 64, [](int, int) { return 0.5f; })}});
    CreateTerrainHeightfield(record, "small.dds", 50.0f);
    EXPECT_EQ(record.element, nullptr);
    CreateTerrainHeightfield(record, "missing.dds", 50.0f);
    EXPECT_EQ(record.element, nullptr);

    CreateTerrainHeightfield(record, "heights.dds", 50.0f);
    ASSERT_NE(record.element, nullptr);
    const float s = kHeightMapSize / 2047.0f;
    for (auto [i, j] : {std::pair<int, int>{1024, 1024}, {300, 1700}, {1700, 300}}) {
        sys::physics::S_RayHit hit;
        const float x = 4.0f + i * s, y = 4.0f + j * s;
        ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{x, y, 60}, S_Vector3{0, 0, -99}, hit, true, nullptr));
        EXPECT_NEAR(hit.point.z, tooling::SampleTerrainHeight(i, j) * 50.0f, 0.05f) << i << "," << j;
    }
    const std::string log = tvtest::ReadWholeFile(tmp / "log.txt");
    EXPECT_NE(log.find("height map of 64 x 64"), std::string::npos);
    EXPECT_NE(log.find("'missing.dds' not found"), std::string::npos);
}

} // namespace
