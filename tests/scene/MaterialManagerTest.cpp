/*
 * Tests a global material manager that reads an XML table of materials, surface textures and wheel
 * roughness records. Loading it also sets up surface physics materials in the world's element
 * manager. The fixture creates a physics world before each test, then clears the manager and
 * destroys the world afterwards. The two tests without the fixture cover the index fallback helper
 * and loading with no world at all.
 */
#include "physics/Element.h"
#include "physics/World.h"
#include "scene/MaterialManager.h"
#include "vehicles/SurfaceTable.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>

namespace {

using sys::physics::g_World;

class MaterialTableTest : public ::testing::Test {
protected:
    // The world has to exist before LoadTable runs, or the rows get no physics materials.
    void SetUp() override { ASSERT_TRUE(sys::physics::C_World::Create(sys::physics::S_WorldSettings{})); }
    void TearDown() override
    {
        // Clear changes the element manager's material count, as the first test shows, so it has
        // to run while the world still exists.
        g_MaterialManager.Clear();
        sys::physics::C_World::Destroy();
    }

    // Loads the table text into the global manager.
    void LoadTable(const char* text)
    {
        TiXmlDocument document;
        document.Parse(text);
        // A parse failure ends only this helper, not the test that called it, which is the usual
        // behaviour of gtest assertions in helpers.
        ASSERT_FALSE(document.Error()) << document.ErrorDesc();
        g_MaterialManager.LoadFromElement(document.FirstChildElement());
    }
    sys::physics::C_ElementManager& Elements() { return g_World->Elements(); }
};

// Rows with ids 0 and 5 make a table of six slots, with slots 1 to 4 null. Element materials 1 to
// 5 are all created, and the gap takes row 5's coefficients.
TEST_F(MaterialTableTest, IdsZeroAndFiveMakeElementMaterialsOneToFive)
{
    LoadTable(R"(<table>
        <material id="0" name="Default"><physics static="0.7" dynamic="0.6" restitution="0.1"/></material>
        <material id="5" name="Mud"><physics static="0.3" dynamic="0.25" restitution="0.05"/></material>
    </table>)");
    const auto& materials = g_MaterialManager.Materials();
    ASSERT_EQ(materials.size(), 6u);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(materials[i], nullptr) << i;
    ASSERT_EQ(Elements().MaterialCount(), 6u);
    // Material 0 is the element manager's default, overwritten with the row.
    EXPECT_EQ(materials[0]->physics, Elements().DefaultMaterial());
    EXPECT_FLOAT_EQ(Elements().DefaultMaterial()->staticFriction, 0.7f);
    EXPECT_FLOAT_EQ(Elements().DefaultMaterial()->dynamicFriction, 0.6f);
    EXPECT_FLOAT_EQ(Elements().DefaultMaterial()->restitution, 0.1f);
    for (int i = 1; i <= 5; ++i) {
        const sys::physics::S_SurfaceMaterial* m = Elements().Material(i);
        EXPECT_FLOAT_EQ(m->staticFriction, 0.3f) << i;
        EXPECT_FLOAT_EQ(m->dynamicFriction, 0.25f) << i;
        EXPECT_FLOAT_EQ(m->restitution, 0.05f) << i;
    }
    EXPECT_EQ(materials[5]->physics, Elements().Material(5));

    // Clearing frees the table's own physics material (5), never the default.
    g_MaterialManager.Clear();
    EXPECT_TRUE(g_MaterialManager.Materials().empty());
    // The count drops from 6 to 5, so element materials 1 to 4, created for the gap, stay behind.
    EXPECT_EQ(Elements().MaterialCount(), 5u);
}

// Matching ignores case. When two rows match, the higher id wins, even over a row whose case
// matches exactly: "Grass" gives 7, not 2. An unknown name and null both give 0.
TEST_F(MaterialTableTest, FindMaterialIgnoresCaseAndTakesTheHigherIndex)
{
    LoadTable(R"(<table>
        <material id="0" name="default"/>
        <material id="2" name="Grass"/>
        <material id="7" name="GRASS"/>
        <material id="4" name="Asphalt"/>
    </table>)");
    EXPECT_EQ(g_MaterialManager.FindMaterial("grass"), 7);
    EXPECT_EQ(g_MaterialManager.FindMaterial("Grass"), 7);
    EXPECT_EQ(g_MaterialManager.FindMaterial("gRaSs"), 7);
    EXPECT_EQ(g_MaterialManager.FindMaterial("asphalt"), 4);
    EXPECT_EQ(g_MaterialManager.FindMaterial("snow"), 0);
    EXPECT_EQ(g_MaterialManager.FindMaterial(nullptr), 0);
}

TEST_F(MaterialTableTest, ColourDepthAndDirt)
{
    LoadTable(R"(<table>
        <material id="0" name="a" primary_color="ff8000" deep="0.25" dirt_speed="3.5"/>
        <material id="1" name="b"/>
    </table>)");
    const auto& materials = g_MaterialManager.Materials();
    // The hex attribute "ff8000" is read as 0x00FF8000, and a row without it gets 0xFF000000. deep
    // and dirt_speed default to zero.
    EXPECT_EQ(materials[0]->primaryColour, 0x00FF8000u);
    EXPECT_FLOAT_EQ(materials[0]->deep, 0.25f);
    EXPECT_FLOAT_EQ(materials[0]->dirtSpeed, 3.5f);
    EXPECT_EQ(materials[1]->primaryColour, 0xFF000000u);
    EXPECT_FLOAT_EQ(materials[1]->deep, 0.0f);
    EXPECT_FLOAT_EQ(materials[1]->dirtSpeed, 0.0f);
    // A row without "physics" keeps the default coefficients.
    EXPECT_FLOAT_EQ(materials[1]->physics->staticFriction, 0.9f);
    EXPECT_FLOAT_EQ(materials[1]->physics->dynamicFriction, 0.85f);
    EXPECT_FLOAT_EQ(materials[1]->physics->restitution, 0.2f);
}

TEST_F(MaterialTableTest, RoughnessRecordsGoToTheWheels)
{
    LoadTable(R"(<table>
        <material id="0" name="road"/>
        <material id="2" name="gravel">
            <roughness sizemin="0.5" sizemax="2" distmin="1" distmax="4" heightmax="0.03" smooth="0"/>
        </material>
        <material id="3" name="ice"><roughness sizemin="1" sizemax="1" distmin="2" distmax="2" smooth="1"/></material>
    </table>)");
    // The records are sized by the highest id plus one, 3 + 1 = 4. Rows without roughness, and the
    // unused id 1, get defaults that carry their own id.
    ASSERT_EQ(GetSurfaceRoughnessCount(), 4u);
    for (int id : {0, 1}) {
        const S_SurfaceRoughness& r = GetSurfaceRoughness(id);
        EXPECT_EQ(r.id, id);
        EXPECT_FLOAT_EQ(r.sizeMin, 1.0f);
        EXPECT_FLOAT_EQ(r.sizeRange, 1.0f);
        EXPECT_FLOAT_EQ(r.distMin, 1.0f);
        EXPECT_FLOAT_EQ(r.distRange, 1.0f);
        EXPECT_FLOAT_EQ(r.heightMax, 0.0f);
        EXPECT_EQ(r.smooth, 2);
    }
    const S_SurfaceRoughness& gravel = GetSurfaceRoughness(2);
    EXPECT_EQ(gravel.id, 2);
    EXPECT_FLOAT_EQ(gravel.sizeMin, 0.5f);
    // The ranges are stored as max minus min: size 2 - 0.5 = 1.5 and distance 4 - 1 = 3.
    EXPECT_FLOAT_EQ(gravel.sizeRange, 1.5f);
    EXPECT_FLOAT_EQ(gravel.distMin, 1.0f);
    EXPECT_FLOAT_EQ(gravel.distRange, 3.0f);
    EXPECT_FLOAT_EQ(gravel.heightMax, 0.03f);
    EXPECT_EQ(gravel.smooth, 2);
    EXPECT_EQ(GetSurfaceRoughness(3).smooth, 0);
}

TEST_F(MaterialTableTest, MaterialWithoutRoughnessAfterTheLastRoughOneGetsItsOwnDefault)
{
    LoadTable(R"(<table>
        <material id="0" name="road"><roughness sizemin="2" sizemax="3"/></material>
        <material id="4" name="grass"/>
    </table>)");
    // The highest id is 4, so there are five records. The plain row at id 4 gets a default record
    // with id 4, and row 0 keeps its own sizeMin.
    ASSERT_EQ(GetSurfaceRoughnessCount(), 5u);
    EXPECT_EQ(GetSurfaceRoughness(4).id, 4);
    EXPECT_EQ(GetSurfaceRoughness(4).smooth, 2);
    EXPECT_FLOAT_EQ(GetSurfaceRoughness(0).sizeMin, 2.0f);
}

TEST_F(MaterialTableTest, TexturesAndAreasNameMaterials)
{
    LoadTable(R"(<table>
        <material id="0" name="default"/>
        <material id="1" name="mud"/>
        <material id="2" name="road"/>
        <texture name="ground.dds" primary_material="MUD">
            <areas>
                <area material_name="road" x="0.1" y="0.2" w="0.3" h="0.4"/>
                <area material_name="lava" x="0" y="0" w="1" h="1"/>
            </areas>
        </texture>
        <texture name="plain.dds"/>
    </table>)");
    const auto& textures = g_MaterialManager.Textures();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0]->name, "ground.dds");
    // primary_material is looked up by name without regard to case, so "MUD" resolves to id 1.
    EXPECT_EQ(textures[0]->primaryMaterial, 1);
    ASSERT_EQ(textures[0]->areas.size(), 2u);
    const S_MaterialArea& road = textures[0]->areas[0];
    EXPECT_EQ(road.material, 2);
    EXPECT_FLOAT_EQ(road.x1, 0.1f);
    EXPECT_FLOAT_EQ(road.y1, 0.2f);
    // Areas are given as x, y, w, h and stored as corners: x2 = 0.1 + 0.3 = 0.4 and y2 = 0.2 + 0.4
    // = 0.6.
    EXPECT_FLOAT_EQ(road.x2, 0.4f);
    EXPECT_FLOAT_EQ(road.y2, 0.6f);
    EXPECT_EQ(textures[0]->areas[1].material, 0); // unknown name: the default
    EXPECT_EQ(textures[1]->primaryMaterial, 0);
    EXPECT_TRUE(textures[1]->areas.empty());
}

