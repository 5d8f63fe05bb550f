// Part damage while the game runs: impacts, energy, looks, drops and release.
#include "vehicles/DeformObject.h"

#include "vehicles/TestDeformObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using tvtest::C_TestDeformObject;
using tvtest::DeformTest;
using tvtest::TestModel;
using tvtest::Translation;

// Turns energy into a look the way a car does: the last variant whose stage
// energy the part still has, a drop at or below its drop energy.
class C_DamageObject : public C_TestDeformObject {
public:
    // The base handler runs first. The override then either drops the part and stops, or picks a
    // look. For stage energies {1.0, 0.6, 0.3} and energy 0.5, the loop passes i = 0 (0.5 <= 1.0)
    // and i = 1 (0.5 <= 0.6) but not i = 2, so the look is variant 1.
    void OnPartDamaged(int index) override
    {
        C_TestDeformObject::OnPartDamaged(index);
        // RealPart can answer null, and then nothing more is done for that index.
        S_Part* part = RealPart(index);
        if (!part)
            return;
        // A negative dropBelow, the default -1, turns dropping off. The comparison includes its
        // bound, so with dropBelow 0.1 both 0.05 and exactly 0.1 drop the part.
        if (dropBelow >= 0.0f && part->energy <= dropBelow) {
            DropPart(index);
            return;
        }
        // Starting at 0 means an energy above every stage energy, or an empty stageEnergies list,
        // keeps the first variant.
        int look = 0;
        for (size_t i = 0; i < part->stageEnergies.size(); ++i)
            if (part->energy <= part->stageEnergies[i])
                look = static_cast<int>(i);
        // Only actualVisual is written here; the tests then check which frames in visuals are
        // hidden after SetPartEnergy returns.
        part->actualVisual = look;
    }
    // Answered the same for every part. With false, the light that hangs on a dropped bumper is
    // expected to stay undropped and shown.
    bool ShouldDetachDroppedPart(int) override { return detach; }
    // Records the call with its index instead of calling the base, so tests can count
    // "OnPartEnergyChanged N" for one part.
    void OnPartEnergyChanged(int index) override { calls.push_back("OnPartEnergyChanged " + std::to_string(index)); }

    float dropBelow = -1.0f;
    bool detach = true;
};

// A body with a door on an internal joint, a bumper child of the body with a
// light hanging on it, and a bonnet under an "OWNER" group.
struct DamageModel {
    // Weights are body 100, bumper 10, light 1, door 5 and bonnet 8, 124 in all. The mass checks
    // below subtract from these. Owner 0 holds body, bumper and light, 111 in all, which is 100
    // once the bumper and light are dropped.
    explicit DamageModel(const char* name) : m(name)
    {
        body = m.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1), "WEIGHT:100");
        TestModel::SetVisualBox(body, {-1, -2, -0.5f}, {1, 2, 0.5f});
        bumper = m.Add(FRAME_VISUAL, "bumper", body, Translation(0, 2, 0), "WEIGHT:10");
        TestModel::SetVisualBox(bumper, {-1, -0.1f, -0.1f}, {1, 0.1f, 0.1f});
        light = m.Add(FRAME_VISUAL, "light", bumper, Translation(0.5f, 0.1f, 0), "WEIGHT:1");
        TestModel::SetVisualBox(light, {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f});
        // JNTINT with ANGFREE and ANGLIMIT on this dummy makes the single joint of this model,
        // whose child part the door test asserts is the door.
        hinge = m.Add(FRAME_DUMMY, "door_hinge", body, Translation(1, 0.5f, 0), "JNTINT;ANGFREE:Z;ANGLIMIT:Z 45");
        door = m.Add(FRAME_VISUAL, "door", hinge, Translation(0, -0.5f, 0), "WEIGHT:5");
        TestModel::SetVisualBox(door, {-0.05f, -0.5f, -0.4f}, {0.05f, 0.5f, 0.4f});
        // A root dummy marked OWNER, so the bonnet is not counted in owner 0's mass, though
        // TotalMass still includes it.
        group = m.Add(FRAME_DUMMY, "bonnet_group", nullptr, Translation(0, 1.5f, 1.5f), "OWNER");
        bonnet = m.Add(FRAME_VISUAL, "bonnet", group, "WEIGHT:8");
        TestModel::SetVisualBox(bonnet, {-1, -0.5f, -0.05f}, {1, 0.5f, 0.05f});
        // Publish comes after every frame is added. Frames added to the model later in a test are
        // not picked up as parts by CreateParts.
        m.Publish();
    }
    TestModel m;
    C_Frame *body, *bumper, *light, *hinge, *door, *group, *bonnet;
};

