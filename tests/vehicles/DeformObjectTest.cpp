// The deformable object's lists, masses, restore and the helpers beside it.
#include "vehicles/DeformObject.h"

#include "vehicles/TestDeformObject.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tvtest::C_TestDeformObject;
using tvtest::DeformTest;
using tvtest::TestModel;
using tvtest::Translation;

class DeformObject : public DeformTest {};

TEST_F(DeformObject, ConstructedEmptyWithItsDefaultMaterial)
{
    // A new object has no parts, no owners and no mass, a scale of 1 and an empty type name. Its
    // default surface material has id 65535 and the friction and restitution values below.
    EXPECT_TRUE(object->Parts().empty());
    EXPECT_TRUE(object->Owners().empty());
    EXPECT_FLOAT_EQ(object->CurrentScale(), 1.0f);
    EXPECT_FLOAT_EQ(object->TotalMass(), 0.0f);
    EXPECT_STREQ(object->GetTypeName(), "");
    ASSERT_NE(object->DefaultMaterial(), nullptr);
    EXPECT_EQ(object->DefaultMaterial()->id, 65535u);
    EXPECT_FLOAT_EQ(object->DefaultMaterial()->staticFriction, 0.9f);
    EXPECT_FLOAT_EQ(object->DefaultMaterial()->dynamicFriction, 0.85f);
    EXPECT_FLOAT_EQ(object->DefaultMaterial()->restitution, 0.2f);
    S_Vector3 v;
    object->GetDefaultVector(v);
    EXPECT_FLOAT_EQ(v.x, 0.2f);
    EXPECT_FLOAT_EQ(v.z, 0.2f);
}

TEST_F(DeformObject, InsertPartReusesTheLowestEmptySlot)
{
    // With no free slot, each insert appends: 0, 1, 2.
    EXPECT_EQ(object->InsertPart(new S_Part()), 0);
    EXPECT_EQ(object->InsertPart(new S_Part()), 1);
    EXPECT_EQ(object->InsertPart(new S_Part()), 2);
    // Empty two slots the way a released part leaves them.
    auto& parts = const_cast<std::vector<S_Part*>&>(object->Parts());
    delete parts[1];
    parts[1] = nullptr;
    delete parts[0];
    parts[0] = nullptr;
    // Fills slot 0, then slot 1, lowest first. With slot 2 taken, the third insert appends at 3.
    EXPECT_EQ(object->InsertPart(new S_Part()), 0);
    EXPECT_EQ(object->InsertPart(new S_Part()), 1);
    EXPECT_EQ(object->InsertPart(new S_Part()), 3);
}

TEST_F(DeformObject, PartRecordDefaults)
{
    // A new part is a real part with speed range 3 to 10, weight 2, start energy 1, hp range 80
    // and no owner. A plain S_PartData is not a real part.
    S_Part part;
    EXPECT_TRUE(part.IsRealPart());
    EXPECT_FLOAT_EQ(part.speedMin, 3.0f);
    EXPECT_FLOAT_EQ(part.speedMax, 10.0f);
    EXPECT_FLOAT_EQ(part.weight, 2.0f);
    EXPECT_FLOAT_EQ(part.startEnergy, 1.0f);
    EXPECT_FLOAT_EQ(part.hpRange, 80.0f);
    EXPECT_EQ(part.owner, -1);
    S_PartData plain;
    EXPECT_FALSE(plain.IsRealPart());
    S_PartJoint joint;
    EXPECT_EQ(joint.physicsJoint, nullptr);
    EXPECT_FLOAT_EQ(joint.values[2], 2.0f);
}

