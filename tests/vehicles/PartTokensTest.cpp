// Parts, shapes and joints read from property tokens.
#include "vehicles/DeformObject.h"

#include "vehicles/DeformBuild.h"
#include "vehicles/TestDeformObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvtest::DeformTest;
using tvtest::TestModel;
using tvtest::Translation;

// Fixture for the token tests. It keeps the latest TestModel in m so the frames the parts point at
// stay alive until TearDown, and it numbers the generated model names with serial.
class PartTokens : public DeformTest {
protected:
    // A model of one body visual with the given tokens; the built body part.
    S_Part* BuildBody(const std::string& props)
    {
        // A fresh name per call gives each build its own table file, so a later case in the same
        // test reads its own rows and not those written for an earlier case.
        m = std::make_unique<TestModel>("tok_" + std::to_string(++serial));
        C_Frame* body = m->Add(FRAME_VISUAL, "body", nullptr, props);
        // A box from -1 to 1 on every axis gives the body a size of 2 per axis, which
        // ShapeOfTheFrameItself reads back as extents.y of 2.
        TestModel::SetVisualBox(body, {-1, -1, -1}, {1, 1, 1});
        m->Publish();
        // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(object->CreateParts(m->model));
        return object->Part(object->PartNamed("body"));
    }
    void TearDown() override
    {
        // The deform object goes before the model whose frames its parts refer to, and the base
        // teardown runs last.
        object.reset();
        m.reset();
        DeformTest::TearDown();
    }
    std::unique_ptr<TestModel> m;
    int serial = 0;
};

// One row of the token table: the property string and the values the body part should hold after
// the build. flags is compared only on the hp-given and no-break bits.
struct TokenCase {
    const char* props;
    float weight, resistance, speedMin, speedMax, startEnergy, dropEnergy, hp;
    uint32_t flags;
};

