/*
 * Exercises C_OSM frames, which load a package and mirror its content as child frames. Load turns
 * a name and a kind into the "Krv" archive "../media/<name>.scn" or ".mdl", held in the resource
 * group "scene<name>" or "model<name>". It then runs the OSM scene loader and wraps each entity
 * node as C_Visual, each light as C_Point and each helper as C_Dummy. Property rows on those
 * objects set visual flags and add frames to the global effect lists, and Release takes the frames
 * out again. Every load, failed or not, must leave g_CurrentLoadingOSM at null.
 */
#include "scene/OSM.h"

#include "effects/FrameEffects.h"
#include "scene/FrameKinds.h"
#include "game/GameWorld.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/OsmFixture.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class OSMFrameTest : public tvtest::OsmFixture {
protected:
    // A C_OSM frame hung under the scene's root node, loaded from a package
    // written just before.
    C_OSM* LoadFrame(const std::string& name, const std::string& osm, bool isScene, const char* nodeName)
    {
        // The package holds the OSM text and a box mesh, and the frame sits on a fresh node under
        // the scene root. The kind string passed to Load ("scene" or "model") becomes the prefix
        // of the resource group name. The caller must Release the frame.
        WritePackage(name + (isScene ? ".scn" : ".mdl"), {{name + ".OSM", osm}, {"box.mesh", Box("box.mesh")}});
        Ogre::SceneNode* node = SceneManager()->getRootSceneNode()->createChildSceneNode(nodeName);
        auto* frame = new C_OSM(node, isScene ? FRAME_SCENE_ROOT : FRAME_MODEL);
        frame->Load(name.c_str(), isScene ? "scene" : "model", nullptr, isScene);
        return frame;
    }

    // dynamic_cast gives null both for a missing child and for a child of another frame type, so
    // the tests' null checks also check the type.
    template <typename T>
    T* Child(C_Frame* owner, const char* name)
    {
        return dynamic_cast<T*>(owner->FindChild(S_HashedName(name), FIND_RECURSIVE));
    }
};

TEST_F(OSMFrameTest, SceneAndModelPackagesGroupsAndFiles)
{
    C_OSM* city = LoadFrame("city", "<scene/>", true, "PrimarySector");
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    ASSERT_TRUE(groups.resourceGroupExists("scenecity"));
    const auto& locations = groups.getResourceLocationList("scenecity");
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.front().archive->getName(), "../media/city.scn");
    EXPECT_EQ(locations.front().archive->getType(), "Krv");
    EXPECT_STREQ(city->GetFileName(), "city");
    EXPECT_EQ(city->GetResourceGroup(), "scenecity");
    EXPECT_EQ(city->GetType(), FRAME_SCENE_ROOT);
    // The first frame of kind FRAME_SCENE_ROOT is published as g_FrameServices.sceneRoot, and that
    // pointer is cleared again when the frame is released.
    EXPECT_EQ(g_FrameServices.sceneRoot, city) << "the first scene root frame";

    C_OSM* barrel = LoadFrame("barrel", "<model/>", false, "barrel_node");
    ASSERT_TRUE(groups.resourceGroupExists("modelbarrel"));
    EXPECT_EQ(groups.getResourceLocationList("modelbarrel").front().archive->getName(), "../media/barrel.mdl");
    const std::string log = engine->LogText();
    EXPECT_NE(log.find("OSMSceneLoader: Loading 'city.OSM' file"), std::string::npos);
    EXPECT_NE(log.find("OSMSceneLoader: Loading 'barrel.OSM' file"), std::string::npos);
    EXPECT_EQ(g_CurrentLoadingOSM, nullptr);

    // Unloading a scene drops its group; a model's group stays.
    city->Unload();
    EXPECT_FALSE(groups.resourceGroupExists("scenecity"));
    barrel->Unload();
    EXPECT_TRUE(groups.resourceGroupExists("modelbarrel"));
    // Loading the model again reuses its group and location.
    barrel->Load("barrel", "model", nullptr, false);
    EXPECT_EQ(groups.getResourceLocationList("modelbarrel").size(), 1u);

    city->Release();
    barrel->Release();
    EXPECT_EQ(g_FrameServices.sceneRoot, nullptr);
}