TEST_F(DeformObject, SurfaceMaterialsAreMadeOncePerIdAndCoefficients)
{
    // Materials are cached: the same id and coefficients return the same pointer, and a different
    // id or coefficient gives another one.
    auto* a = FindOrCreateSurfaceMaterial(7, 0.5f, 0.4f, 0.1f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FindOrCreateSurfaceMaterial(7, 0.5f, 0.4f, 0.1f), a);
    EXPECT_NE(FindOrCreateSurfaceMaterial(7, 0.5f, 0.4f, 0.2f), a);
    EXPECT_NE(FindOrCreateSurfaceMaterial(8, 0.5f, 0.4f, 0.1f), a);
    auto& elements = sys::physics::g_World->Elements();
    // With coefficients of -1, the id selects from the world's material table: 0 gives entry 0,
    // and 500 (past the end) gives the default. A negative id also gives the default, even with
    // positive coefficients.
    EXPECT_EQ(FindOrCreateSurfaceMaterial(0, -1, -1, -1), elements.Material(0));
    EXPECT_EQ(FindOrCreateSurfaceMaterial(500, -1, -1, -1), elements.DefaultMaterial()) << "past the end: the first";
    EXPECT_EQ(FindOrCreateSurfaceMaterial(-3, 1, -1, 1), elements.DefaultMaterial());

    S_Part part;
    // A null record is refused. A record with a's id and coefficients yields a's pointer.
    EXPECT_FALSE(part.SetSurfaceMaterial(nullptr));
    sys::physics::S_SurfaceMaterial record;
    record.id = 7;
    record.staticFriction = 0.5f;
    record.dynamicFriction = 0.4f;
    record.restitution = 0.1f;
    EXPECT_TRUE(part.SetSurfaceMaterial(&record));
    EXPECT_EQ(part.material, a);
}

TEST_F(DeformObject, NoPhysicsWorldNoMaterial)
{
    // Releases the object before the world so the object never outlives it. Without a world no
    // material is made, and a new object gets no default material. The world is created again at
    // the end for what follows.
    object.reset();
    sys::physics::C_World::Destroy();
    EXPECT_EQ(FindOrCreateSurfaceMaterial(1, 0.5f, 0.5f, 0.5f), nullptr);
    C_TestDeformObject bare;
    EXPECT_EQ(bare.DefaultMaterial(), nullptr);
    sys::physics::S_WorldSettings settings;
    ASSERT_TRUE(sys::physics::C_World::Create(settings));
}

TEST(DeformHelpers, DistancePointToLine)
{
    EXPECT_FLOAT_EQ(DistancePointToLine({0, 0, 0}, {1, 2, 3}, {4, 5, 6}), -1.0e16f);
    EXPECT_FLOAT_EQ(DistancePointToLine({0, 0, 2}, {1, 1, 0}, {4, 5, 9}), 5.0f);
    // All three points lie on the x axis, so the expected distance is zero.
    EXPECT_FLOAT_EQ(DistancePointToLine({1, 0, 0}, {0, 0, 0}, {7, 0, 0}), 0.0f);
}

// A body with a door on an internal joint, a bonnet under an "OWNER" group and
// a bumper child of the body.
struct CarModel {
    // Same layout as StateModel but without the handle and the bonnet's extra looks. Frame names
    // are fixed, so copies differ only in their table.
    explicit CarModel(const char* name) : m(name)
    {
        body = m.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1), "WEIGHT:100;NAME:Body");
        TestModel::SetVisualBox(body, {-1, -2, -0.5f}, {1, 2, 0.5f});
        bumper = m.Add(FRAME_VISUAL, "bumper", body, Translation(0, 2, 0), "WEIGHT:10");
        TestModel::SetVisualBox(bumper, {-1, -0.1f, -0.1f}, {1, 0.1f, 0.1f});
        hinge = m.Add(FRAME_DUMMY, "door_hinge", body, Translation(1, 0.5f, 0), "JNTINT;ANGFREE:Z;ANGLIMIT:Z 45");
        door = m.Add(FRAME_VISUAL, "door", hinge, Translation(0, -0.5f, 0), "WEIGHT:5");
        TestModel::SetVisualBox(door, {-0.05f, -0.5f, -0.4f}, {0.05f, 0.5f, 0.4f});
        group = m.Add(FRAME_DUMMY, "bonnet_group", nullptr, Translation(0, 1.5f, 1.5f), "OWNER");
        bonnet = m.Add(FRAME_VISUAL, "bonnet", group, "WEIGHT:8");
        TestModel::SetVisualBox(bonnet, {-1, -0.5f, -0.05f}, {1, 0.5f, 0.05f});
        m.Publish();
    }
    TestModel m;
    C_Frame *body, *bumper, *hinge, *door, *group, *bonnet;
};