TEST_F(PartTokens, TokenTable)
{
    // Defaults are weight 2, resistance 0, speeds 3 to 10, start energy 1, drop 0 and hp 80.
    // Speeds are divided by 3.6 (SPDMIN:18 gives 5, SPDMAX:36 gives 10) and percentages by 100
    // (RESIST:50 gives 0.5). The first of a repeated token wins, and the drop energy stays within
    // 0 and the start energy (ENDROP:80 with ENSTART:50 gives 0.5, ENDROP:-10 gives 0). A number
    // that fails to parse reads as 0, and a lower-case token name is not recognised.
    const TokenCase cases[] = {
        {"", 2.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
        {"WEIGHT:5;WEIGHT:7", 5.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
        {"SPDMAX:36;RESIST:50", 2.0f, 0.5f, 3.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
        {"SPDMIN:18", 2.0f, 0.0f, 5.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
        {"ENSTART:50;ENDROP:80", 2.0f, 0.0f, 3.0f, 10.0f, 0.5f, 0.5f, 80.0f, 0},
        {"ENDROP:-10", 2.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
        {"ENDROP:30", 2.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.3f, 80.0f, 0},
        {"HP:120;NOBREAKE", 2.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.0f, 120.0f, PART_HP_GIVEN | PART_NO_BREAK},
        {"WEIGHT:abc", 0.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
        {"weight:9", 2.0f, 0.0f, 3.0f, 10.0f, 1.0f, 0.0f, 80.0f, 0},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.props);
        // Each row builds on a new object, so no part from the previous row is left when PartNamed
        // looks up "body".
        object = std::make_unique<tvtest::C_TestDeformObject>();
        S_Part* part = BuildBody(c.props);
        ASSERT_NE(part, nullptr);
        EXPECT_FLOAT_EQ(part->weight, c.weight);
        EXPECT_FLOAT_EQ(part->resistance, c.resistance);
        // A small tolerance, since the speeds come from a division by 3.6 and need not land
        // exactly on the float in the row.
        EXPECT_NEAR(part->speedMin, c.speedMin, 1e-5f);
        EXPECT_NEAR(part->speedMax, c.speedMax, 1e-5f);
        EXPECT_FLOAT_EQ(part->startEnergy, c.startEnergy);
        // The current energy starts out equal to the start energy.
        EXPECT_FLOAT_EQ(part->energy, c.startEnergy);
        EXPECT_FLOAT_EQ(part->dropEnergy, c.dropEnergy);
        // hpRange and hpValue both take the HP value, or 80 without an HP token.
        EXPECT_FLOAT_EQ(part->hpRange, c.hp);
        EXPECT_FLOAT_EQ(part->hpValue, c.hp);
        // Only the two bits under test are masked in, so other flags the build sets on the part do
        // not affect the check.
        EXPECT_EQ(part->flags & (PART_HP_GIVEN | PART_NO_BREAK), c.flags);
    }
}

TEST_F(PartTokens, NameAndMaterial)
{
    // The NAME value keeps its inner space, and MATID:2 selects material 2 of the physics world.
    S_Part* part = BuildBody("NAME:Front Door;MATID:2");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->name, "Front Door");
    EXPECT_EQ(part->material, sys::physics::g_World->Elements().Material(2));
    // A second build on a new object: without NAME or MATID the part gets the object's default
    // material and an empty name.
    object = std::make_unique<tvtest::C_TestDeformObject>();
    part = BuildBody("WEIGHT:3");
    EXPECT_EQ(part->material, object->DefaultMaterial());
    EXPECT_TRUE(part->name.empty());
}

TEST_F(PartTokens, CentreOfMassFromBoxAndComMarker)
{
    TestModel model("tok_com");
    // The body sits at (1,2,3), and its box from 0 to 2 has its middle at (1,1,1), so the expected
    // centre is (2,3,4) in model space.
    C_Frame* body = model.Add(FRAME_VISUAL, "body", nullptr, Translation(1, 2, 3));
    TestModel::SetVisualBox(body, {0, 0, 0}, {2, 2, 2});
    C_Frame* arm = model.Add(FRAME_VISUAL, "arm", body, Translation(0, 1, 0));
    // The COM point fixes the arm's centre. The arm sits at the body's position plus (0,1,0),
    // which is (1,3,3), and the marker 5 further along z gives (1,3,8).
    model.Add(FRAME_POINT, "arm_com", arm, Translation(0, 0, 5), "COM");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    S_Part* b = object->Part(object->PartNamed("body"));
    EXPECT_FLOAT_EQ(b->centre.x, 2.0f);
    EXPECT_FLOAT_EQ(b->centre.y, 3.0f);
    EXPECT_FLOAT_EQ(b->centre.z, 4.0f);
    S_Part* a = object->Part(object->PartNamed("arm"));
    EXPECT_FLOAT_EQ(a->centre.x, 1.0f);
    EXPECT_FLOAT_EQ(a->centre.y, 3.0f);
    EXPECT_FLOAT_EQ(a->centre.z, 8.0f);
}

TEST_F(PartTokens, DeformationStagesShareTheStartEnergy)
{
    TestModel model("tok_stages");
    // ID:bonnet ties this visual to the stage visuals that carry the same ID under the deform
    // frame.
    C_Frame* body = model.Add(FRAME_VISUAL, "body", nullptr, "ID:bonnet");
    // DEFORM OBJ marks the frame that holds the stage visuals; the build hides it.
    C_Frame* deform = model.Add(FRAME_DUMMY, "deform", nullptr, "DEFORM OBJ");
    C_Frame* bent = model.Add(FRAME_VISUAL, "bonnet_bent", deform, "ID:bonnet");
    // wreck carries no ID but hangs under bent, so it becomes the next stage in the same chain.
    C_Frame* wreck = model.Add(FRAME_VISUAL, "bonnet_wreck", bent);
    // ID:other matches no part outside the deform frame, so this stage frame becomes neither a
    // stage of any part nor a part of its own.
    model.Add(FRAME_VISUAL, "other", deform, "ID:other");
    C_Frame* door = model.Add(FRAME_VISUAL, "door", nullptr, "ID:door;ENSTART:50");
    // ENERGY DEFORM:40 gives this stage an energy of 0.4.
    C_Frame* doorBent = model.Add(FRAME_VISUAL, "door_bent", deform, "ID:door;ENERGY DEFORM:40");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    EXPECT_TRUE(deform->IsHidden());
    S_Part* b = object->Part(object->PartNamed("body"));
    ASSERT_EQ(b->visuals, (std::vector<C_Frame*>{body, bent, wreck}));
    // Three stages without energies are spread in equal steps from 1 down to 0: 1, 0.5, 0.
    EXPECT_EQ(b->stageEnergies, (std::vector<float>{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(b->shapes.size(), 3u) << "each stage visual has its own shape list";
    // The last stage visual is hidden after the build.
    EXPECT_TRUE(wreck->IsHidden());
    S_Part* d = object->Part(object->PartNamed("door"));
    ASSERT_EQ(d->visuals, (std::vector<C_Frame*>{door, doorBent}));
    EXPECT_FLOAT_EQ(d->stageEnergies[0], 1.0f);
    // The door's ENSTART:50 leaves its first stage at 1, and the second stage takes 40 / 100 from
    // its ENERGY DEFORM token.
    EXPECT_FLOAT_EQ(d->stageEnergies[1], 0.4f);
    EXPECT_EQ(object->PartNamed("other"), -1) << "stage frames are not parts";
}

TEST_F(PartTokens, StageFrameInsideItsOwnPartMakesNoLoop)
{
    // The deformation frame is itself a part, and a part's stage visual is
    // the parent of the part's own frame: hanging the stage next to it would
    // hang a node under itself.
    TestModel model("tok_loop");
    C_Frame* door = model.Add(FRAME_VISUAL, "door", nullptr, "DEFORM OBJ");
    C_Frame* joint = model.Add(FRAME_JOINT, "jnt", door, "ID:x");
    C_Frame* arm = model.Add(FRAME_VISUAL, "arm", joint, "ID:x");
    model.Publish();
    // Every node still reaches a root in a few steps.
    auto noLoop = [](C_Frame* frame) {
        int depth = 0;
        // Counts the steps from the frame's node to a root, giving up at 100, so a loop in the
        // parent chain ends the walk instead of spinning forever.
        for (Ogre::Node* n = frame->GetNode(); n && depth < 100; n = n->getParent())
            ++depth;
        return depth < 100;
    };
    ASSERT_TRUE(object->CreateParts(model.model));
    EXPECT_TRUE(noLoop(arm) && noLoop(joint) && noLoop(door));
    // The check is repeated after UpdateOwners, which must not create a loop either.
    object->UpdateOwners(false);
    EXPECT_TRUE(noLoop(arm) && noLoop(joint) && noLoop(door));
    // The refused hang is written to the engine log as "cannot hang under".
    EXPECT_NE(engine->LogText().find("cannot hang under"), std::string::npos);
}

TEST_F(PartTokens, TwoDeformFramesGiveNoStages)
{
    TestModel model("tok_two_deform");
    model.Add(FRAME_VISUAL, "body", nullptr, "ID:bonnet");
    // With two DEFORM OBJ frames, FindDeformFrame returns null and no stages are collected, so the
    // body keeps its single visual.
    C_Frame* d1 = model.Add(FRAME_DUMMY, "deform1", nullptr, "DEFORM OBJ");
    model.Add(FRAME_DUMMY, "deform2", nullptr, "DEFORM OBJ");
    model.Add(FRAME_VISUAL, "bonnet_bent", d1, "ID:bonnet");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    EXPECT_EQ(object->FindDeformFrame(), nullptr);
    EXPECT_EQ(object->Part(object->PartNamed("body"))->visuals.size(), 1u);
}

// ---- Collision shapes ----

TEST_F(PartTokens, ShapesFromDummyChildrenLaterChildFirst)
{
    TestModel model("tok_shapes");
    // The body sits at z 1, which every shape placement below includes.
    C_Frame* body = model.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1));
    C_Frame* box = model.Add(FRAME_DUMMY, "cbox", body, Translation(1, 0, 0), "COLL BOX");
    // Box from z -0.25 to 0.75: centre 0.25 above the dummy, size 1 by 2 by 1.
    TestModel::SetDummyBox(box, {-0.5f, -1, -0.25f}, {0.5f, 1, 0.75f});
    // A MATID both before and after COLL SPHERE: the expected material is 3, the earlier one.
    C_Frame* sphere = model.Add(FRAME_DUMMY, "csphere", body, Translation(0, 2, 0), "MATID:3;COLL SPHERE;MATID:5");
    TestModel::SetDummyBox(sphere, {-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f});
    C_Frame* flat = model.Add(FRAME_DUMMY, "cflat", body, "COLL CYLINDER");
    // Minimum equals maximum, a box of zero size; the shape is expected to get 0.01 extents
    // instead of zero.
    TestModel::SetDummyBox(flat, {1, 1, 1}, {1, 1, 1});
    // HELPER is not a COLL token, so this dummy makes no shape and stays in the model.
    model.Add(FRAME_DUMMY, "plain", body, "HELPER");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    S_Part* part = object->Part(object->PartNamed("body"));
    // shapes holds one list per visual. The three dummy shapes hang off that entry through next,
    // with the last child first.
    ASSERT_EQ(part->shapes.size(), 1u);
    S_PartShape* s = part->shapes[0];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SHAPE_CYLINDER) << "the last child comes first";
    EXPECT_FLOAT_EQ(s->extents.x, 0.01f) << "a degenerate box";
    EXPECT_FLOAT_EQ(s->extents.z, 0.01f);
    s = s->next;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SHAPE_SPHERE);
    EXPECT_EQ(s->material, sys::physics::g_World->Elements().Material(3)) << "the earliest MATID wins";
    // The sphere's placement is the dummy's (0,2,0) plus the body's z of 1.
    EXPECT_FLOAT_EQ(s->placement.m[7], 2.0f);
    EXPECT_FLOAT_EQ(s->placement.m[11], 1.0f);
    s = s->next;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SHAPE_BOX);
    EXPECT_FLOAT_EQ(s->extents.x, 1.0f);
    EXPECT_FLOAT_EQ(s->extents.y, 2.0f);
    EXPECT_FLOAT_EQ(s->extents.z, 1.0f);
    EXPECT_FLOAT_EQ(s->placement.m[3], 1.0f);
    EXPECT_FLOAT_EQ(s->placement.m[11], 1.25f) << "box centre 0.25 above the dummy, the body at 1";
    // No MATID on the box, so its material stays null.
    EXPECT_EQ(s->material, nullptr);
    EXPECT_EQ(s->next, nullptr);
    // The collision dummies left the scene (and the model) at the end of the build.
    EXPECT_EQ(model.model->FindChild(S_HashedName("cbox"), FIND_RECURSIVE), nullptr);
    EXPECT_NE(model.model->FindChild(S_HashedName("plain"), FIND_RECURSIVE), nullptr) << "not a shape: stays";
}

TEST_F(PartTokens, ShapeOfTheFrameItself)
{
    struct Case {
        const char* props;
        int kind;
    };
    // No COLL token gives a box from the visual's own box, and COLL NONE gives SHAPE_NONE. With
    // two COLL tokens the later one (the capsule) wins, unlike MATID, where the earlier one is
    // kept.
    const Case cases[] = {{"", SHAPE_BOX}, {"COLL NONE", SHAPE_NONE}, {"COLL SPHERE;COLL CAPSULE", SHAPE_CAPSULE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.props);
        // A fresh object per case, so Owners()[0] below belongs to this case's build.
        object = std::make_unique<tvtest::C_TestDeformObject>();
        S_Part* part = BuildBody(c.props);
        ASSERT_EQ(part->shapes.size(), 1u);
        EXPECT_EQ(part->shapes[0]->kind, c.kind);
        // For every kind, including none, extents.y is the full height 2 of the -1 to 1 box.
        EXPECT_FLOAT_EQ(part->shapes[0]->extents.y, 2.0f);
        EXPECT_EQ(part->shapes[0]->next, nullptr);
        // "COLL NONE" makes no physics element.
        EXPECT_EQ(object->Owners()[0]->body->Elements().size(), c.kind == SHAPE_NONE ? 0u : 1u);
    }
}

TEST_F(PartTokens, TriangleListVisualIsHiddenAndDetached)
{
    TestModel model("tok_trilist");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    // COLL TRILIST on a child visual makes it a triangle-list shape of the body part, not a part
    // of its own.
    C_Frame* mesh = model.Add(FRAME_VISUAL, "body_col", body, Translation(0, 0, 2), "COLL TRILIST");
    TestModel::SetVisualBox(mesh, {-1, -1, -1}, {1, 1, 3});
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    S_Part* part = object->Part(object->PartNamed("body"));
    ASSERT_NE(part, nullptr);
    S_PartShape* s = part->shapes[0];
    EXPECT_EQ(s->kind, SHAPE_TRILIST);
    EXPECT_EQ(s->triListVisual, mesh);
    EXPECT_FLOAT_EQ(s->placement.m[11], 2.0f) << "a triangle list keeps the frame's position";
    // The mesh box runs from z -1 to 3, so extents.z is 4, while the placement keeps the frame's z
    // of 2.
    EXPECT_FLOAT_EQ(s->extents.z, 4.0f);
    EXPECT_TRUE(mesh->IsHidden());
    // The mesh visual is hidden and unhooked from its parent frame.
    EXPECT_EQ(mesh->GetParent(), nullptr);
}

TEST(DeformShapes, ColumnNormalisation)
{
    // Translation writes x, y and z to m[3], m[7] and m[11], so column j of the 3x3 part is m[j],
    // m[4+j], m[8+j].
    S_Matrix34 m;
    m.m[0] = 2.0f; // column 0 = (2, 0, 0)
    m.m[1] = 0.0f; // column 1 collapsed: (0, 0, 0) -> z gets +1
    m.m[5] = 0.0f;
    m.m[9] = 0.0f;
    m.m[2] = 0.0f; // column 2 = (0, -1e-5, 0): tiny, its y becomes -1
    m.m[6] = -1e-5f;
    m.m[10] = 0.0f;
    // Each column is brought to length 1: (2,0,0) becomes (1,0,0), the zero column becomes +z in
    // m[9], and the tiny column keeps its direction and grows to -1 in m[6].
    deform_build::NormaliseColumns(m);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[9], 1.0f);
    EXPECT_FLOAT_EQ(m.m[6], -1.0f);
}

// ---- Joints ----

TEST_F(PartTokens, JointStageTokens)
{
    TestModel model("tok_stage");
    // ANGFREE takes a list of axes separated by a space.
    C_Frame* a = model.Add(FRAME_DUMMY, "a", nullptr, "ANGFREE:X Z");
    C_Frame* b = model.Add(FRAME_DUMMY, "b", nullptr, "ANGLIMIT:Y 30");
    // ANGLIMIT values are degrees times 0.01745328: 30 gives the limit 0.5235984, and the optional
    // 10 gives the offset 0.1745328.
    C_Frame* c = model.Add(FRAME_DUMMY, "c", nullptr, "ANGLIMIT:Y 30 10;LINFREE:y");
    C_Frame* d = model.Add(FRAME_DUMMY, "d", nullptr, "ANGSPRING:X 2 5;LINSPRING:Z 100 0.5;ENERGY DEFORM:40");
    // LINLIMIT on X,Y gives both axes the range 0.2, and the offset 0.1 shows at index 4. The
    // linear axes sit at indices 3 to 5, after the three angular ones.
    C_Frame* e = model.Add(FRAME_DUMMY, "e", nullptr, "LINLIMIT:X,Y 0.2 0.1");
    model.Publish();
    // One S_JointStage is reused for all five reads; the check at the d read shows each Read
    // starts from the defaults, not from the previous frame's values.
    S_JointStage s;
    S_JointStage::Read(s, a);
    // The default bit 0x1000 plus the bits that ANGFREE:X Z sets.
    EXPECT_EQ(s.flags, 0x1000u | 0x1u | 0x4u);
    // Without ENERGY DEFORM the stage energy is 1.
    EXPECT_FLOAT_EQ(s.energy, 1.0f);
    S_JointStage::Read(s, b);
    EXPECT_FLOAT_EQ(s.limit[1], 0.5235984f);
    EXPECT_FLOAT_EQ(s.limitOffset[1], 0.0f);
    // X gets no limit here and stays at 0.
    EXPECT_FLOAT_EQ(s.limit[0], 0.0f);
    S_JointStage::Read(s, c);
    EXPECT_FLOAT_EQ(s.limit[1], 0.5235984f);
    EXPECT_FLOAT_EQ(s.limitOffset[1], 0.1745328f);
    // The flags are the default 0x1000 plus 0x10 from LINFREE with a lower-case axis letter.
    EXPECT_EQ(s.flags, 0x1000u | 0x10u);
    S_JointStage::Read(s, d);
    // ANGSPRING:X 2 5: the stiffness is turned from per degree to per radian, 2 / 0.01745328 =
    // 114.59165, and the rest angle of 5 degrees is stored in radians.
    EXPECT_FLOAT_EQ(s.stiffness[0], 114.59165f);
    EXPECT_FLOAT_EQ(s.rest[0], 5 * 0.01745328f);
    // LINSPRING:Z 100 0.5 lands at index 5, with both numbers taken as given.
    EXPECT_FLOAT_EQ(s.stiffness[5], 100.0f);
    EXPECT_FLOAT_EQ(s.rest[5], 0.5f);
    EXPECT_FLOAT_EQ(s.energy, 0.4f);
    EXPECT_EQ(s.flags, 0x1000u) << "a fresh read starts from the defaults";
    S_JointStage::Read(s, e);
    EXPECT_FLOAT_EQ(s.limit[3], 0.2f);
    EXPECT_FLOAT_EQ(s.limit[4], 0.2f);
    EXPECT_FLOAT_EQ(s.limitOffset[4], 0.1f);
    EXPECT_FLOAT_EQ(s.limit[5], 0.0f);
    // An axis without bounds keeps the widest float range: the largest float in bounds[0] and its
    // negative in bounds[1].
    EXPECT_FLOAT_EQ(s.bounds[0][2], 3.4028235e38f);
    EXPECT_FLOAT_EQ(s.bounds[1][2], -3.4028235e38f);
}

TEST_F(PartTokens, InternalJointWithStagesAndExternalJoint)
{
    TestModel model("tok_joints");
    C_Frame* body = model.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1));
    // The hinge lies at the body's (0,0,1) plus (1,0,0), which gives the anchor (1,0,1). NAME
    // names the joint and ID links it to the stage chain below.
    C_Frame* hinge = model.Add(FRAME_DUMMY, "hinge", body, Translation(1, 0, 0),
                               "JNTINT;NAME:door;ID:door_stages;ANGFREE:Z");
    // The door sits at (0,-1,0) under the hinge; its inverse gives anchor2.y of 1.
    model.Add(FRAME_VISUAL, "door", hinge, Translation(0, -1, 0));
    // JNTEXT ties the body to the world, so that joint has no parent part (-1).
    model.Add(FRAME_DUMMY, "tow", body, Translation(0, 3, 0), "JNTEXT;LINFREE:X");
    C_Frame* deform = model.Add(FRAME_DUMMY, "deform", nullptr, "DEFORM OBJ");
    C_Frame* s1 = model.Add(FRAME_DUMMY, "door_s1", deform, "ID:door_stages");
    // s1 carries the ID and s2 and s3 follow as children, so the joint has its own stage plus
    // three more.
    C_Frame* s2 = model.Add(FRAME_DUMMY, "door_s2", s1);
    model.Add(FRAME_DUMMY, "door_s3", s2, "ENERGY DEFORM:90");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    const int bodyPart = object->PartNamed("body");
    const int doorPart = object->PartNamed("door");
    ASSERT_EQ(object->Joints().size(), 2u);
    S_PartJoint* tow = nullptr;
    S_PartJoint* door = nullptr;
    for (S_PartJoint* j : object->Joints())
        (j->parentPart == -1 ? tow : door) = j;
    ASSERT_TRUE(tow && door);

    EXPECT_EQ(door->parentPart, bodyPart);
    EXPECT_EQ(door->childPart, doorPart);
    EXPECT_EQ(door->name, "door");
    EXPECT_FLOAT_EQ(door->anchor.x, 1.0f);
    EXPECT_FLOAT_EQ(door->anchor.z, 1.0f);
    EXPECT_FLOAT_EQ(door->anchor2.y, 1.0f) << "the inverse of the door's matrix under its joint";
    ASSERT_EQ(door->stages.size(), 4u);
    // The default 0x1000 plus 0x4, the bit ANGFREE:Z also set for frame a in JointStageTokens.
    EXPECT_EQ(door->stages[0].flags, 0x1004u);
    EXPECT_FLOAT_EQ(door->stages[0].energy, 1.0f);
    // Stages without an energy get 1 minus a quarter per step, while s3 keeps the 0.9 from its
    // ENERGY DEFORM:90.
    EXPECT_FLOAT_EQ(door->stages[1].energy, 0.75f);
    EXPECT_FLOAT_EQ(door->stages[2].energy, 0.5f);
    EXPECT_FLOAT_EQ(door->stages[3].energy, 0.9f) << "ENERGY DEFORM keeps its own value";
    EXPECT_EQ(door->stageIndex, 0);
    EXPECT_FLOAT_EQ(door->values[0], -1.0f);

    EXPECT_EQ(tow->childPart, bodyPart);
    EXPECT_FLOAT_EQ(tow->anchor.y, 3.0f);
    EXPECT_FLOAT_EQ(tow->anchor2.y, 3.0f);
    // childRelative carries the body's z of 1.
    EXPECT_FLOAT_EQ(tow->childRelative.m[11], 1.0f);
    // LINFREE:X adds 0x8 to the default bit.
    EXPECT_EQ(tow->stages[0].flags, 0x1000u | 0x8u);

    S_Part* b = object->Part(bodyPart);
    EXPECT_EQ(b->joints.size(), 2u);
    // The door is a part of its own owner; the tow point tied the body to the world.
    EXPECT_NE(object->Part(doorPart)->owner, 0);
    // The body, held by the external joint, cannot be released, while the door, the child of the
    // internal joint, can.
    EXPECT_FALSE(object->CanReleasePart(tow, bodyPart, true));
    EXPECT_TRUE(object->CanReleasePart(door, doorPart, true));
}