TEST_F(OSMFrameTest, ReportedObjectsBecomeChildFrames)
{
    C_OSM* frame = LoadFrame("yard", R"(<scene>
        <entities><entity name="crate" filename="box.mesh"/>
                  <entity name="wheel" filename="box.mesh" parent="left"/>
                  <entity name="wheel" filename="box.mesh" parent="right"/></entities>
        <lights><light name="yard_lamp" type="omni" on="true"/></lights>
        <helpers><helper name="spawn"><scale x="2" y="4" z="6"/></helper>
                 <helper name="left"/><helper name="right"/></helpers>
      </scene>)",
                             false, "yard");
    // Each child frame is parented to the loading frame, which holds the only reference, and a
    // plain entity gets no visual flags.
    auto* crate = Child<C_Visual>(frame, "crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetParentFrame(), frame);
    EXPECT_EQ(crate->GetRefCount(), 1) << "the owner holds the only reference";
    EXPECT_EQ(crate->GetVisualFlags(), 0u);

    // Two entities on one node make one visual frame.
    auto* wheel = Child<C_Visual>(frame, "wheel");
    ASSERT_NE(wheel, nullptr);
    // Both "wheel" entities hang on the one shared node, so the visual frame has two attached
    // objects.
    EXPECT_EQ(wheel->GetNode()->numAttachedObjects(), 2u);

    auto* lamp = Child<C_Point>(frame, "yard_lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetNode()->getAttachedObject(0)->getMovableType(), "Light");

    auto* spawn = Child<C_Dummy>(frame, "spawn");
    ASSERT_NE(spawn, nullptr);
    // The helper's scale (2, 4, 6) becomes a box with half-extents (1, 2, 3) around the origin,
    // and the node itself is left at unit scale.
    EXPECT_FLOAT_EQ(spawn->HelperBox().minimum.x, -1);
    EXPECT_FLOAT_EQ(spawn->HelperBox().minimum.y, -2);
    EXPECT_FLOAT_EQ(spawn->HelperBox().minimum.z, -3);
    EXPECT_FLOAT_EQ(spawn->HelperBox().maximum.x, 1);
    EXPECT_FLOAT_EQ(spawn->HelperBox().maximum.y, 2);
    EXPECT_FLOAT_EQ(spawn->HelperBox().maximum.z, 3);
    EXPECT_TRUE(spawn->GetNode()->getScale().positionEquals(Ogre::Vector3::UNIT_SCALE));
    frame->Release();
}

TEST_F(OSMFrameTest, UserPropertyTable)
{
    C_OSM* frame = LoadFrame("props", R"(<scene>
        <entities>
          <entity name="body" filename="box.mesh">
            <properties><skip KRU_NOLODS="1"/><property KRU_NOCOLLISION="1"/><any KRU_COLLISION="1"/></properties>
          </entity>
          <entity name="far" filename="box.mesh" parent="body">
            <properties><property KRU_LOD="1" KRU_NOLODS="1"/></properties></entity>
          <entity name="top" filename="box.mesh"><properties><property KRU_LOD="1"/></properties></entity>
          <entity name="bare" filename="box.mesh"><properties><other KRU_COLLISION="1"/></properties></entity>
        </entities>
        <helpers>
          <helper name="beacon"><properties><property KRU_NOCOLLISION="1" KRU_GLOW="red_glow"/></properties></helper>
          <helper name="sign"><properties><property KRU_BILLBOARD="1"/><property KRU_TARGET="finish"/></properties></helper>
        </helpers>
      </scene>)",
                             true, "PropsRoot");
    // Rows before the first row named property are skipped. Any row after it counts, whatever its
    // element name, and every attribute in a row is read. A properties element with no property
    // row sets nothing.
    auto* body = Child<C_Visual>(frame, "body");
    auto* far = Child<C_Visual>(frame, "far");
    auto* top = Child<C_Visual>(frame, "top");
    auto* bare = Child<C_Visual>(frame, "bare");
    auto* beacon = Child<C_Dummy>(frame, "beacon");
    auto* sign = Child<C_Dummy>(frame, "sign");
    ASSERT_TRUE(body && far && top && bare && beacon && sign);

    EXPECT_EQ(body->GetVisualFlags(), VISUAL_NO_COLLISION | VISUAL_COLLISION) << "rows before the first property are ignored";
    EXPECT_EQ(far->GetVisualFlags(), VISUAL_NO_COLLISION | VISUAL_NO_LODS);
    // "far" sits under "body", so its LOD entry names body as its partner. "top" sits directly
    // under the scene root and gets no LOD flag.
    EXPECT_EQ(far->GetFlags() & 0x120u, 0x120u) << "a LOD under another frame is registered with it";
    ASSERT_FALSE(g_LodList.empty());
    EXPECT_EQ(g_LodList.back().frame, far);
    EXPECT_EQ(g_LodList.back().partner, body);
    EXPECT_FLOAT_EQ(g_LodList.back().squaredDistance, 30276.0f);
    EXPECT_EQ(top->GetVisualFlags(), VISUAL_NO_COLLISION);
    EXPECT_EQ(top->GetFlags() & FRAME_LOD, 0u) << "directly under the scene root: no LOD partner";
    EXPECT_EQ(bare->GetVisualFlags(), 0u) << "a properties element without a property row";

    // A helper can glow too; the list entry stores the hash of the glow name given as the
    // property's value.
    EXPECT_EQ(beacon->GetFlags() & 0x60u, 0x60u) << "glow works on a helper";
    ASSERT_FALSE(g_GlowList.empty());
    EXPECT_EQ(g_GlowList.back().frame, beacon);
    EXPECT_EQ(g_GlowList.back().entry.hash, HashName("red_glow"));

    // A billboard row and a target row on one helper both take effect, and the target is recorded
    // by the hash of its name.
    EXPECT_EQ(sign->GetFlags() & 0x230u, 0x230u);
    EXPECT_NE(std::find(g_BillboardFrameList.begin(), g_BillboardFrameList.end(), sign), g_BillboardFrameList.end());
    ASSERT_FALSE(g_TargetList.empty());
    EXPECT_EQ(g_TargetList.back().name.hash, HashName("finish"));

    frame->Release();
    EXPECT_TRUE(g_LodList.empty()) << "destroyed frames leave the effect lists";
    EXPECT_TRUE(g_GlowList.empty());
    EXPECT_TRUE(g_TargetList.empty());
    EXPECT_TRUE(g_BillboardFrameList.empty());
}