TEST_F(DeformObject, CreatePartsBuildsPartsOwnersJointsAndBodies)
{
    CarModel car("car_a");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    const int body = object->PartNamed("body");
    const int bumper = object->PartNamed("bumper");
    const int door = object->PartNamed("door");
    const int bonnet = object->PartNamed("bonnet");
    ASSERT_GE(body, 0);
    ASSERT_GE(bumper, 0);
    ASSERT_GE(door, 0);
    ASSERT_GE(bonnet, 0);
    // Only visual frames become parts, so the two dummies leave four parts.
    EXPECT_EQ(object->Parts().size(), 4u);

    // Owner 0 holds the body and, through it, the bumper; the door and the
    // bonnet move as owners of their own.
    ASSERT_EQ(object->Owners().size(), 3u);
    EXPECT_EQ(object->BuiltOwnerCount(), 3);
    // Owner 0's list holds only the root part; the bumper joins through its parent link.
    EXPECT_EQ(object->Owners()[0]->parts, std::vector<int32_t>{body});
    EXPECT_EQ(object->Parts()[bumper]->parent, body);
    EXPECT_EQ(object->Parts()[bumper]->owner, 0);
    EXPECT_NE(object->Parts()[door]->owner, 0);
    EXPECT_NE(object->Parts()[bonnet]->owner, 0);
    S_PartOwner* bonnetOwner = object->Owner(object->Parts()[bonnet]->owner);
    EXPECT_TRUE(bonnetOwner->flags & OWNER_GROUP);
    EXPECT_FALSE(object->Owner(object->Parts()[door]->owner)->flags & OWNER_GROUP);

    // Hung under their owner frames, the visuals keep their places.
    const S_Matrix34& doorWorld = car.door->GetWorldMatrix();
    EXPECT_NEAR(doorWorld.m[3], 1.0f, 1e-5f);
    EXPECT_NEAR(doorWorld.m[7], 0.0f, 1e-5f);
    EXPECT_NEAR(doorWorld.m[11], 1.0f, 1e-5f);
    EXPECT_EQ(car.door->GetParent(), object->Owner(object->Parts()[door]->owner)->frame);
    const S_Matrix34& bonnetWorld = car.bonnet->GetWorldMatrix();
    EXPECT_NEAR(bonnetWorld.m[7], 1.5f, 1e-5f);
    EXPECT_NEAR(bonnetWorld.m[11], 1.5f, 1e-5f);
    // The owner frame is named "Owner_" plus the hex hash of the bonnet frame's name.
    EXPECT_EQ(bonnetOwner->frame->GetName().text, "Owner_" + [] {
        char hex[16];
        snprintf(hex, sizeof hex, "%X", HashName("bonnet"));
        return std::string(hex);
    }());

    // One joint from the body to the door.
    ASSERT_EQ(object->Joints().size(), 1u);
    S_PartJoint* joint = object->Joints()[0];
    EXPECT_EQ(joint->parentPart, body);
    EXPECT_EQ(joint->childPart, door);
    EXPECT_NE(joint->physicsJoint, nullptr);
    EXPECT_EQ(object->Parts()[door]->joints, std::vector<int32_t>{0});
    EXPECT_EQ(object->Parts()[body]->joints, std::vector<int32_t>{0});

    // Masses: owner 0 is body and bumper.
    EXPECT_FLOAT_EQ(object->Owners()[0]->mass, 110.0f);
    EXPECT_FLOAT_EQ(object->TotalMass(), 123.0f);
    // Every owner got its body, in reverse order, then its refresh.
    EXPECT_EQ(object->Count("CreateOwnerBody"), 3);
    EXPECT_EQ(object->Count("CreateJointLink"), 1);
    for (S_PartOwner* owner : object->Owners())
        EXPECT_NE(owner->body, nullptr);
    // Bodies are created from the last owner down, so "CreateOwnerBody 2" comes before
    // "CreateOwnerBody 0" in the log.
    auto first = std::find(object->calls.begin(), object->calls.end(), "CreateOwnerBody 2");
    auto last = std::find(object->calls.begin(), object->calls.end(), "CreateOwnerBody 0");
    EXPECT_LT(first, last);
}