TEST_F(MaterialTableTest, IdsOutsideTheByteRangeAreSkipped)
{
    LoadTable(R"(<table>
        <material id="0" name="default"/>
        <material id="256" name="far"/>
        <material id="-3" name="negative"/>
        <material id="2000000000" name="huge"/>
        <material id="255" name="last"/>
    </table>)");
    // Ids below 0 or above 255 are skipped, and id 255 makes the table 256 slots long.
    EXPECT_EQ(g_MaterialManager.Materials().size(), 256u);
    EXPECT_EQ(g_MaterialManager.FindMaterial("far"), 0);
    EXPECT_EQ(g_MaterialManager.FindMaterial("negative"), 0);
    EXPECT_EQ(g_MaterialManager.FindMaterial("last"), 255);
}

TEST_F(MaterialTableTest, ARowBelowAnEarlierHigherIdKeepsItsOwnCoefficients)
{
    LoadTable(R"(<table>
        <material id="4" name="b"><physics static="0.4" dynamic="0.4" restitution="0.4"/></material>
        <material id="2" name="a"><physics static="0.2" dynamic="0.2" restitution="0.2"/></material>
    </table>)");
    // Row 4, read first, filled element materials 1 to 4. Row 2 then overwrote only slot 2, so
    // slot 3 keeps row 4's 0.4.
    EXPECT_FLOAT_EQ(Elements().Material(2)->dynamicFriction, 0.2f);
    EXPECT_FLOAT_EQ(Elements().Material(4)->dynamicFriction, 0.4f);
    EXPECT_FLOAT_EQ(Elements().Material(3)->dynamicFriction, 0.4f);
}