TEST_F(PartTokens, FourStagesWithoutEnergiesSpreadEvenly)
{
    TestModel model("tok_four");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    C_Frame* hinge = model.Add(FRAME_DUMMY, "hinge", body, "JNTINT;ID:s");
    model.Add(FRAME_VISUAL, "door", hinge);
    C_Frame* deform = model.Add(FRAME_DUMMY, "deform", nullptr, "DEFORM OBJ");
    // Point frames serve as stages as well as dummies do.
    C_Frame* s1 = model.Add(FRAME_POINT, "s1", deform, "ID:s");
    C_Frame* s2 = model.Add(FRAME_POINT, "s2", s1);
    model.Add(FRAME_POINT, "s3", s2);
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    ASSERT_EQ(object->Joints().size(), 1u);
    const auto& stages = object->Joints()[0]->stages;
    ASSERT_EQ(stages.size(), 4u);
    // Four stages with no energies: 1, then 0.25 less per stage.
    EXPECT_FLOAT_EQ(stages[0].energy, 1.0f);
    EXPECT_FLOAT_EQ(stages[1].energy, 0.75f);
    EXPECT_FLOAT_EQ(stages[2].energy, 0.5f);
    EXPECT_FLOAT_EQ(stages[3].energy, 0.25f);
}

TEST_F(PartTokens, InternalJointWithoutChildLeavesNoEntry)
{
    TestModel model("tok_nochild");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    // A JNTINT dummy with nothing under it has no child part.
    model.Add(FRAME_DUMMY, "hinge", body, "JNTINT");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    // Joints may still hold entries, but each one must be null, so no joint record was kept.
    for (S_PartJoint* joint : object->Joints())
        EXPECT_EQ(joint, nullptr);
    EXPECT_TRUE(object->Part(object->PartNamed("body"))->joints.empty());
}

