/*
 * Exercises the model cache. C_Model::Load and C_ModelManager::GetModelFrame share one hidden
 * template per file name, whatever its letter case, and each loaded C_Model is a visible copy of
 * that template. UpdateAnimations carries the template's node motion and skeletal animation states
 * into each visible copy. Bin tables and templates stay until Clear. The last test covers the
 * baked-track cache, which turns an engine node animation into samples read by time and speed.
 * Each test writes its package through the fixture first, and must Release every copy it gets from
 * Place or new.
 */
#include "scene/ModelManager.h"

#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/OsmFixture.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

class ModelManagerTest : public tvtest::OsmFixture {
protected:
    // barrel.mdl holds a "body" entity, a "lid" helper one unit above it and a "fan" helper whose
    // animation barrel_fan runs for 2 seconds from y 0 to y 4, so at time 1 the fan sits at y 2.
    void WriteBarrel()
    {
        WritePackage("barrel.mdl", {{"barrel.OSM", R"(<model><entities>
                <entity name="body" filename="box.mesh"/></entities>
              <helpers><helper name="lid" parent="body"><position x="0" y="1" z="0"/></helper>
                <helper name="fan" parent="body"><animations>
                  <animation name="barrel_fan" length="2">
                    <key time="0"><position x="0" y="0" z="0"/></key>
                    <key time="2"><position x="0" y="4" z="0"/></key></animation></animations></helper>
              </helpers></model>)"},
                                    {"box.mesh", Box("box.mesh")}});
    }

    // A model "<name>" whose entity "man" is skinned to a skeleton holding
    // the given animations.
    void WriteSkinnedModel(const std::string& name, const std::vector<std::string>& animations)
    {
        // The skeleton is built in memory under the "fixture" group with one root bone; each named
        // animation lasts 1 second and lifts that bone from 0 to 1 along Y.
        const std::string skeletonName = name + ".skeleton";
        auto& skeletons = Ogre::SkeletonManager::getSingleton();
        Ogre::SkeletonPtr rig = skeletons.create(skeletonName, "fixture", true);
        rig->createBone("root", 0);
        rig->setBindingPose();
        for (const std::string& animation : animations) {
            Ogre::NodeAnimationTrack* track = rig->createAnimation(animation, 1.0f)->createNodeTrack(0, rig->getBone(0));
            track->createNodeKeyFrame(0);
            track->createNodeKeyFrame(1)->setTranslate(Ogre::Vector3(0, 1, 0));
        }
        // The mesh is built while the skeleton still exists, and is bound to it by name.
        const std::string mesh = Box(name + ".mesh", skeletonName);
        // A failing ASSERT here returns only from this helper, so the calling test goes on without
        // a package.
        ASSERT_TRUE(tooling::WriteSkeletonFile(rig.get(), tmp / "rig.bin"));
        const std::string skeletonBytes = tvtest::ReadWholeFile(tmp / "rig.bin");
        // The in-memory skeleton is dropped once its bytes are taken, so the name is no longer
        // registered when the package's own skeleton file is loaded.
        skeletons.remove(rig);
        WritePackage(name + ".mdl",
                     {{name + ".OSM", "<m><entities><entity name=\"man\" filename=\"" + name + ".mesh\"/></entities></m>"},
                      {name + ".mesh", mesh},
                      {skeletonName, skeletonBytes}});
    }

    // Load returns 0 on success. The caller owns the returned copy and must Release it.
    C_Model* Place(const char* name)
    {
        auto* model = new C_Model();
        EXPECT_EQ(model->Load(name), 0);
        return model;
    }

    // Returns null when the model has no animation state set at all.
    static Ogre::AnimationState* State(C_Model* model, const char* animation)
    {
        Ogre::AnimationStateSet* states = model->GetAnimationStates();
        return states ? states->getAnimationState(animation) : nullptr;
    }
};

