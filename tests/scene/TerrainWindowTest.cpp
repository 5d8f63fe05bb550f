/*
 * Checks terrain code that needs a live GL render system: the set-up of tile materials, the
 * height-map texture on the terrain mesh, and a physics heightfield built from a float DDS
 * texture. Each test gets a fresh WindowEngine through WindowSceneTest, which skips the test when
 * no window could open and resets the global frame services afterwards. TileMaterialTest builds
 * materials with GLSL vertex programs and box entities hung on visual frames, then runs
 * SetupTerrainTileMaterials over the scene root. HeightMapTextureTest adds a physics world and a
 * "texture" resource group read from a temporary folder, and in TearDown drops the heightfield
 * first, then the world, then the group.
 */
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
    void SetUp() override
    {
        // GTEST_SKIP only leaves this SetUp, so a derived fixture keeps running its own SetUp
        // unless it checks IsSkipped, as HeightMapTextureTest does.
        TV_REQUIRE_WINDOW(engine);
    }
    // Resets the global frame services to a default value so that state left by one test's frames
    // does not reach the next test.
    void TearDown() override { g_FrameServices = S_FrameServices{}; }
    Ogre::SceneManager* sceneManager() const { return engine.sceneManager(); }

    // Declared before engine because the engine's log path is built from it; members are destroyed
    // in reverse order, so the engine shuts down before this folder is removed.
    tvtest::TempFolder tmp;
    tvtest::WindowEngine engine{tmp / "log.txt"};
};

// ---- Tile materials ----------------------------------------------------------------------------

class TileMaterialTest : public WindowSceneTest {
protected:
    // A material whose pass 0 has a vertex program (the tile-shader test) and
    // whose pass 1 is a fog pass showing the cloud texture.
    Ogre::MaterialPtr MakeTileMaterial(const std::string& name)
    {
        // Both programs are created only when TestTileVS is not yet known, so the three
        // MakeTileMaterial calls in one test share them; the check on TestTileVS alone also stands
        // for TestFogVS.
        auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
        if (!programs.getByName("TestTileVS", Ogre::RGN_DEFAULT)) {
            Ogre::HighLevelGpuProgramPtr vs =
                programs.createProgram("TestTileVS", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
            // A vertex shader that only applies the fixed-function transform; the tests read
            // program names and fog settings, never what the shader draws.
            vs->setSource("#version 120\nvoid main() { gl_Position = ftransform(); }\n");
            Ogre::HighLevelGpuProgramPtr fog =
                programs.createProgram("TestFogVS", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_VERTEX_PROGRAM);
            fog->setSource("#version 120\nvoid main() { gl_Position = ftransform(); }\n");
        }
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, Ogre::RGN_DEFAULT);
        Ogre::Pass* first = material->getTechnique(0)->getPass(0);
        first->setVertexProgram("TestTileVS");
        first->createTextureUnitState("ground.dds");
        // A second pass on technique 0, so the loop in the first test checks fog on two passes,
        // this fog pass included.
        Ogre::Pass* fog = material->getTechnique(0)->createPass();
        fog->setVertexProgram("TestFogVS");
        fog->createTextureUnitState("noise.dds");
        // This texture name is expected again as unit 1 of the LOD pass that the tile set-up adds.
        fog->createTextureUnitState("cld_shadow.dds");
        return material;
    }

    // Builds a box mesh from -1 to 1 on each axis, named after the entity, gives its one submesh
    // the material and hangs the entity on the frame's node; the entity name is what the tile
    // set-up parses.
    Ogre::Entity* AddEntity(C_Frame* frame, const std::string& name, const std::string& material)
    {
        Ogre::MeshPtr mesh = tvtest::MakeBoxMesh(name + "_mesh", Ogre::Vector3(-1, -1, -1), Ogre::Vector3(1, 1, 1));
        mesh->getSubMesh(0)->setMaterialName(material);
        Ogre::Entity* entity = sceneManager()->createEntity(name, mesh);
        frame->GetNode()->attachObject(entity);
        return entity;
    }
};