TEST_F(DeformObject, NoPartMeansNoObject)
{
    TestModel m("car_empty");
    m.Add(FRAME_DUMMY, "helper");
    m.Publish();
    // A model with only a dummy gives no part, so CreateParts fails and leaves parts empty. A null
    // model fails too.
    EXPECT_FALSE(object->CreateParts(m.model));
    EXPECT_TRUE(object->Parts().empty());
    EXPECT_FALSE(object->CreateParts(nullptr));

    TestModel refused("car_refused");
    refused.Add(FRAME_VISUAL, "body");
    refused.Publish();
    // With refuseParts set, the factory returns nothing even for a visual frame.
    object->refuseParts = true;
    EXPECT_FALSE(object->CreateParts(refused.model)) << "the factory made nothing";
}

TEST_F(DeformObject, UnlinkedFramesAreHiddenAndDetached)
{
    TestModel m("car_unlink");
    m.Add(FRAME_VISUAL, "body");
    // An UNLINK frame ends up hidden and detached from its parent, and it does not become a part.
    C_Frame* spare = m.Add(FRAME_VISUAL, "spare", nullptr, "UNLINK");
    m.Publish();
    ASSERT_TRUE(object->CreateParts(m.model));
    EXPECT_TRUE(spare->IsHidden());
    EXPECT_EQ(spare->GetParent(), nullptr);
    EXPECT_EQ(object->Parts().size(), 1u);
}

TEST_F(DeformObject, MassesSkipWeightlessPartsAndKeepFixedMasses)
{
    TestModel m("car_mass");
    // Weights are body 4 at the origin, ghost 0 at x = 10, and weight 4 at y = 4. Mass is 8 and
    // the centre is y = (4·0 + 4·4)/8 = 2; x stays 0 because the ghost's zero weight drops out.
    C_Frame* body = m.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 0), "WEIGHT:4");
    m.Add(FRAME_VISUAL, "ghost", body, Translation(10, 0, 0), "WEIGHT:0");
    m.Add(FRAME_VISUAL, "weight", body, Translation(0, 4, 0), "WEIGHT:4");
    C_Frame* group = m.Add(FRAME_DUMMY, "g", nullptr, "OWNER");
    m.Add(FRAME_VISUAL, "loose", group, "WEIGHT:3");
    m.Publish();
    ASSERT_TRUE(object->CreateParts(m.model));
    S_PartOwner* root = object->Owners()[0];
    EXPECT_FLOAT_EQ(root->mass, 8.0f);
    EXPECT_NEAR(root->centre.y, 2.0f, 1e-5f) << "the weightless part does not move the centre";
    EXPECT_NEAR(root->centre.x, 0.0f, 1e-5f);

    ASSERT_EQ(object->Owners().size(), 2u);
    S_PartOwner* other = object->Owners()[1];
    // With OWNER_MASS_FIXED set, the recompute keeps the 50 set by hand, so the total is 8 + 50 =
    // 58.
    other->flags |= OWNER_MASS_FIXED;
    other->mass = 50.0f;
    object->RecomputeOwnerMasses();
    EXPECT_FLOAT_EQ(other->mass, 50.0f);
    EXPECT_FLOAT_EQ(object->TotalMass(), 58.0f);

    // Clearing OWNER_ACTIVE leaves only owner 0's 8 in the total.
    other->flags &= ~OWNER_ACTIVE;
    object->RecomputeOwnerMasses();
    EXPECT_FLOAT_EQ(object->TotalMass(), 8.0f) << "inactive owners add nothing";
}

TEST_F(DeformObject, StopPartsZeroesVelocities)
{
    CarModel car("car_stop");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    for (S_PartOwner* owner : object->Owners()) {
        owner->body->SetLinearVelocity({1, 2, 3});
        owner->body->SetAngularVelocity({0, 0, 4});
    }
    // StopParts takes an owner index. 3 is past the three owners and fails; 1 zeroes only owner 1,
    // so owner 0 keeps z velocity 3; -1 stops every owner.
    EXPECT_FALSE(object->StopParts(3));
    EXPECT_TRUE(object->StopParts(1));
    EXPECT_FLOAT_EQ(object->Owners()[1]->body->LinearVelocity().z, 0.0f);
    EXPECT_FLOAT_EQ(object->Owners()[0]->body->LinearVelocity().z, 3.0f);
    EXPECT_TRUE(object->StopParts(-1));
    for (S_PartOwner* owner : object->Owners()) {
        EXPECT_FLOAT_EQ(owner->body->LinearVelocity().y, 0.0f);
        EXPECT_FLOAT_EQ(owner->body->AngularVelocity().z, 0.0f);
    }
    // With its body destroyed, owner 2 can no longer be stopped.
    object->DestroyOwnerBody(2);
    EXPECT_FALSE(object->StopParts(2)) << "an owner without a body";
}