TEST_F(ModelManagerTest, OneTemplatePerLowerCasedNameAndCopiesKeepTheirNames)
{
    WriteBarrel();
    C_ModelManager& models = C_ModelManager::Instance();
    // "Barrel" and "barrel" load a single template, yet each copy keeps the spelling it was asked
    // for, while GetFileName reports the lower-cased key.
    C_Model* a = Place("Barrel");
    C_Model* b = Place("barrel");
    EXPECT_EQ(models.ModelCount(), 1u);
    EXPECT_EQ(a->GetName().text, "Barrel");
    EXPECT_EQ(b->GetName().text, "barrel");
    EXPECT_STREQ(a->GetFileName(), "barrel");

    // A lookup by "BARREL" reaches the same template, which stays hidden while its copies show; a
    // copy holds both the entity frame and the helper frames, found at any depth.
    C_Model* source = models.GetModelFrame("BARREL");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsHidden());
    EXPECT_FALSE(a->IsHidden());
    EXPECT_NE(a->FindChild(S_HashedName("body"), FIND_RECURSIVE), nullptr);
    EXPECT_NE(a->FindChild(S_HashedName("lid"), FIND_RECURSIVE), nullptr);
    EXPECT_NE(engine->LogText().find("Loading 'barrel.OSM' file"), std::string::npos);

    // A second call with true returns the very same object, so the box is kept on the model rather
    // than rebuilt on each call.
    const S_BoundingBox& box = a->GetBoundingBox(true);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(&a->GetBoundingBox(true), &box);
    a->Release();
    b->Release();
}

// Neither a missing package nor an over-long name leaves a cache entry, and a load that throws
// still resets g_CurrentLoadingOSM.
TEST_F(ModelManagerTest, AModelThatFailsToLoadLeavesNothingCached)
{
    C_ModelManager& models = C_ModelManager::Instance();
    EXPECT_THROW(models.GetModelFrame("missing"), Ogre::Exception);
    EXPECT_EQ(models.ModelCount(), 0u);
    EXPECT_EQ(g_CurrentLoadingOSM, nullptr);
    auto* model = new C_Model();
    EXPECT_THROW(model->Load("missing"), Ogre::Exception);
    EXPECT_EQ(models.ModelCount(), 0u);
    // An over-long name fails with the return value 1 instead of an exception.
    EXPECT_EQ(model->Load(std::string(200, 'x').c_str()), 1) << "a name too long for a key";
    EXPECT_EQ(models.ModelCount(), 0u);
    model->Release();
}

TEST_F(ModelManagerTest, CopiesFollowTheirTemplatesNodeMotionUnlessHidden)
{
    WriteBarrel();
    C_Model* a = Place("barrel");
    C_Model* b = Place("barrel");
    C_ModelManager& models = C_ModelManager::Instance();
    // Two copies of one animated model count once, so this count follows templates, not copies.
    EXPECT_EQ(models.AnimatedModelCount(), 1u);
    C_Frame* fanA = a->FindChild(S_HashedName("fan"), FIND_RECURSIVE);
    C_Frame* fanB = b->FindChild(S_HashedName("fan"), FIND_RECURSIVE);
    ASSERT_TRUE(fanA && fanB);
    EXPECT_TRUE(fanA->GetFlags() & FRAME_ANIMATED);

    // The scene update moves the template's node through its animation.
    Ogre::Animation* animation = SceneManager()->getAnimation("barrel_fan");
    // Applying time 1 of the 2-second track puts the template's fan at engine y 2;
    // UpdateAnimations copies that to each visible copy, where it reads as game z 2.
    animation->apply(1.0f);
    fanB->SetVisible(false);
    C_ModelManager::UpdateAnimations(0.02f);
    S_Vector3 p;
    fanA->GetPosition(p);
    EXPECT_NEAR(p.z, 2.0f, 1e-4) << "engine Y is game Z";
    fanB->GetPosition(p);
    EXPECT_NEAR(p.z, 0.0f, 1e-4) << "a hidden copy does not follow";

    // Destroying one copy leaves the other following.
    a->Release();
    fanB->SetVisible(true);
    // As the scene manager does every frame: back to the initial state, then the animation.
    C_Model* source = C_ModelManager::Instance().GetModelFrame("barrel");
    // Node tracks add their offset to the node's current position. Without this reset, the
    // half-second offset of 1 would land on top of the earlier 2 and give 3 instead of 1.
    source->FindChild(S_HashedName("fan"), FIND_RECURSIVE)->GetNode()->resetToInitialState();
    animation->apply(0.5f);
    C_ModelManager::UpdateAnimations(0.02f);
    fanB->GetPosition(p);
    EXPECT_NEAR(p.z, 1.0f, 1e-4);
    b->Release();
}