class DeformDamage : public DeformTest {
protected:
    void SetUp() override
    {
        DeformTest::SetUp();
        // object comes from DeformTest and is replaced only after the base SetUp, so each test
        // works on a C_DamageObject.
        object = std::make_unique<C_DamageObject>();
        // The static_cast holds because object was just made as a C_DamageObject. damage is a
        // non-owning view that lives only as long as object keeps it.
        damage = static_cast<C_DamageObject*>(object.get());
    }
    // Builds the model and looks its parts up.
    void Build(DamageModel& car)
    {
        // ASSERT_* in a void helper only returns from Build, not from the calling test, so later
        // lines in the test still run after a failure here.
        ASSERT_TRUE(object->CreateParts(car.m.model));
        body = object->PartNamed("body");
        bumper = object->PartNamed("bumper");
        light = object->PartNamed("light");
        door = object->PartNamed("door");
        bonnet = object->PartNamed("bonnet");
        // PartNamed answers a negative index for a name it does not find, so one check covers all
        // five lookups.
        ASSERT_TRUE(body >= 0 && bumper >= 0 && light >= 0 && door >= 0 && bonnet >= 0);
        // Clearing here means every Count in a test sees only calls made after the build.
        object->calls.clear();
    }
    // No bounds check: callers pass only indices that Build resolved.
    S_Part* P(int index) { return object->Parts()[index]; }

    C_DamageObject* damage = nullptr;
    int body = -1, bumper = -1, light = -1, door = -1, bonnet = -1;
};

// The cases fit a loss of (speed - 3) / (10 - 3) × (1 - object resistance) × (1 - part
// resistance), limited to the energy left. For example, 6.5 m/s gives 3.5 / 7 = 0.5 lost, and 10
// m/s with both resistances at 0.5 gives 1 × 0.5 × 0.5 = 0.25 lost, leaving 0.75.
TEST_F(DeformDamage, ImpactsTakeEnergyAboveTheMinimumSpeed)
{
    DamageModel car("dmg_energy");
    Build(car);
    // Defaults: 3 m/s minimum, 10 m/s maximum.
    struct Case {
        float objectResist, partResist, startEnergy, speed, expected;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 2.0f, 1.0f},        // below the minimum: no loss
        {0.0f, 0.0f, 1.0f, 3.0f, 1.0f},        // at the minimum: no loss
        {0.0f, 0.0f, 1.0f, 6.5f, 0.5f},        // half way
        {0.5f, 0.0f, 1.0f, 10.0f, 0.5f},       // the object resists half
        {0.5f, 0.5f, 1.0f, 10.0f, 0.75f},      // both resist half
        {0.0f, 0.0f, 1.0f, 9.993f, 0.0f},      // 0.000999.. left: exactly 0
        {0.0f, 0.0f, 1.0f, 100.0f, 0.0f},      // far past the maximum: never negative
        {0.0f, 1.0f, 1.0f, 100.0f, 1.0f},      // a part that resists everything
    };
    // Every case works on the same bumper, so resistances, start energy and energy are all set
    // again each time to keep one case from leaking into the next.
    for (const Case& c : cases) {
        S_Part* part = P(bumper);
        object->m_resistance = c.objectResist;
        part->resistance = c.partResist;
        part->startEnergy = c.startEnergy;
        part->energy = c.startEnergy;
        // A valid index answers true even when the speed is too low to take any energy.
        EXPECT_TRUE(object->UpdatePartDeformation(bumper, c.speed));
        EXPECT_NEAR(part->energy, c.expected, 1e-5f) << "speed " << c.speed << " resist " << c.objectResist << "/"
                                                     << c.partResist;
        // EXPECT_NEAR alone would accept a residue of up to 1e-5 either side; here the remainder
        // from 9.993 m/s must be snapped to exactly 0.
        if (c.expected == 0.0f) {
            EXPECT_EQ(part->energy, 0.0f) << "exactly 0";
        }
        // hpValue must follow energy scaled by hpRange after every case, not only at the end.
        EXPECT_NEAR(part->hpValue, part->energy * part->hpRange, 1e-4f);
    }
    // A spent part takes no more.
    P(bumper)->resistance = 0.0f;
    P(bumper)->energy = 0.0f;
    object->calls.clear();
    EXPECT_TRUE(object->UpdatePartDeformation(bumper, 50.0f));
    EXPECT_EQ(object->Count("OnPartDamaged"), 0);

    // No speed range: no division by zero, everything the weakness allows goes.
    S_Part* bonnetPart = P(bonnet);
    object->m_resistance = 0.0f;
    // Only the bumper was changed above, so the bonnet still has its full energy when its speed
    // range is collapsed.
    bonnetPart->speedMax = bonnetPart->speedMin;
    EXPECT_TRUE(object->UpdatePartDeformation(bonnet, 4.0f));
    EXPECT_EQ(bonnetPart->energy, 0.0f);
}

