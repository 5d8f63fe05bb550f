/*
 * Tests material, texture-unit, entity and scene-node helpers against a windowed engine that each
 * test gets fresh through the fixture. SetUp builds one material, "Paint", with two texture units
 * in its first pass and three in its second. The unit names differ only in case or carry a
 * lighting-map suffix or a noise prefix. The tests call the helpers by material or node name and
 * read the result back by pass and unit index.
 */
#include "core/EngineHelpers.h"
#include "support/HeadlessEngine.h"
#include "support/WindowEngine.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class EngineHelpers : public ::testing::Test {
protected:
    // Pass 0 holds Body.dds then Body_LightingMap.dds; pass 1 holds body.DDS, cld_noise.dds and
    // Glass.dds.
    void SetUp() override
    {
        TV_REQUIRE_WINDOW(engine);
        Ogre::MaterialPtr m = Ogre::MaterialManager::getSingleton().create("Paint", "General");
        Ogre::Technique* t = m->getTechnique(0);
        t->getPass(0)->createTextureUnitState("Body.dds");
        t->getPass(0)->createTextureUnitState("Body_LightingMap.dds");
        Ogre::Pass* second = t->createPass();
        second->createTextureUnitState("body.DDS");
        second->createTextureUnitState("cld_noise.dds");
        second->createTextureUnitState("Glass.dds");
    }

    std::string UnitName(unsigned pass, unsigned unit)
    {
        Ogre::MaterialPtr m = Ogre::MaterialManager::getSingleton().getByName("Paint");
        return m->getTechnique(0)->getPass(pass)->getTextureUnitState(unit)->getTextureName();
    }

    Ogre::Pass* GetPass(unsigned pass)
    {
        return Ogre::MaterialManager::getSingleton().getByName("Paint")->getTechnique(0)->getPass(pass);
    }

    tvtest::TempFolder tmp;
    tvtest::WindowEngine engine{tmp / "log.txt"};
};

TEST_F(EngineHelpers, TextureNamesByPassAndUnit)
{
    // Minus one picks the last entry at each level, here pass 1 and its unit 2, which held
    // Glass.dds.
    SetMaterialTextureName("Paint", -1, -1, "last.dds"); // last pass, last unit
    EXPECT_EQ(UnitName(1, 2), "last.dds");
    SetMaterialTextureName("Paint", 0, 1, "lm.dds");
    EXPECT_EQ(UnitName(0, 1), "lm.dds");
    // These three calls name a unit, a pass or a material that does not exist, and the check below
    // expects none of them to change anything.
    SetMaterialTextureName("Paint", 0, 5, "none.dds");  // no such unit
    SetMaterialTextureName("Paint", -3, 0, "none.dds"); // no such pass
    SetMaterialTextureName("Missing", 0, 0, "none.dds");
    EXPECT_EQ(UnitName(0, 0), "Body.dds");
    SetTextureUnitName("Paint", 1, 0, "direct.dds");
    EXPECT_EQ(UnitName(1, 0), "direct.dds");
}

TEST_F(EngineHelpers, ReplaceIgnoresCase)
{
    // The search name matches both "Body.dds" in pass 0 and "body.DDS" in pass 1 despite the case,
    // while Glass.dds is left alone.
    ReplaceMaterialTexture("Paint", "BODY.dds", "Rusty.dds");
    EXPECT_EQ(UnitName(0, 0), "Rusty.dds");
    EXPECT_EQ(UnitName(1, 0), "Rusty.dds");
    EXPECT_EQ(UnitName(1, 2), "Glass.dds");
}