// A skinned model with exactly one animation enables it in every copy, and UpdateAnimations
// advances each enabled state by the time step unless its frame is hidden.
TEST_F(ModelManagerTest, AOneStateModelPlaysInEveryCopy)
{
    WriteSkinnedModel("walker", {"walk"});
    C_Model* a = Place("walker");
    C_Model* b = Place("walker");
    Ogre::AnimationState* walkA = State(a, "walk");
    Ogre::AnimationState* walkB = State(b, "walk");
    ASSERT_TRUE(walkA && walkB);
    EXPECT_TRUE(walkA->getEnabled());
    EXPECT_TRUE(walkB->getEnabled());

    a->FindChild(S_HashedName("man"), FIND_RECURSIVE)->SetVisible(false);
    C_ModelManager::UpdateAnimations(0.25f);
    EXPECT_FLOAT_EQ(walkA->getTimePosition(), 0.0f) << "a hidden frame does not advance";
    EXPECT_FLOAT_EQ(walkB->getTimePosition(), 0.25f);

    // Releasing one copy drops only that copy's state: a stayed at 0 while it was hidden, and now
    // advances to 0.25.
    b->Release();
    a->FindChild(S_HashedName("man"), FIND_RECURSIVE)->SetVisible(true);
    C_ModelManager::UpdateAnimations(0.25f);
    EXPECT_FLOAT_EQ(walkA->getTimePosition(), 0.25f) << "the other copy keeps animating";
    a->Release();
}

// With two animations, neither is enabled on load.
TEST_F(ModelManagerTest, TwoStatesEnableNone)
{
    WriteSkinnedModel("runner", {"walk", "run"});
    C_Model* a = Place("runner");
    ASSERT_NE(State(a, "walk"), nullptr);
    EXPECT_FALSE(State(a, "walk")->getEnabled());
    EXPECT_FALSE(State(a, "run")->getEnabled());
    a->Release();
}

// The copy made here from the template has no fan frame, as the test name says; registering it and
// updating must get through without reaching the missing frame.
TEST_F(ModelManagerTest, ACopyWithoutTheAnimatedFrameIsSkipped)
{
    WriteBarrel();
    C_Model* source = C_ModelManager::Instance().GetModelFrame("barrel");
    auto* shallow = new C_Model();
    shallow->CopyFrom(source, false, shallow);
    C_ModelManager::Instance().ApplyModelAnimations(shallow);
    C_ModelManager::UpdateAnimations(0.02f);
    shallow->Release();
}

// Clear removes the template's scene animation and empties both counts. A copy made earlier
// outlives it, and the UpdateAnimations call afterwards must not reach the freed template.
TEST_F(ModelManagerTest, ClearDestroysAnimationsAndTemplates)
{
    WriteBarrel();
    C_Model* a = Place("barrel");
    ASSERT_TRUE(SceneManager()->hasAnimation("barrel_fan"));
    C_ModelManager::Instance().Clear();
    EXPECT_FALSE(SceneManager()->hasAnimation("barrel_fan"));
    EXPECT_EQ(C_ModelManager::Instance().ModelCount(), 0u);
    EXPECT_EQ(C_ModelManager::Instance().AnimatedModelCount(), 0u);
    C_ModelManager::UpdateAnimations(0.02f);
    a->Release();
}