TEST_F(PartTokens, ChildLinksResolveByNameOrStayOpen)
{
    TestModel model("tok_childlink");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    // The space after CHILD: is ignored, so " trailer" finds the part named trailer.
    model.Add(FRAME_DUMMY, "to_trailer", body, "JNTINT;CHILD: trailer");
    // helper is a plain dummy and no part, so this joint's child stays at -1.
    model.Add(FRAME_DUMMY, "to_nothing", body, "JNTINT;CHILD:helper");
    C_Frame* group = model.Add(FRAME_DUMMY, "g", nullptr, Translation(0, -5, 0), "OWNER");
    model.Add(FRAME_VISUAL, "trailer", group);
    model.Add(FRAME_DUMMY, "helper", nullptr);
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    const int trailer = object->PartNamed("trailer");
    ASSERT_EQ(object->Joints().size(), 2u);
    int resolved = 0, open = 0;
    for (S_PartJoint* joint : object->Joints()) {
        ASSERT_NE(joint, nullptr);
        if (joint->childPart == trailer)
            ++resolved;
        else if (joint->childPart == -1)
            ++open;
    }
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(open, 1) << "a name that is not a part leaves the child open";
    // The trailer part lists the joint that reaches it.
    EXPECT_EQ(object->Part(trailer)->joints.size(), 1u);
}