TEST_F(OSMFrameTest, UnloadDestroysOnlyTheLightsOfItsOwnFile)
{
    // The frame code reports the sun light through g_GameWorld.scene, which is pointed at this
    // local scene for the test.
    C_Scene scene;
    // The world's own scene record comes back whatever happens below.
    struct SwapScene {
        C_Scene* saved;
        ~SwapScene() { g_GameWorld.scene = saved; }
    } restore{g_GameWorld.scene};
    g_GameWorld.scene = &scene;
    // "keep" is a light created outside the package; Unload must leave it, showing that only the
    // file's own lights are destroyed.
    Ogre::Light* keep = SceneManager()->createLight("keep");
    SceneManager()->getRootSceneNode()->attachObject(keep);
    C_OSM* frame = LoadFrame("lamp", R"(<m><lights><light name="lamp_light" type="spot" on="true"/>
                                         <light name="lamp_sun" type="directional"/></lights></m>)",
                             false, "lamp");
    ASSERT_TRUE(SceneManager()->hasLight("lamp_light"));
    EXPECT_EQ(scene.sunLight, SceneManager()->getLight("lamp_sun")) << "a directional light is the scene's sun";
    frame->Unload();
    EXPECT_EQ(scene.sunLight, nullptr) << "the sun light does not outlive its light";
    EXPECT_FALSE(SceneManager()->hasLight("lamp_light"));
    EXPECT_FALSE(SceneManager()->hasLight("lamp_sun"));
    EXPECT_TRUE(SceneManager()->hasLight("keep"));
    frame->Release();
}

TEST_F(OSMFrameTest, AFailedLoadLeavesNoLoadingFrame)
{
    // The frame is built on a null node and reused for every failing load below; none of those
    // loads leaves it loaded.
    auto* frame = new C_OSM(static_cast<Ogre::SceneNode*>(nullptr), FRAME_MODEL);
    EXPECT_THROW(frame->Load("nothing_here", "model", nullptr, false), Ogre::Exception);
    EXPECT_EQ(g_CurrentLoadingOSM, nullptr);
    EXPECT_FALSE(frame->IsLoaded());

    // A package whose OSM text is cut short makes the XML parse fail, which surfaces as
    // InvalidParametersException.
    WritePackage("broken.mdl", {{"broken.OSM", "<scene><entities>"}});
    EXPECT_THROW(frame->Load("broken", "model", nullptr, false), Ogre::InvalidParametersException);
    EXPECT_EQ(g_CurrentLoadingOSM, nullptr);

    // Names with a path part, an empty name and ".." are all reported as not found.
    for (const char* name : {"../media/broken", "a/b", "", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(frame->Load(name, "model", nullptr, false), Ogre::FileNotFoundException);
        EXPECT_EQ(g_CurrentLoadingOSM, nullptr);
    }
    frame->Release();
}

TEST_F(OSMFrameTest, CopiesCarryTheFileNameAndGroup)
{
    C_OSM* frame = LoadFrame("crate", R"(<m><entities><entity name="box" filename="box.mesh"/></entities></m>)",
                             false, "crate_node");
    auto* copy = new C_Model();
    // The copy takes the source's file name and resource group, along with its child frames.
    copy->CopyFrom(frame, true, copy);
    EXPECT_STREQ(copy->GetFileName(), "crate");
    EXPECT_EQ(copy->GetResourceGroup(), "modelcrate");
    EXPECT_NE(copy->FindChild(S_HashedName("box"), FIND_RECURSIVE), nullptr);
    copy->Release();
    frame->Release();
}

} // namespace