// Two tiles under differently flagged frames and one ordinary entity, all reached from the scene
// root in one SetupTerrainTileMaterials call, so the test shows which frames are changed and which
// are left alone.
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

    // The walk starts at the root, so it has to reach the tile two nodes down under "sector" as
    // well as the frames hung directly on the root; 11 reappears in the LOD texture name.
    SetupTerrainTileMaterials(sceneManager()->getRootSceneNode(), 11);

    // Only tile frames are stretched, very slightly along x and z and not at all along y; the
    // "other" frame below keeps unit scale.
    EXPECT_EQ(far->GetNode()->getScale(), Ogre::Vector3(1.000006f, 1.0f, 1.000006f));
    EXPECT_EQ(tile->getRenderQueueGroup(), 40);
    Ogre::MaterialPtr a = Ogre::MaterialManager::getSingleton().getByName("TileA");
    // A second technique is appended for distant viewing; its LOD index 1 ties it to the second
    // user LOD value checked below.
    ASSERT_EQ(a->getNumTechniques(), 2u);
    Ogre::Technique* lod = a->getTechnique(1);
    EXPECT_EQ(lod->getLodIndex(), 1);
    ASSERT_EQ(lod->getNumPasses(), 1u);
    Ogre::Pass* pass = lod->getPass(0);
    ASSERT_EQ(pass->getNumTextureUnitStates(), 2u);
    // Worked name: tile "…xsgm3_5" at level 11 gives "x", the level, "_", then row 3 and column 5
    // each padded to two digits, so "x11_0305.dds".
    EXPECT_EQ(pass->getTextureUnitState(0)->getTextureName(), "x11_0305.dds");
    // The LOD texture clamps at its edges instead of wrapping.
    EXPECT_TRUE(pass->getTextureUnitState(0)->getTextureAddressingMode().u == Ogre::TextureUnitState::TAM_CLAMP);
    EXPECT_EQ(pass->getTextureUnitState(1)->getTextureName(), "cld_shadow.dds");
    EXPECT_EQ(pass->getVertexProgramName(), "lod0uv1difVS");
    EXPECT_EQ(pass->getFragmentProgramName(), "lod0uv1difPS");
    ASSERT_EQ(a->getUserLodValues().size(), 2u); // 0 and the one switch distance
    EXPECT_FLOAT_EQ(a->getUserLodValues()[1], 174.0f);
    // Every pass of the original technique, the added fog pass included, gets fog overridden and
    // switched off.
    for (unsigned short p = 0; p < a->getTechnique(0)->getNumPasses(); ++p) {
        Ogre::Pass* original = a->getTechnique(0)->getPass(p);
        EXPECT_TRUE(original->getFogOverride());
        EXPECT_EQ(original->getFogMode(), Ogre::FOG_NONE);
    }

    // "KRU_NOLODS": no LOD technique, the rest as for every tile.
    Ogre::MaterialPtr b = Ogre::MaterialManager::getSingleton().getByName("TileB");
    // VISUAL_NO_LODS on the frame stops only the extra technique; scale, render queue and fog are
    // changed as for the other tile.
    EXPECT_EQ(b->getNumTechniques(), 1u);
    EXPECT_EQ(noLods->GetNode()->getScale(), Ogre::Vector3(1.000006f, 1.0f, 1.000006f));
    EXPECT_EQ(second->getRenderQueueGroup(), 40);
    EXPECT_TRUE(b->getTechnique(0)->getPass(0)->getFogOverride());

    // Not a tile: untouched.
    Ogre::MaterialPtr c = Ogre::MaterialManager::getSingleton().getByName("Plain");
    // A name without the tile pattern leaves material, queue, node scale and fog exactly as they
    // were.
    EXPECT_EQ(c->getNumTechniques(), 1u);
    EXPECT_NE(plain->getRenderQueueGroup(), 40);
    EXPECT_EQ(other->GetNode()->getScale(), Ogre::Vector3::UNIT_SCALE);
    EXPECT_FALSE(c->getTechnique(0)->getPass(0)->getFogOverride());
}