TEST_F(PartTokens, NoPartSuppressesThePartButNotTheJointChildSearch)
{
    TestModel model("tok_nopart");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    // NOPART on a joint frame stops it from becoming a part, but the child search below it still
    // finds arm as the joint's child.
    C_Frame* joint = model.Add(FRAME_JOINT, "jframe", body, "JNTINT;NOPART");
    model.Add(FRAME_VISUAL, "arm", joint);
    // NOPART on a top-level visual: no part is made.
    model.Add(FRAME_VISUAL, "ghost", nullptr, "NOPART");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    EXPECT_EQ(object->PartNamed("jframe"), -1);
    EXPECT_EQ(object->PartNamed("ghost"), -1);
    const int arm = object->PartNamed("arm");
    ASSERT_GE(arm, 0);
    ASSERT_EQ(object->Joints().size(), 1u);
    EXPECT_EQ(object->Joints()[0]->childPart, arm);
}

TEST_F(PartTokens, JointFramePartsOwnTheirFrames)
{
    TestModel model("tok_jointframe");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    // A FRAME_JOINT frame with JNTINT becomes a part, flagged as both joint frame and joint entry,
    // and the joint frame serves as its owner's frame.
    C_Frame* joint = model.Add(FRAME_JOINT, "swing", body, Translation(0, 1, 0), "JNTINT;ANGFREE:X");
    model.Add(FRAME_VISUAL, "arm", joint);
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    const int swing = object->PartNamed("swing");
    ASSERT_GE(swing, 0);
    S_Part* part = object->Part(swing);
    EXPECT_EQ(part->flags & (PART_JOINT_FRAME | PART_JOINT_ENTRY), PART_JOINT_FRAME | PART_JOINT_ENTRY);
    S_PartOwner* owner = object->Owner(part->owner);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->frame, joint);
    EXPECT_TRUE(owner->flags & OWNER_JOINT_FRAME);
    // The arm's parent part is the joint-frame part swing.
    EXPECT_EQ(object->Part(object->PartNamed("arm"))->parent, swing);
}