TEST_F(EngineHelpers, FindsUnitsFromTheLast)
{
    std::string name;
    // Pass 0 gives back its second unit and writes that unit's texture name through the optional
    // pointer; pass 1, which has no lighting-map name, and a null pass both give null.
    EXPECT_EQ(FindLightingMapUnit(GetPass(0), &name), GetPass(0)->getTextureUnitState(1));
    EXPECT_EQ(name, "Body_LightingMap.dds");
    EXPECT_EQ(FindLightingMapUnit(GetPass(1)), nullptr);
    EXPECT_EQ(FindLightingMapUnit(nullptr), nullptr);
    EXPECT_EQ(FindCldTextureUnit(GetPass(1)), GetPass(1)->getTextureUnitState(1));
    EXPECT_EQ(FindCldTextureUnit(GetPass(0)), nullptr);
    EXPECT_EQ(FindFogPass(nullptr), nullptr);
    EXPECT_EQ(FindFogPass(GetPass(0)->getParent()), nullptr); // no pass has a vertex program
}

TEST_F(EngineHelpers, EntitiesAndNodes)
{
    Ogre::MeshManager::getSingleton().createPlane("ground", "General", Ogre::Plane(Ogre::Vector3::UNIT_Y, 0), 4, 4, 1, 1, true, 1, 1, 1, Ogre::Vector3::UNIT_Z);
    Ogre::SceneManager* scene = engine.sceneManager();
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("source");
    Ogre::Entity* entity = scene->createEntity("groundEntity", "ground");
    entity->setMaterialName("Paint");
    entity->setRenderQueueGroup(70);
    node->attachObject(entity);

    EXPECT_EQ(FindEntityLightingMap(entity), "Body_LightingMap.dds");

    Ogre::SceneNode* target = scene->getRootSceneNode()->createChildSceneNode("target");
    // The copy on the target keeps the render queue group 70 set on the source entity.
    ScanSceneEntities(node, target);
    ASSERT_EQ(target->numAttachedObjects(), 1u);
    EXPECT_EQ(target->getAttachedObject(0)->getRenderQueueGroup(), 70);

    // Mode 0 is expected to give clamped u addressing on every unit of pass 0, which holds four
    // units at this point.
    SetNodeTextureAddressing(node, 0);
    EXPECT_EQ(GetPass(0)->getNumTextureUnitStates(), 4u);
    for (Ogre::TextureUnitState* unit : GetPass(0)->getTextureUnitStates())
        EXPECT_EQ(unit->getTextureAddressingMode().u, Ogre::TAM_CLAMP);

    std::vector<Ogre::Material*> materials;
    // The name is in upper case and two entities now show Paint, yet the list holds one material,
    // so each material is added once.
    CollectNodeTextureUnits(scene->getRootSceneNode(), "GLASS.DDS", materials);
    EXPECT_EQ(materials.size(), 1u); // one material, though two entities show it

    DestroyObjectAndNode(entity, node);
    EXPECT_FALSE(scene->hasEntity("groundEntity"));
    EXPECT_FALSE(scene->hasSceneNode("source"));
}

TEST_F(EngineHelpers, TexturePixelsFromTheTextureGroup)
{
    // A 4 x 2 texture of single-channel floats: the height-map format.
    Ogre::Image image;
    image.create(Ogre::PF_FLOAT32_R, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setColourAt(Ogre::ColourValue(x + 10.0f * y, 0, 0, 1), x, y, 0);
    // The stream wraps the image's own bytes and is told not to free them, since the image still
    // owns that memory.
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(image.getData(), image.getSize(), false));
    Ogre::TextureManager::getSingleton().loadRawData("heights", "General", stream, 4, 2, Ogre::PF_FLOAT32_R);

    int width = 0, height = 0, bpp = 0;
    int format = 0;
    // The caller owns the returned array, hence the array unique_ptr.
    std::unique_ptr<uint8_t[]> pixels(LoadTexturePixels("heights", &width, &height, &bpp, &format));
    EXPECT_EQ(format, Ogre::PF_FLOAT32_R);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    ASSERT_EQ(bpp, 4);
    const float* values = reinterpret_cast<const float*>(pixels.get());
    // Rows are packed, so index 2 is (2, 0) with value 2 and index 5 is (1, 1) with value 1 + 10 =
    // 11.
    EXPECT_FLOAT_EQ(values[2], 2.0f);
    EXPECT_FLOAT_EQ(values[5], 11.0f);

    EXPECT_EQ(LoadTexturePixels("missing.dds"), nullptr);
}