TEST_F(DeformDamage, ImpulsesMoveDeformationPointsWithinTheirReach)
{
    DamageModel car("dmg_points");
    Build(car);
    // Two handles on the bumper after the build (so they are no parts).
    C_Frame* a = car.m.Add(FRAME_POINT, "dent_a", car.bumper, Translation(0.2f, 0, 0));
    C_Frame* b = car.m.Add(FRAME_POINT, "dent_b", car.bumper, Translation(-0.2f, 0, 0));
    S_Part* part = P(bumper);
    S_DeformPoint pa;
    pa.frame = a;
    pa.rest = {0.2f, 0, 0};
    pa.maxDisplacement = {0.05f, 0.5f, 0.5f};
    // The tests' numbers fit a movement of one hundredth of the impulse per axis.
    pa.impulse = {10.0f, 0.0f, -20.0f}; // 0.1 and -0.2 of movement
    // pb copies pa, including maxDisplacement, and then takes its own frame, rest position and
    // impulse.
    S_DeformPoint pb = pa;
    pb.frame = b;
    pb.rest = {-0.2f, 0, 0};
    pb.impulse = {2.0f, 2.0f, 0.0f}; // squared 8 < 9: too weak to move it
    part->deformPoints = {pa, pb};

    // A slow impact moves the points but takes no energy.
    EXPECT_TRUE(object->UpdatePartDeformation(bumper, 1.0f));
    EXPECT_FLOAT_EQ(part->energy, 1.0f);
    S_Vector3 at;
    a->GetPosition(at);
    // x would reach 0.2 + 0.1 = 0.3 and is clamped to rest plus reach, 0.2 + 0.05 = 0.25. z moves
    // to -0.2, inside its 0.5 reach.
    EXPECT_NEAR(at.x, 0.25f, 1e-5f) << "clamped to the reach of x";
    EXPECT_NEAR(at.y, 0.0f, 1e-5f);
    EXPECT_NEAR(at.z, -0.2f, 1e-5f);
    b->GetPosition(at);
    EXPECT_NEAR(at.x, -0.2f, 1e-5f);
    EXPECT_NEAR(at.y, 0.0f, 1e-5f);
    // Each impulse is cleared after the update, including pb's, even though it was too weak to
    // move its point.
    for (const S_DeformPoint& p : part->deformPoints) {
        EXPECT_EQ(p.impulse.x, 0.0f);
        EXPECT_EQ(p.impulse.y, 0.0f);
        EXPECT_EQ(p.impulse.z, 0.0f);
    }

    // The impulse is turned into the parent's space: a bumper turned a
    // quarter about z sees a world x push along its own -y.
    S_Matrix34 turned = Translation(0, 2, 0);
    turned.m[0] = 0;
    turned.m[1] = -1;
    turned.m[4] = 1;
    turned.m[5] = 0;
    car.bumper->SetMatrix(turned);
    part->deformPoints[0].impulse = {10.0f, 0.0f, 0.0f};
    // Speed 0 still moves points. x stays at the 0.25 left by the first impact because the point
    // is not reset.
    EXPECT_TRUE(object->UpdatePartDeformation(bumper, 0.0f));
    a->GetPosition(at);
    EXPECT_NEAR(at.x, 0.25f, 1e-5f);
    EXPECT_NEAR(at.y, -0.1f, 1e-5f);

    // A dropped part keeps its dents and impulses as they are.
    part->flags |= PART_DROPPED;
    part->deformPoints[0].impulse = {10.0f, 0.0f, 0.0f};
    // 9 m/s would take energy from an intact part; here neither the impulse nor the energy may
    // change.
    EXPECT_TRUE(object->UpdatePartDeformation(bumper, 9.0f));
    EXPECT_FLOAT_EQ(part->deformPoints[0].impulse.x, 10.0f);
    EXPECT_FLOAT_EQ(part->energy, 1.0f);
}

TEST_F(DeformDamage, DisabledDamageHoldsTheEnergy)
{
    DamageModel car("dmg_disabled");
    Build(car);
    S_Part* part = P(bumper);
    part->energy = 0.5f;
    // With damage disabled, impacts leave both energy and impulses alone, while ApplyPartEnergy
    // may only raise the energy, and never above startEnergy (1 here).
    object->m_damageDisabled = true;
    part->deformPoints.resize(1);
    part->deformPoints[0].impulse = {100, 0, 0};
    EXPECT_TRUE(object->UpdatePartDeformation(bumper, 9.0f));
    EXPECT_FLOAT_EQ(part->deformPoints[0].impulse.x, 100.0f) << "nothing happens at all";
    EXPECT_FLOAT_EQ(part->energy, 0.5f);
    EXPECT_TRUE(object->ApplyPartEnergy(bumper, 0.2f));
    EXPECT_FLOAT_EQ(part->energy, 0.5f) << "a lower value changes nothing";
    EXPECT_EQ(object->Count("OnPartDamaged"), 0);
    EXPECT_TRUE(object->ApplyPartEnergy(bumper, 0.8f));
    EXPECT_FLOAT_EQ(part->energy, 0.8f) << "a higher value still applies";
    EXPECT_TRUE(object->ApplyPartEnergy(bumper, 5.0f));
    EXPECT_FLOAT_EQ(part->energy, 1.0f) << "never above the start energy";

    object->m_damageDisabled = false;
    // Once damage is enabled again, a negative value is clamped to exactly 0.
    EXPECT_TRUE(object->ApplyPartEnergy(bumper, -3.0f));
    EXPECT_EQ(part->energy, 0.0f);
}