TEST_F(PartTokens, HelperFramesAreOfferedToTheSubclass)
{
    TestModel model("tok_helpers");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    C_Frame* marker = model.Add(FRAME_DUMMY, "seat", body, "SEAT");
    C_Frame* tow = model.Add(FRAME_DUMMY, "tow", body, "JNTEXT");
    C_Frame* light = model.Add(FRAME_POINT, "light", body);
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    const int p = object->PartNamed("body");
    auto offered = [&](C_Frame* frame, int joint) {
        // helperCalls records each frame the object offered to the test subclass, with its part
        // and joint index (-1 for none).
        for (const auto& call : object->helperCalls)
            if (call.frame == frame && call.part == p && call.joint == joint)
                return true;
        return false;
    };
    EXPECT_TRUE(offered(body, -1)) << "the part's own frame, once stored";
    EXPECT_TRUE(offered(marker, -1));
    EXPECT_TRUE(offered(light, -1));
    // The external joint's frame is offered with joint index 0, the first joint built.
    EXPECT_TRUE(offered(tow, 0));
    // The external joint's frame was collected and left the model; plain
    // markers stay where they are.
    EXPECT_EQ(model.model->FindChild(S_HashedName("tow"), FIND_RECURSIVE), nullptr);
    EXPECT_EQ(marker->GetParent(), body);
}

