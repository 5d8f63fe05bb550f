// The sample scene and model of the generated media load into frames under
// an engine root without render system.
#include "core/Application.h"
#include "core/ModelProps.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/OsmFixture.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

// The fixture's SetUp has already moved into the "work" folder, so the "../media/..." paths below
// reach the packages written here. The property table goes into its own package and is added by
// hand as a location in the "table" group under the "Krv" archive type, apart from the scene and
// model packages.
class SampleMediaLoadTest : public tvtest::OsmFixture {
protected:
    void SetUp() override
    {
        OsmFixture::SetUp();
        WritePackage("sample.scn", tooling::SampleSceneFiles());
        WritePackage("barrel.mdl", tooling::SampleModelFiles());
        WritePackage("table.dtf", {{"barrel.xml2", tooling::SampleModelProperties()}});
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation("../media/table.dtf", "Krv", "table");
    }
    void TearDown() override
    {
        // The property cache is emptied before the base teardown, so each test starts with no
        // cached tables; the CachedCount check below relies on this.
        ModelProps::Clear();
        OsmFixture::TearDown();
    }
};

TEST_F(SampleMediaLoadTest, SceneLoadsIntoFrames)
{
    Ogre::SceneNode* node = SceneManager()->getRootSceneNode()->createChildSceneNode("PrimarySector");
    auto* root = new C_OSM(node, FRAME_SCENE_ROOT);
    ASSERT_TRUE(root->Load("sample", "scene", nullptr, true));
    // Each of the five sample entities must be found somewhere below the root and be a visual;
    // SCOPED_TRACE names the one that failed.
    for (const char* name : {"ground", "crate_a", "crate_b", "crate_top", "pillar"}) {
        SCOPED_TRACE(name);
        C_Frame* frame = root->FindChild(S_HashedName(name), FIND_RECURSIVE);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetType(), FRAME_VISUAL);
    }
    // Found without FIND_RECURSIVE, so "ground" hangs directly under the root; the static_cast
    // leans on the loop above having checked it is FRAME_VISUAL.
    auto* ground = static_cast<C_Visual*>(root->FindChild(S_HashedName("ground")));
    EXPECT_EQ(ground->GetVisualFlags(), VISUAL_COLLISION);
    C_Frame* sun = root->FindChild(S_HashedName("sample_sun"));
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->GetType(), FRAME_POINT);
    C_Frame* start = root->FindChild(S_HashedName("start"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetType(), FRAME_DUMMY);
    EXPECT_FLOAT_EQ(static_cast<C_Dummy*>(start)->HelperBox().maximum.z, 2.0f);
    EXPECT_EQ(SceneManager()->getAmbientLight(), Ogre::ColourValue(0.35f, 0.35f, 0.4f, 1));
    // The material's group is "scene" plus the package name, "sample" giving "scenesample".
    EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("Sample/Crate", "scenesample"));
    root->Release();
}

TEST_F(SampleMediaLoadTest, ModelLoadsWithItsPropertyTable)
{
    g_ModelPropsStarted = 1;
    auto* barrel = new C_Model();
    ASSERT_EQ(barrel->Load("barrel"), 0);
    C_Frame* body = barrel->FindChild(S_HashedName("body"), FIND_RECURSIVE);
    C_Frame* lid = barrel->FindChild(S_HashedName("lid"), FIND_RECURSIVE);
    ASSERT_TRUE(body && lid);
    EXPECT_STREQ(ModelProps::GetEntityProps(body), "COLL BOX;MATID:3");
    EXPECT_STREQ(ModelProps::GetEntityProps(lid), "DUMMY");
    EXPECT_EQ(ModelProps::GetEntityProps(barrel), nullptr) << "the model itself has no owning model";
    // Both lookups went through one cached table, the barrel's.
    EXPECT_EQ(ModelProps::CachedCount(), 1u);
    // "COLL BOX;MATID:3" splits at the ';' into two tokens.
    EXPECT_EQ(ModelProps::CountTokens(ModelProps::GetEntityProps(body)), 2);
    barrel->Release();
}

} // namespace