TEST_F(DeformDamage, BadIndicesAnswerFalse)
{
    DamageModel car("dmg_bad");
    Build(car);
    // past is the count before the null slot is pushed. So index past is an empty slot, past + 1
    // is beyond the end, and -1 is below the start.
    const int past = static_cast<int>(object->Parts().size());
    // Parts() is read-only, so a const_cast is used to put a null slot in; it is popped again
    // before the dropped-flag check below.
    auto& parts = const_cast<std::vector<S_Part*>&>(object->Parts());
    parts.push_back(nullptr); // an empty slot at `past`
    const int jointsPast = static_cast<int>(object->Joints().size());
    const std::vector<std::pair<const char*, std::function<bool(int)>>> operations = {
        {"UpdatePartDeformation", [&](int i) { return object->UpdatePartDeformation(i, 9.0f); }},
        {"ApplyPartEnergy", [&](int i) { return object->ApplyPartEnergy(i, 0.1f); }},
        {"SetPartEnergy", [&](int i) { return object->SetPartEnergy(i, 0.1f); }},
        {"DropPart", [&](int i) { return object->DropPart(i); }},
        {"SwitchPartVisual", [&](int i) { return object->SwitchPartVisual(i, 0); }},
    };
    for (const auto& op : operations)
        for (int index : {-1, past, past + 1}) {
            EXPECT_FALSE(op.second(index)) << op.first << " " << index;
        }
    EXPECT_FALSE(object->ReleasePart(-1));
    EXPECT_FALSE(object->ReleasePart(past + 1));
    // ReleasePart differs from the others: an empty slot answers true, while out-of-range indices
    // still answer false.
    EXPECT_TRUE(object->ReleasePart(past)) << "an empty slot has nothing to release";
    EXPECT_FALSE(object->DetachJointPart(-1));
    EXPECT_FALSE(object->DetachJointPart(jointsPast));
    // No refused call may reach a hook or record anything.
    EXPECT_TRUE(object->calls.empty());
    parts.pop_back();

    // A dropped part takes no energy.
    P(bumper)->flags |= PART_DROPPED;
    // The bumper still has its start energy of 1 here, since nothing above applied energy to it.
    EXPECT_FALSE(object->SetPartEnergy(bumper, 0.3f));
    EXPECT_FLOAT_EQ(P(bumper)->energy, 1.0f);
}

TEST_F(DeformDamage, EnergySwitchesTheVisualVariant)
{
    DamageModel car("dmg_visual");
    Build(car);
    // The two extra looks hang on the body at the bumper's offset and start hidden, as only
    // variant 0 is shown on an intact part.
    C_Frame* dent = car.m.Add(FRAME_VISUAL, "bumper_dent", car.body, Translation(0, 2, 0));
    C_Frame* crushed = car.m.Add(FRAME_VISUAL, "bumper_crushed", car.body, Translation(0, 2, 0));
    dent->SetVisible(false);
    crushed->SetVisible(false);
    S_Part* part = P(bumper);
    // Variant 0 is the bumper's own frame; the stage energies pair with these three looks in
    // order.
    part->visuals = {car.bumper, dent, crushed};
    part->stageEnergies = {1.0f, 0.6f, 0.3f};

    struct Case {
        float energy;
        int visual;
    } cases[] = {{0.9f, 0}, {0.5f, 1}, {0.2f, 2}};
    for (const Case& c : cases) {
        object->calls.clear();
        ASSERT_TRUE(object->SetPartEnergy(bumper, c.energy));
        EXPECT_EQ(part->actualVisual, c.visual) << c.energy;
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(part->visuals[v]->IsHidden(), v != c.visual) << c.energy << " visual " << v;
        // Each SetPartEnergy reports the change once for the bumper and refreshes owner 0, which
        // holds the bumper, once.
        EXPECT_EQ(object->Count("OnPartEnergyChanged " + std::to_string(bumper)), 1);
        EXPECT_EQ(object->Count("RefreshOwner 0"), 1);
        // PART_UPDATING may be set only while the change is in progress, never after the call
        // returns.
        EXPECT_FALSE(part->flags & PART_UPDATING);
    }
    EXPECT_TRUE(part->flags & PART_VISUAL_SWITCHED);
    // The light hangs on the look now shown.
    EXPECT_EQ(car.light->GetParent(), crushed);
    EXPECT_FALSE(part->flags & PART_DROPPED);

    // The variant already shown, one past the last: refused, nothing changes.
    EXPECT_FALSE(object->SwitchPartVisual(bumper, 2));
    EXPECT_FALSE(object->SwitchPartVisual(bumper, 3));
    EXPECT_EQ(part->actualVisual, 2);
    EXPECT_FALSE(crushed->IsHidden());
}