// ---- Owners ----

TEST_F(PartTokens, PartsUnderTheObjectFrameShareOneOwner)
{
    TestModel model("tok_one_owner");
    model.Add(FRAME_VISUAL, "a");
    model.Add(FRAME_VISUAL, "b");
    // c hangs under a, so the single owner lists two parts, a and b, although three parts are
    // built.
    model.Add(FRAME_VISUAL, "c", model.model->FindChild(S_HashedName("a")));
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    ASSERT_EQ(object->Owners().size(), 1u);
    EXPECT_EQ(object->Owners()[0]->frame, model.model);
    // Right after CreateParts the owner is active and marked as not built.
    EXPECT_EQ(object->Owners()[0]->flags, OWNER_ACTIVE | OWNER_NOT_BUILT);
    EXPECT_EQ(object->Owners()[0]->parts.size(), 2u);
}

TEST_F(PartTokens, BakedFrameDrawsTheIntactOwner)
{
    TestModel model("tok_baked");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    C_Frame* bumper = model.Add(FRAME_VISUAL, "bumper", body);
    // ENTBAEKED with NOPART: this frame is not a part but becomes the root owner's baked visual.
    C_Frame* baked = model.Add(FRAME_VISUAL, "body_baked", nullptr, "ENTBAEKED;NOPART");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    S_PartOwner* root = object->Owners()[0];
    EXPECT_EQ(root->baked, baked);
    EXPECT_TRUE(root->flags & OWNER_BAKED_SHOWN);
    // While the baked visual is shown, the part visuals body and bumper stay hidden.
    EXPECT_TRUE(body->IsHidden());
    EXPECT_TRUE(bumper->IsHidden());
    EXPECT_FALSE(baked->IsHidden());
    // UpdateOwners keeps the baked state as it is.
    object->UpdateOwners(false);
    EXPECT_TRUE(body->IsHidden());
    EXPECT_FALSE(baked->IsHidden());
}