TEST_F(MaterialTableTest, ReloadingReplacesTheTable)
{
    LoadTable(R"(<table><material id="3" name="x"/></table>)");
    LoadTable(R"(<table><material id="1" name="y"/></table>)");
    // The second load drops the first table entirely: its size follows id 1 alone, and "x" is no
    // longer found.
    EXPECT_EQ(g_MaterialManager.Materials().size(), 2u);
    EXPECT_EQ(g_MaterialManager.FindMaterial("x"), 0);
    EXPECT_EQ(g_MaterialManager.FindMaterial("y"), 1);
}

TEST(MaterialTable, GetMaterialByIndexFallsBackToTheFirstEntry)
{
    int a = 1, b = 2, c = 3;
    std::vector<int*> table = {&a, &b, &c};
    EXPECT_EQ(GetMaterialByIndex(table, 1), &b);
    // Any index past the end falls back to entry 0, and an empty table gives null.
    EXPECT_EQ(GetMaterialByIndex(table, 3), &a);
    EXPECT_EQ(GetMaterialByIndex(table, 255), &a);
    std::vector<int*> empty;
    EXPECT_EQ(GetMaterialByIndex(empty, 0), nullptr);
}

TEST(MaterialTable, WithoutAWorldTheRowsAreStillRead)
{
    ASSERT_EQ(g_World, nullptr);
    TiXmlDocument document;
    document.Parse(R"(<table><material id="2" name="mud"/></table>)");
    g_MaterialManager.LoadFromElement(document.FirstChildElement());
    EXPECT_EQ(g_MaterialManager.FindMaterial("MUD"), 2);
    // Without a world the rows are still read, but each one's physics pointer stays null.
    EXPECT_EQ(g_MaterialManager.Materials()[2]->physics, nullptr);
    // With no fixture here, the test clears the global manager itself so later tests start empty.
    g_MaterialManager.Clear();
}

} // namespace