TEST_F(DeformDamage, ALookChangeEndsTheBakedLookOfTheOwner)
{
    DamageModel car("dmg_baked");
    Build(car);
    C_Frame* baked = car.m.Add(FRAME_VISUAL, "body_baked", nullptr, Translation(0, 0, 1));
    C_Frame* dent = car.m.Add(FRAME_VISUAL, "bumper_dent", car.body, Translation(0, 2, 0));
    dent->SetVisible(false);
    S_PartOwner* owner = object->Owners()[0];
    owner->baked = baked;
    owner->flags |= OWNER_BAKED_SHOWN;
    // The body and bumper are hidden so that only the baked frame shows, as with an owner whose
    // baked look is on.
    car.body->SetVisible(false);
    car.bumper->SetVisible(false);
    S_Part* part = P(bumper);
    part->visuals = {car.bumper, dent};
    part->stageEnergies = {1.0f, 0.6f};

    // 0.9 keeps variant 0, so the look does not change and the baked frame must stay shown.
    ASSERT_TRUE(object->SetPartEnergy(bumper, 0.9f));
    EXPECT_TRUE(owner->flags & OWNER_BAKED_SHOWN) << "no change of look, the baked look stays";
    EXPECT_FALSE(baked->IsHidden());

    // 0.5 selects variant 1. The baked frame is hidden and the owner's real frames come back, with
    // the dent replacing the bumper.
    ASSERT_TRUE(object->SetPartEnergy(bumper, 0.5f));
    EXPECT_FALSE(owner->flags & OWNER_BAKED_SHOWN);
    EXPECT_TRUE(baked->IsHidden());
    EXPECT_FALSE(car.body->IsHidden());
    EXPECT_FALSE(dent->IsHidden());
    EXPECT_TRUE(car.bumper->IsHidden());
}

TEST_F(DeformDamage, ADroppedPartTakesWhatHangsOnIt)
{
    DamageModel car("dmg_drop");
    Build(car);
    damage->dropBelow = 0.1f;
    // 0.05 is at or below dropBelow, so OnPartDamaged drops the bumper. The light hangs on it and
    // drops too.
    ASSERT_TRUE(object->SetPartEnergy(bumper, 0.05f));
    EXPECT_TRUE(P(bumper)->flags & PART_DROPPED);
    EXPECT_TRUE(P(light)->flags & PART_DROPPED);
    EXPECT_TRUE(car.bumper->IsHidden());
    EXPECT_TRUE(car.light->IsHidden());
    EXPECT_FALSE(car.body->IsHidden());
    EXPECT_FALSE(P(body)->flags & PART_DROPPED);
    EXPECT_FALSE(P(bumper)->flags & PART_UPDATING);
    EXPECT_FLOAT_EQ(object->Owners()[0]->mass, 100.0f) << "dropped parts weigh nothing";

    // Dropping again changes nothing.
    object->calls.clear();
    const uint32_t flags = P(bumper)->flags;
    // A second drop answers true but changes no flag and records nothing.
    EXPECT_TRUE(object->DropPart(bumper));
    EXPECT_EQ(P(bumper)->flags, flags);
    EXPECT_TRUE(object->calls.empty());

    // Back to the intact state.
    object->UpdateOwners(false);
    EXPECT_FALSE(P(bumper)->flags & PART_DROPPED);
    EXPECT_FALSE(car.light->IsHidden());
    EXPECT_FLOAT_EQ(P(bumper)->energy, 1.0f);
}

TEST_F(DeformDamage, ADroppedPartTheSubclassKeepsStaysInItsTree)
{
    DamageModel car("dmg_keep");
    Build(car);
    damage->dropBelow = 0.1f;
    // With detach false, the bumper still drops, but what hangs on it stays.
    damage->detach = false;
    ASSERT_TRUE(object->SetPartEnergy(bumper, 0.0f));
    EXPECT_TRUE(P(bumper)->flags & PART_DROPPED);
    EXPECT_FALSE(P(light)->flags & PART_DROPPED);
    EXPECT_FALSE(car.light->IsHidden());
}