TEST_F(PartTokens, DroppingAPartDropsWhatHangsOnIt)
{
    TestModel model("tok_drop");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    // hinge and mirror_hinge make two internal joints, body to door and door to mirror.
    C_Frame* hinge = model.Add(FRAME_DUMMY, "hinge", body, Translation(1, 0, 0), "JNTINT");
    C_Frame* door = model.Add(FRAME_VISUAL, "door", hinge);
    C_Frame* handle = model.Add(FRAME_VISUAL, "handle", door);
    C_Frame* mirrorHinge = model.Add(FRAME_DUMMY, "mirror_hinge", door, "JNTINT");
    model.Add(FRAME_VISUAL, "mirror", mirrorHinge);
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    const int doorPart = object->PartNamed("door");
    const int handlePart = object->PartNamed("handle");
    const int mirrorPart = object->PartNamed("mirror");
    ASSERT_EQ(object->Joints().size(), 2u);
    // The door can be released, while the body cannot, and the handle can with the last argument
    // true.
    EXPECT_TRUE(object->CanReleasePart(nullptr, doorPart, false));
    EXPECT_FALSE(object->CanReleasePart(nullptr, object->PartNamed("body"), false)) << "the main body stays";
    EXPECT_TRUE(object->CanReleasePart(nullptr, handlePart, true));
    // Joints are applied once the object is made whole (the bodies' restore).
    object->UpdateOwners(false);
    for (S_PartJoint* joint : object->Joints())
        EXPECT_TRUE(joint->flags & JOINT_ACTIVE);

    // With the second argument false, dropping the door's tree marks the handle and the mirror
    // dropped, hides the handle and clears JOINT_ACTIVE on both joints.
    object->ReassignPartTree(doorPart, false, true, true);
    EXPECT_TRUE(object->Part(handlePart)->flags & PART_DROPPED);
    EXPECT_TRUE(object->Part(mirrorPart)->flags & PART_DROPPED) << "the mirror hangs on the door only";
    EXPECT_TRUE(handle->IsHidden());
    for (S_PartJoint* joint : object->Joints())
        EXPECT_FALSE(joint->flags & JOINT_ACTIVE);
    EXPECT_FALSE(object->Part(object->PartNamed("body"))->flags & PART_DROPPED);

    // The same call with the second argument true clears the dropped flags and shows the door
    // again.
    object->ReassignPartTree(doorPart, true, true, true);
    EXPECT_FALSE(object->Part(handlePart)->flags & PART_DROPPED);
    EXPECT_FALSE(object->Part(mirrorPart)->flags & PART_DROPPED);
    EXPECT_FALSE(door->IsHidden());
}

TEST_F(PartTokens, RemovePartTreeFreesShapesAndJoints)
{
    TestModel model("tok_remove");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    C_Frame* hinge = model.Add(FRAME_DUMMY, "hinge", body, "JNTINT");
    C_Frame* door = model.Add(FRAME_VISUAL, "door", hinge);
    model.Add(FRAME_VISUAL, "handle", door);
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    auto& elements = sys::physics::g_World->Elements();
    // The count of live physics elements before the removal, to measure what RemovePartTree frees.
    const int before = elements.LiveElements();
    const int doorPart = object->PartNamed("door");
    object->RemovePartTree(doorPart);
    EXPECT_EQ(elements.LiveElements(), before - 2) << "door and handle, one box each";
    // The removed part keeps its slot but loses its visuals.
    EXPECT_TRUE(object->Part(doorPart)->visuals.empty());
    // The hinge joint is gone from the body's list as well.
    EXPECT_TRUE(object->Part(object->PartNamed("body"))->joints.empty());
    // The test object counts exactly one "DestroyJointLink 0" entry.
    EXPECT_EQ(object->Count("DestroyJointLink 0"), 1);
}

} // namespace

namespace {

TEST_F(PartTokens, ClonePartTreeCopiesRecordsFramesAndShapes)
{
    TestModel model("tok_clone");
    C_Frame* body = model.Add(FRAME_VISUAL, "body");
    C_Frame* door = model.Add(FRAME_VISUAL, "door", body, Translation(1, 0, 0), "WEIGHT:7;NAME:door;COLL SPHERE");
    model.Add(FRAME_VISUAL, "handle", door, Translation(0, 0.5f, 0), "WEIGHT:1");
    model.Publish();
    ASSERT_TRUE(object->CreateParts(model.model));
    const int doorPart = object->PartNamed("door");

    tvtest::C_TestDeformObject copy;
    // Without a model frame in the copy, ClonePartTree returns -1 and copies nothing.
    EXPECT_EQ(object->ClonePartTree(&copy, doorPart), -1) << "the copy needs a model frame first";
    copy.AdoptModelFrame(new C_Model());
    // The copied door becomes part 0 of the copy and the handle becomes part 1.
    const int top = object->ClonePartTree(&copy, doorPart);
    ASSERT_EQ(top, 0);
    ASSERT_EQ(copy.Parts().size(), 2u);
    S_Part* d = copy.Parts()[0];
    EXPECT_FLOAT_EQ(d->weight, 7.0f);
    EXPECT_EQ(d->name, "door");
    ASSERT_EQ(d->visuals.size(), 1u);
    EXPECT_NE(d->visuals[0], door) << "a new frame";
    EXPECT_EQ(d->visuals[0]->GetName(), S_HashedName("door"));
    EXPECT_EQ(d->visuals[0]->GetParent(), copy.ModelFrame());
    ASSERT_EQ(d->shapes.size(), 1u);
    EXPECT_EQ(d->shapes[0]->kind, SHAPE_SPHERE);
    // The shape is copied without a physics element.
    EXPECT_EQ(d->shapes[0]->element, nullptr);
    // The copy's indices are renumbered: the door lists child 1, and the handle points back to
    // parent 0.
    EXPECT_EQ(d->children, std::vector<int32_t>{1});
    EXPECT_EQ(copy.Parts()[1]->parent, 0);
    EXPECT_FLOAT_EQ(copy.Parts()[1]->weight, 1.0f);
    EXPECT_TRUE(d->joints.empty());
    // The copy is flagged as a copy.
    EXPECT_TRUE(copy.m_copy);
    // The source keeps its parts.
    EXPECT_EQ(object->Part(doorPart)->visuals[0], door);
}

} // namespace