TEST_F(DeformObject, UpdateOwnersRestoresTheIntactState)
{
    CarModel car("car_restore");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    const int door = object->PartNamed("door");
    const int bumper = object->PartNamed("bumper");
    S_Part* doorPart = object->Parts()[door];
    S_Part* bumperPart = object->Parts()[bumper];

    // The door comes off: its joint is switched off, its owner stops.
    object->ReassignPartTree(door, false, true, true);
    EXPECT_TRUE(doorPart->flags & PART_DROPPED);
    EXPECT_TRUE(car.door->IsHidden());
    EXPECT_FALSE(object->Joints()[0]->flags & JOINT_ACTIVE);
    EXPECT_FALSE(object->Owner(doorPart->owner)->flags & OWNER_ACTIVE);
    bumperPart->energy = 0.25f;
    bumperPart->hpValue = 20.0f;
    object->Owner(doorPart->owner)->flags |= OWNER_CHANGED;

    // A full restore brings the door back, resets the bumper's energy to 1.0 and hpValue to the hp
    // range of 80, and leaves the joint active and unvisited. Every owner ends active and
    // unchanged, and the mass returns to 123.
    object->UpdateOwners(false);
    EXPECT_FALSE(doorPart->flags & PART_DROPPED);
    EXPECT_FALSE(car.door->IsHidden());
    EXPECT_FALSE(car.bumper->IsHidden());
    EXPECT_FLOAT_EQ(bumperPart->energy, 1.0f);
    EXPECT_FLOAT_EQ(bumperPart->hpValue, 80.0f);
    EXPECT_TRUE(object->Joints()[0]->flags & JOINT_ACTIVE);
    EXPECT_FALSE(object->Joints()[0]->flags & JOINT_VISITED);
    for (S_PartOwner* owner : object->Owners()) {
        EXPECT_TRUE(owner->flags & OWNER_ACTIVE);
        EXPECT_FALSE(owner->flags & OWNER_CHANGED);
    }
    EXPECT_EQ(object->Owners()[0]->parts, std::vector<int32_t>{object->PartNamed("body")});
    EXPECT_FLOAT_EQ(object->TotalMass(), 123.0f);
}

TEST_F(DeformObject, OwnersAddedAfterBuildingGoOnRestore)
{
    CarModel car("car_special");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    const int bumper = object->PartNamed("bumper");
    // The special owner gets index 3, the bumper loses its parent part, and the owner's frame name
    // starts with "OwnerSpecial_" (rfind at 0 tests the prefix).
    object->CreateSpecialOwner(bumper);
    ASSERT_EQ(object->Owners().size(), 4u);
    EXPECT_EQ(object->Parts()[bumper]->owner, 3);
    EXPECT_EQ(object->Parts()[bumper]->parent, -1);
    EXPECT_TRUE(object->Owners()[0]->parts == std::vector<int32_t>{object->PartNamed("body")});
    EXPECT_EQ(object->Owners()[3]->frame->GetName().text.rfind("OwnerSpecial_", 0), 0u);

    // The restore drops the owner beyond the three built by CreateParts. The bumper returns to
    // owner 0, under the body part and the body frame.
    object->UpdateOwners(false);
    ASSERT_EQ(object->Owners().size(), 3u);
    EXPECT_EQ(object->Parts()[bumper]->owner, 0);
    EXPECT_EQ(object->Parts()[bumper]->parent, object->PartNamed("body"));
    EXPECT_EQ(car.bumper->GetParent(), car.body);
}