TEST_F(DeformDamage, ADroppedDoorSwitchesItsJointOff)
{
    DamageModel car("dmg_door");
    Build(car);
    ASSERT_EQ(object->Joints().size(), 1u);
    ASSERT_EQ(object->Joints()[0]->childPart, door);
    damage->dropBelow = 0.1f;
    // Energy 0 is below dropBelow 0.1, so the door drops through OnPartDamaged.
    ASSERT_TRUE(object->SetPartEnergy(door, 0.0f));
    EXPECT_TRUE(P(door)->flags & PART_DROPPED);
    EXPECT_FALSE(object->Joints()[0]->flags & JOINT_ACTIVE);
    EXPECT_EQ(object->Count("SetJointActive 0 off"), 1) << "DropPart switched it; the tree walk found it off";
    EXPECT_TRUE(car.door->IsHidden());
    // The door sits in its own owner, behind the joint. Dropping it must deactivate that owner and
    // refresh it exactly once.
    const int doorOwner = P(door)->owner;
    EXPECT_FALSE(object->Owner(doorOwner)->flags & OWNER_ACTIVE);
    EXPECT_EQ(object->Count("RefreshOwner " + std::to_string(doorOwner)), 1);
}

TEST_F(DeformDamage, DetachingAJointDropsItsChild)
{
    DamageModel car("dmg_detach");
    Build(car);
    EXPECT_TRUE(object->DetachJointPart(0));
    EXPECT_FALSE(object->Joints()[0]->flags & JOINT_ACTIVE);
    EXPECT_TRUE(P(door)->flags & PART_DROPPED);
    EXPECT_TRUE(car.door->IsHidden());
    EXPECT_EQ(object->Count("OnJointPartDetached 0"), 1);
    EXPECT_FALSE(P(body)->flags & PART_DROPPED);
    // 124 - 5 = 119: only the door's weight leaves the total.
    EXPECT_FLOAT_EQ(object->TotalMass(), 119.0f) << "the door's owner stopped";

    // A joint to the world never lets its child go.
    object->UpdateOwners(false);
    // A negative parent part marks a joint to the world. Detaching it only switches the joint off
    // and reports no detachment.
    object->Joints()[0]->parentPart = -1;
    object->calls.clear();
    EXPECT_TRUE(object->DetachJointPart(0));
    EXPECT_EQ(object->Count("SetJointActive 0 off"), 1);
    EXPECT_FALSE(P(door)->flags & PART_DROPPED);
    EXPECT_EQ(object->Count("OnJointPartDetached"), 0);
}

TEST_F(DeformDamage, ReleaseTakesThePartOutOfTheObject)
{
    DamageModel car("dmg_release");
    Build(car);
    // The count of live physics elements is taken before the release so the drop can be checked
    // afterwards.
    const int elements = sys::physics::g_World->Elements().LiveElements();
    const int doorOwner = P(door)->owner;
    EXPECT_TRUE(object->ReleasePart(door));
    EXPECT_TRUE(P(door)->flags & PART_DROPPED);
    EXPECT_TRUE(P(door)->visuals.empty());
    EXPECT_TRUE(P(door)->joints.empty());
    EXPECT_TRUE(P(body)->joints.empty()) << "the joint is gone from the other side too";
    EXPECT_EQ(object->Count("DestroyJointLink 0"), 1);
    // The door's owner is refreshed twice and must end up active again.
    EXPECT_EQ(object->Count("RefreshOwner " + std::to_string(doorOwner)), 2);
    EXPECT_TRUE(object->Owner(doorOwner)->flags & OWNER_ACTIVE) << "active again afterwards";
    EXPECT_LT(sys::physics::g_World->Elements().LiveElements(), elements);

    // The bumper goes with its light.
    EXPECT_TRUE(object->ReleasePart(bumper));
    EXPECT_TRUE(P(light)->visuals.empty());
    EXPECT_FLOAT_EQ(object->Owners()[0]->mass, 100.0f);

    // After this every owner must be marked as destroying, and no physics element may stay alive.
    object->RemoveAllParts();
    for (S_PartOwner* owner : object->Owners())
        EXPECT_TRUE(owner->flags & OWNER_DESTROYING);
    EXPECT_EQ(sys::physics::g_World->Elements().LiveElements(), 0);
}

} // namespace