// Bin tables attach to a cached template by case-insensitive name. Storing fails until
// GetModelFrame has loaded the model, a later store replaces an earlier one, and Clear drops the
// table together with the model.
TEST_F(ModelManagerTest, BinTablesLiveWithTheirModel)
{
    WriteBarrel();
    C_ModelManager& models = C_ModelManager::Instance();
    const char first[] = "first";
    const char second[] = "2nd";
    EXPECT_FALSE(models.StoreBinTable(sizeof first, "barrel", first)) << "no cached model yet";
    EXPECT_EQ(models.GetBinTable("barrel"), nullptr);
    models.GetModelFrame("barrel");
    EXPECT_EQ(models.GetBinTable("barrel"), nullptr);
    EXPECT_TRUE(models.StoreBinTable(sizeof first, "Barrel", first));
    EXPECT_TRUE(models.StoreBinTable(sizeof second, "barrel", second));
    size_t size = 0;
    const uint8_t* table = models.GetBinTable("BARREL", &size);
    ASSERT_NE(table, nullptr);
    // The size is the byte count passed to the store, here 4 for "2nd" with its terminator.
    EXPECT_EQ(size, sizeof second);
    EXPECT_STREQ(reinterpret_cast<const char*>(table), "2nd");
    models.Clear();
    EXPECT_EQ(models.GetBinTable("barrel"), nullptr);
}

// GetBakedTrack bakes an engine animation's node track once and caches it per animation. It also
// empties the engine track's key frames, so the engine no longer moves the node.
TEST_F(ModelManagerTest, BakedTracks)
{
    Ogre::Animation* walk = SceneManager()->createAnimation("walk_cycle", 1.0f);
    Ogre::SceneNode* node = SceneManager()->getRootSceneNode()->createChildSceneNode("walker");
    Ogre::NodeAnimationTrack* track = walk->createNodeTrack(1, node);
    track->createNodeKeyFrame(0.0f)->setTranslate(Ogre::Vector3(0, 0, 0));
    track->createNodeKeyFrame(1.0f)->setTranslate(Ogre::Vector3(2, 0, 0));

    S_BakedTrack* baked = GetBakedTrack(walk);
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(track->getNumKeyFrames(), 0u) << "the engine track no longer moves the node";
    EXPECT_EQ(GetBakedTrack(walk), baked) << "baked once";
    EXPECT_EQ(BakedTrackCount(), 1u);

    struct Case {
        float t, scale, x;
    };
    // Sample reads the track at t times scale, clamped to the track. For example, 0.5 gives x 1, 3
    // clamps to the end at x 2, and -1 clamps to 0; 0.25 at scale 2 reads time 0.5 and gives 1, as
    // does 1 at scale 0.5.
    for (const Case& c : {Case{0.5f, 1, 1}, Case{3, 1, 2}, Case{-1, 1, 0}, Case{0.25f, 2, 1}, Case{1, 0.5f, 1}}) {
        SCOPED_TRACE(c.t);
        const S_Vector3 p = baked->Sample(c.t, c.scale);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, 0);
        EXPECT_FLOAT_EQ(p.z, 0);
    }
    EXPECT_FLOAT_EQ(baked->GetEndPosition().x, 2);

    // Scale is part of the key: translation (1, 1, 0) scaled by (2, 3, 1).
    Ogre::Animation* scaled = SceneManager()->createAnimation("scaled", 1.0f);
    // A single key with translation (1, 1, 0) and scale (2, 3, 1) samples to x 2 and y 3 at any
    // time, so the key's scale multiplies its translation component by component.
    Ogre::TransformKeyFrame* key = scaled->createNodeTrack(1, node)->createNodeKeyFrame(0.0f);
    key->setTranslate(Ogre::Vector3(1, 1, 0));
    key->setScale(Ogre::Vector3(2, 3, 1));
    S_BakedTrack* second = GetBakedTrack(scaled);
    EXPECT_FLOAT_EQ(second->Sample(5, 1).x, 2);
    EXPECT_FLOAT_EQ(second->Sample(5, 1).y, 3);

    // An animation without tracks still bakes, and both its samples and its end position sit at
    // the origin.
    S_BakedTrack* empty = GetBakedTrack(SceneManager()->createAnimation("empty", 1.0f));
    EXPECT_FLOAT_EQ(empty->Sample(0.5f, 1).x, 0);
    EXPECT_FLOAT_EQ(empty->GetEndPosition().x, 0);

    // ClearBakedTracks empties the cache whose size BakedTrackCount reports.
    ClearBakedTracks();
    EXPECT_EQ(BakedTrackCount(), 0u);
}

} // namespace