// SetupTerrainMesh puts the height-map name into the first texture unit of the material used by
// the entity under the node; the three scales are passed but not checked here.
TEST_F(TileMaterialTest, TheTerrainMeshShowsTheHeightMap)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("TerrainMat", Ogre::RGN_DEFAULT);
    material->getTechnique(0)->getPass(0)->createTextureUnitState("placeholder.dds");
    auto* frame = new C_Visual("terrain_part");
    AddEntity(frame, "terrain_entity", "TerrainMat");
    const float scales[3] = {1, 2, 3};
    SetupTerrainMesh(frame->GetNode(), scales, "heights.dds");
    EXPECT_EQ(material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(), "heights.dds");
    // The frame was never added under the scene root, so the test releases it itself.
    frame->Release();
}

// ---- The height map from a texture ------------------------------------------------------------

class HeightMapTextureTest : public WindowSceneTest {
protected:
    // A skipped test returns before the physics world is made, yet TearDown still runs, so
    // TearDown checks engine.available() before it touches resource groups.
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(sys::physics::C_World::Create(sys::physics::S_WorldSettings{}));
    }
    void TearDown() override
    {
        // The heightfield is dropped while the world that holds it still exists, and only then is
        // the world destroyed.
        DropTerrainHeightfield(record);
        sys::physics::C_World::Destroy();
        if (engine.available() && Ogre::ResourceGroupManager::getSingleton().resourceGroupExists("texture"))
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup("texture");
        WindowSceneTest::TearDown();
    }
    // Writes the files into the fixture's own folder, then creates, fills and initialises the
    // "texture" group so the engine finds them by bare name; a test calls this once, because the
    // group is created here each time.
    void MakeTextures(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, bytes] : files)
            tvtest::WriteWholeFile(folder / name, bytes);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("texture");
        groups.addResourceLocation(folder.path(), "FileSystem", "texture");
        groups.initialiseResourceGroup("texture");
    }
    // Kept apart from tmp, which holds only the engine log read at the end of the test.
    tvtest::TempFolder folder;
    S_TerrainRecord record;
};

TEST_F(HeightMapTextureTest, TheSampleMapBecomesTheHeightfield)
{
    // A 2048 x 2048 map from the sample height function, and a 64 x 64 one of constant height to
    // check that a small map is refused.
    MakeTextures({{"heights.dds", tooling::BuildFloatDds(2048, 2048, tooling::SampleTerrainHeight)},
                  {"small.dds", tooling::BuildFloatDds(64, 64, [](int, int) { return 0.5f; })}});
    // Neither the small map nor a missing file yields an element; both cases are reported in the
    // log, checked at the end.
    CreateTerrainHeightfield(record, "small.dds", 50.0f);
    EXPECT_EQ(record.element, nullptr);
    CreateTerrainHeightfield(record, "missing.dds", 50.0f);
    EXPECT_EQ(record.element, nullptr);

    CreateTerrainHeightfield(record, "heights.dds", 50.0f);
    ASSERT_NE(record.element, nullptr);
    // 2048 samples span 2047 gaps of size s; sample i sits at 4 + i * s, so i = 1024 lands just
    // past the middle of the map.
    const float s = kHeightMapSize / 2047.0f;
    for (auto [i, j] : {std::pair<int, int>{1024, 1024}, {300, 1700}, {1700, 300}}) {
        sys::physics::S_RayHit hit;
        const float x = 4.0f + i * s, y = 4.0f + j * s;
        // Rays start at z 60 and run 99 straight down; sample heights lie between 0 and 1 and are
        // scaled by 50, so every surface point lies between the start and the end of the ray.
        ASSERT_TRUE(sys::physics::g_World->CastRay(S_Vector3{x, y, 60}, S_Vector3{0, 0, -99}, hit, true, nullptr));
        // The hit height must match the sample times the height scale of 50 to within 0.05, at the
        // centre and at two points near opposite corners.
        EXPECT_NEAR(hit.point.z, tooling::SampleTerrainHeight(i, j) * 50.0f, 0.05f) << i << "," << j;
    }
    // The engine logs into tmp, so the whole log of this test can be searched after the calls.
    const std::string log = tvtest::ReadWholeFile(tmp / "log.txt");
    EXPECT_NE(log.find("height map of 64 x 64"), std::string::npos);
    EXPECT_NE(log.find("'missing.dds' not found"), std::string::npos);
}

} // namespace