namespace {

using tvtest::C_TestDeformObject;
using tvtest::DeformTest;
using tvtest::TestModel;
using tvtest::Translation;

// A body with a crate on a hinge; the crate carries a lid, linked to it by a
// joint of its own.
struct CrateModel {
    explicit CrateModel(const char* name) : m(name)
    {
        body = m.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1), "WEIGHT:100");
        TestModel::SetVisualBox(body, {-1, -2, -0.5f}, {1, 2, 0.5f});
        // Unlike the door hinge in DamageModel, this joint has no ANGLIMIT.
        hinge = m.Add(FRAME_DUMMY, "crate_hinge", body, Translation(1, 0.5f, 0), "JNTINT;ANGFREE:Z");
        crate = m.Add(FRAME_VISUAL, "crate", hinge, Translation(0, -0.5f, 0), "WEIGHT:5;NAME:crate");
        TestModel::SetVisualBox(crate, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        lid = m.Add(FRAME_VISUAL, "lid", crate, Translation(0, 0, 0.5f), "WEIGHT:1");
        TestModel::SetVisualBox(lid, {-0.5f, -0.5f, -0.05f}, {0.5f, 0.5f, 0.05f});
        // This dummy names its child with CHILD:lid and gives the joint its own name. The test
        // asserts that this joint's parent part is the crate.
        m.Add(FRAME_DUMMY, "lid_link", crate, Translation(0, 0.5f, 0.5f), "JNTINT;CHILD:lid;ANGFREE:X;NAME:lid hinge");
        m.Publish();
    }
    TestModel m;
    C_Frame *body, *hinge, *crate, *lid;
};

class DeformCopy : public DeformTest {};

// m[3], m[7] and m[11] hold the translation column of the 3×4 world matrix.
S_Vector3 WorldPosition(C_Frame* frame)
{
    const S_Matrix34& m = frame->GetWorldMatrix();
    return {m.m[3], m.m[7], m.m[11]};
}

TEST_F(DeformCopy, ADroppedTreeIsTakenOverWithItsJoints)
{
    CrateModel car("copy_crate");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    const int crate = object->PartNamed("crate");
    const int lid = object->PartNamed("lid");
    ASSERT_GE(crate, 0);
    ASSERT_GE(lid, 0);
    int toCrate = -1, toLid = -1;
    // One pass finds both joints by their child part. The body-to-crate joint is the one to
    // detach.
    for (size_t j = 0; j < object->Joints().size(); ++j) {
        if (object->Joints()[j]->childPart == crate)
            toCrate = static_cast<int>(j);
        if (object->Joints()[j]->childPart == lid)
            toLid = static_cast<int>(j);
    }
    ASSERT_GE(toCrate, 0);
    ASSERT_GE(toLid, 0);
    ASSERT_EQ(object->Joints()[toLid]->parentPart, crate);
    // Positions are taken before the detach so the copy can be compared against them.
    const S_Vector3 crateAt = WorldPosition(car.crate);
    const S_Vector3 lidAt = WorldPosition(car.lid);

    // The crate comes off the body with its lid.
    ASSERT_TRUE(object->DetachJointPart(toCrate));
    ASSERT_TRUE(object->Parts()[crate]->flags & PART_DROPPED);
    ASSERT_TRUE(object->Parts()[lid]->flags & PART_DROPPED);

    auto copy = std::make_unique<C_TestDeformObject>();
    // The copy takes the dropped crate tree out of object, starting at the crate index, and
    // answers the model frame it built.
    C_Frame* model = copy->CreateJointFrames(object.get(), crate, 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model, copy->ModelFrame());
    EXPECT_TRUE(copy->m_copy);
    // The copy holds only the crate and lid, renumbered 0 and 1, and neither part is dropped in
    // it.
    ASSERT_EQ(copy->Parts().size(), 2u);
    S_Part* newCrate = copy->Parts()[0];
    S_Part* newLid = copy->Parts()[1];
    EXPECT_EQ(newCrate->name, "crate");
    EXPECT_FALSE(newCrate->flags & PART_DROPPED);
    EXPECT_FALSE(newLid->flags & PART_DROPPED);
    EXPECT_EQ(newLid->parent, 0);

    // Only the joint inside the tree comes over, its ends translated.
    ASSERT_EQ(copy->Joints().size(), 1u);
    S_PartJoint* joint = copy->Joints()[0];
    EXPECT_EQ(joint->parentPart, 0);
    EXPECT_EQ(joint->childPart, 1);
    EXPECT_EQ(joint->name, object->Joints()[toLid]->name);
    EXPECT_EQ(joint->physicsJoint, nullptr);
    EXPECT_TRUE(joint->flags & JOINT_ACTIVE) << "shown with the tree";
    EXPECT_FALSE(joint->flags & JOINT_VISITED);
    EXPECT_EQ(newCrate->joints, std::vector<int32_t>{0});
    EXPECT_EQ(newLid->joints, std::vector<int32_t>{0});
    for (S_PartJoint* j : copy->Joints())
        EXPECT_TRUE(j->parentPart >= 0 && j->parentPart < 2 && j->childPart >= 0 && j->childPart < 2);

    // Owners built afresh: one, holding the crate and through it the lid.
    ASSERT_EQ(copy->Owners().size(), 1u);
    // The owner lists only the crate, while the lid belongs to it through its parent.
    EXPECT_EQ(copy->Owners()[0]->parts, std::vector<int32_t>{0});
    EXPECT_EQ(newLid->owner, 0);
    EXPECT_EQ(copy->DefaultMaterial(), object->DefaultMaterial());

    // Shown where the source's pieces were.
    ASSERT_NE(newCrate->ActualVisual(), car.crate);
    EXPECT_FALSE(newCrate->ActualVisual()->IsHidden());
    EXPECT_FALSE(newLid->ActualVisual()->IsHidden());
    const S_Vector3 at = WorldPosition(newCrate->ActualVisual());
    EXPECT_NEAR(at.x, crateAt.x, 1e-4f);
    EXPECT_NEAR(at.y, crateAt.y, 1e-4f);
    EXPECT_NEAR(at.z, crateAt.z, 1e-4f);
    const S_Vector3 lidCopyAt = WorldPosition(newLid->ActualVisual());
    EXPECT_NEAR(lidCopyAt.x, lidAt.x, 1e-4f);
    EXPECT_NEAR(lidCopyAt.z, lidAt.z, 1e-4f);

    // The marks of the copy are gone from the source.
    for (S_PartOwner* owner : object->Owners())
        EXPECT_FALSE(owner->flags & OWNER_COPY_MARK);
    for (S_PartJoint* j : object->Joints())
        EXPECT_FALSE(j->flags & JOINT_VISITED);

    // The copy gets its bodies like any object, and never keeps a state.
    EXPECT_TRUE(copy->CreateParts(nullptr));
    EXPECT_NE(copy->Owners()[0]->body, nullptr);
    EXPECT_FLOAT_EQ(copy->TotalMass(), 6.0f);
    size_t size = 0;
    EXPECT_EQ(copy->SaveState(nullptr, size), 0);

    // The source keeps its own parts.
    EXPECT_EQ(object->Parts()[crate]->FirstVisual(), car.crate);
    // Destroying the copy must leave the source's crate frame in place.
    copy.reset();
    EXPECT_EQ(object->Parts()[crate]->FirstVisual(), car.crate);
}