TEST_F(DeformObject, QuickRestoreSkipsRegroupingWhenNothingChanged)
{
    CarModel car("car_quick");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    object->calls.clear();
    // A quick restore with nothing changed toggles and refreshes no owner; it only switches the
    // one joint on.
    object->UpdateOwners(true);
    EXPECT_EQ(object->Count("SetOwnerActive"), 0);
    EXPECT_EQ(object->Count("RefreshOwner"), 0);
    EXPECT_EQ(object->Count("SetJointActive 0 on"), 1);
}

TEST_F(DeformObject, EntityPartsJoinTheMainOwner)
{
    CarModel car("car_wheel");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    TestModel wheelModel("wheel_a");
    C_Frame* wheel = wheelModel.Add(FRAME_VISUAL, "wheel", nullptr, Translation(1, 1, 0), "WEIGHT:20");
    wheelModel.Add(FRAME_VISUAL, "rim", wheel, Translation(0, 0, 0), "WEIGHT:2");
    wheelModel.Publish();
    std::vector<int32_t> added;
    // The wheel model's root becomes a new part of owner 0, with the rim under it, and only the
    // root is reported in added. Mass becomes 110 + 20 + 2 = 132.
    object->AddEntityPart(wheelModel.model, &added);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], object->PartNamed("wheel"));
    EXPECT_EQ(object->Parts()[object->PartNamed("rim")]->parent, added[0]);
    EXPECT_EQ(object->Parts()[object->PartNamed("rim")]->owner, 0);
    EXPECT_FLOAT_EQ(object->Owners()[0]->mass, 132.0f);
}

TEST_F(DeformObject, ScaledModelKeepsItsPlacesInModelUnits)
{
    TestModel m("car_scaled");
    // The model node is scaled by 2. The owner placement stays in model units (y = 3) while world
    // positions double: bonnet y = 6, body z = 2, owner 0 centre z = 1 × 2.
    m.model->GetNode()->setScale(2, 2, 2);
    C_Frame* body = m.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1), "WEIGHT:2");
    C_Frame* group = m.Add(FRAME_DUMMY, "g", nullptr, Translation(0, 3, 0), "OWNER");
    C_Frame* bonnet = m.Add(FRAME_VISUAL, "bonnet", group, "WEIGHT:1");
    m.Publish();
    ASSERT_TRUE(object->CreateParts(m.model));
    EXPECT_FLOAT_EQ(object->CurrentScale(), 2.0f);
    ASSERT_EQ(object->Owners().size(), 2u);
    S_PartOwner* owner = object->Owners()[1];
    EXPECT_NEAR(owner->placement.m[7], 3.0f, 1e-5f) << "model units";
    auto worldY = [](C_Frame* f) {
        f->GetNode()->_update(true, true);
        return f->GetWorldMatrix().m[7];
    };
    m.model->GetNode()->_update(true, true);
    EXPECT_NEAR(worldY(bonnet), 6.0f, 1e-4f);
    EXPECT_NEAR(object->Owners()[0]->centre.z, 2.0f, 1e-5f) << "centres scale with the model";
    EXPECT_NEAR(body->GetWorldMatrix().m[11], 2.0f, 1e-4f);

    // The restore keeps the same world heights and leaves the bonnet visible.
    object->UpdateOwners(false);
    m.model->GetNode()->_update(true, true);
    EXPECT_NEAR(worldY(bonnet), 6.0f, 1e-4f);
    EXPECT_NEAR(worldY(owner->frame), 6.0f, 1e-4f);
    EXPECT_FALSE(bonnet->IsHidden());
}

TEST_F(DeformObject, DestroyPartsEmptiesEverything)
{
    CarModel car("car_destroy");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    // Live physics elements exist after building and none remain after DestroyParts, which
    // destroys the one joint link.
    const int elements = sys::physics::g_World->Elements().LiveElements();
    EXPECT_GT(elements, 0);
    object->DestroyParts();
    EXPECT_TRUE(object->Parts().empty());
    EXPECT_TRUE(object->Joints().empty());
    EXPECT_TRUE(object->Owners().empty());
    EXPECT_EQ(object->ModelFrame(), nullptr);
    EXPECT_EQ(object->BuiltOwnerCount(), 0);
    EXPECT_EQ(sys::physics::g_World->Elements().LiveElements(), 0);
    EXPECT_EQ(object->Count("DestroyJointLink"), 1);
}

} // namespace