TEST_F(DeformCopy, NothingToTakeOverMeansNoFrame)
{
    CrateModel car("copy_missing");
    ASSERT_TRUE(object->CreateParts(car.m.model));
    C_TestDeformObject copy;
    // A null source, a negative index and an index past the parts all give no frame, and m_copy is
    // set even so.
    EXPECT_EQ(copy.CreateJointFrames(nullptr, 0, 0), nullptr);
    EXPECT_TRUE(copy.m_copy) << "a copy whatever happens";
    EXPECT_EQ(copy.CreateJointFrames(object.get(), -1, 0), nullptr);
    EXPECT_EQ(copy.CreateJointFrames(object.get(), 99, 0), nullptr);
    EXPECT_TRUE(copy.Parts().empty());
    EXPECT_EQ(copy.CopyJointsFrom(nullptr), copy.ModelFrame());
}

TEST_F(DeformCopy, AJointFrameChainMovesUnderTheMarkedFrame)
{
    TestModel m("copy_joints");
    C_Frame* upper = m.Add(FRAME_JOINT, "arm_upper", nullptr, Translation(2, 0, 0));
    C_Frame* lower = m.Add(FRAME_JOINT, "arm_lower", upper, Translation(0, 1, 0));
    C_TestDeformObject source;
    // The source is filled by hand with InsertPart, so no CreateParts runs; the first insert into
    // the empty object answers 0.
    auto* part = new S_Part();
    part->visuals.push_back(lower);
    ASSERT_EQ(source.InsertPart(part), 0);
    {
        C_TestDeformObject copy;
        C_Frame* model = copy.CreateJointFrames(&source, 0, 0);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(copy.MarkedFrame(), nullptr);
        EXPECT_EQ(copy.MarkedFrame()->GetType(), FRAME_JOINT);
        // The chain's top joint frame moves under the copy's marked frame, and lower stays under
        // upper.
        EXPECT_EQ(upper->GetParent(), copy.MarkedFrame());
        EXPECT_EQ(lower->GetParent(), upper);
        const S_Vector3 at = WorldPosition(lower);
        // Lower still sits at upper's x = 2 plus its own y = 1 in world space, and the model frame
        // is placed there too.
        EXPECT_NEAR(at.x, 2.0f, 1e-4f);
        EXPECT_NEAR(at.y, 1.0f, 1e-4f);
        const S_Vector3 modelAt = WorldPosition(model);
        EXPECT_NEAR(modelAt.x, 2.0f, 1e-4f);
        EXPECT_NEAR(modelAt.y, 1.0f, 1e-4f);
        // This happens inside the block, before the copy is destroyed at the closing brace.
        upper->SetParentNode(m.model); // back to the model that owns it
    }
    // The hand-built source is taken apart only after the copy is gone.
    source.DestroyParts();
}

} // namespace
