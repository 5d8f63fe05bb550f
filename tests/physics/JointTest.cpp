// Joints: type choice, setters, building, springs and the body link.
#include "PhysicsFixture.h"
#include "physics/BodyLink.h"
#include "physics/Joint.h"

#include <cfloat>
#include <cmath>

using namespace sys::physics;
using tvtest::At;
using tvtest::PhysicsTest;
using tvtest::V;

namespace {

// Fixture that joins a massless anchor to a 10 kg unit box at the same point. Gravity is off, so
// only joint forces, springs and the loads each test applies move the box.
class JointTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        dWorldSetGravity(world->OdeWorld(), 0, 0, 0);
        anchor = MakeBox(At(0, 0, 5), 0.0f, 0.2f, 0.2f, 0.2f); // static, no ODE body
        // Both bodies start at the same point, so the box's origin already sits on the joint's
        // rest pose.
        box = MakeBox(At(0, 0, 5), 10.0f, 1, 1, 1);
    }

    // Creates a joint from anchor to box and locks every axis whose mask bit is clear. For
    // example, masks 0 and 2 (binary 010) leave only angular axis 1 free. linkFollows goes
    // straight to CreateJoint; LinkFollowsTheBuiltState shows it ties the body link's active state
    // to whether the ODE joint is built.
    C_UniversalRBJoint* Joint(int freeLinearMask, int freeAngularMask, bool linkFollows = true)
    {
        C_UniversalRBJoint* j = world->Joints().CreateJoint(anchor, box, linkFollows);
        for (int i = 0; i < 3; ++i) {
            // A set bit i means axis i is free (locked 0); a clear bit means locked (1).
            j->m_linear[i].locked = (freeLinearMask >> i) & 1 ? 0 : 1;
            j->m_angular[i].locked = (freeAngularMask >> i) & 1 ? 0 : 1;
        }
        return j;
    }

    C_RigidBody* anchor = nullptr;
    C_RigidBody* box = nullptr;
};

// One row of the type table: the free axes, and the joint kind and ODE joint type expected for
// them.
struct S_TypeCase {
    int freeLinear, freeAngular; // bit masks of the free axes
    E_JointKind kind;
    // dJointTypeNone marks the row where no ODE joint may exist at all.
    int odeType;
};

class JointTypeTable : public JointTest, public ::testing::WithParamInterface<S_TypeCase> {};

} // namespace

// Checks that ChooseJointType maps the free-axis masks to a kind and to an ODE joint of the
// matching type. It then builds, updates and steps once so that each kind is shown to run.
TEST_P(JointTypeTable, FreeAxesChooseTheOdeJoint)
{
    const S_TypeCase& c = GetParam();
    C_UniversalRBJoint* j = Joint(c.freeLinear, c.freeAngular);
    j->ChooseJointType();
    EXPECT_EQ(j->Kind(), c.kind);
    // With nothing joined, the pointer must be null rather than point to a joint of some type.
    if (c.odeType == dJointTypeNone) {
        EXPECT_EQ(j->OdeJoint(), nullptr);
    } else {
        ASSERT_NE(j->OdeJoint(), nullptr);
        EXPECT_EQ(dJointGetType(j->OdeJoint()), c.odeType);
    }
    // The ODE joint already exists after ChooseJointType; IsBuilt is checked only once
    // CreateOdeJoint has run.
    j->CreateOdeJoint();
    EXPECT_TRUE(j->IsBuilt());
    j->Update(0.02f);
    world->Step(0.02f);
}

// Expected mapping: one free angular axis gives a hinge, two a universal, three a ball, and one
// free linear axis a slider. Linear Z with angular X and Z gives hinge2, and all six free gives
// nothing. The other listed mixes, such as two free linear axes or linear and angular both partly
// free, give a fixed joint.
INSTANTIATE_TEST_SUITE_P(
    Axes, JointTypeTable,
    ::testing::Values(S_TypeCase{0, 0, kJointFixed, dJointTypeFixed}, S_TypeCase{0, 2, kJointHinge, dJointTypeHinge},
                      S_TypeCase{0, 4, kJointHinge, dJointTypeHinge},
                      S_TypeCase{0, 3, kJointUniversal, dJointTypeUniversal},
                      S_TypeCase{0, 7, kJointBall, dJointTypeBall}, S_TypeCase{1, 0, kJointSlider, dJointTypeSlider},
                      S_TypeCase{4, 0, kJointSlider, dJointTypeSlider},
                      S_TypeCase{4, 5, kJointHinge2, dJointTypeHinge2},
                      S_TypeCase{7, 7, kJointNone, dJointTypeNone}, S_TypeCase{1, 1, kJointFixed, dJointTypeFixed},
                      S_TypeCase{3, 0, kJointFixed, dJointTypeFixed}, S_TypeCase{7, 0, kJointFixed, dJointTypeFixed},
                      S_TypeCase{1, 7, kJointFixed, dJointTypeFixed}, S_TypeCase{3, 3, kJointFixed, dJointTypeFixed},
                      S_TypeCase{7, 3, kJointFixed, dJointTypeFixed}));

// With every axis free, no ODE joint is made. Even with a stiffness on angular axis 0, Update adds
// no torque to the spinning box, and the box carries no joints.
TEST_F(JointTest, AllAxesFreeJoinsNothing)
{
    C_UniversalRBJoint* j = Joint(7, 7);
    // A spring on the axis the box is spun about below; the zero torque checked afterwards shows
    // that Update does not apply it.
    j->m_angular[0].stiffness = 100.0f;
    j->ChooseJointType();
    j->CreateOdeJoint();
    EXPECT_EQ(j->OdeJoint(), nullptr);
    box->SetAngularVelocity(V(1, 0, 0));
    j->Update(0.02f);
    const dReal* t = dBodyGetTorque(box->OdeBody());
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 0);
}

// Toggling angular axis 2 and choosing again must swap the ODE joint rather than add one. The box
// keeps exactly one joint each time.
TEST_F(JointTest, ChoosingAgainReplacesTheOdeJoint)
{
    C_UniversalRBJoint* j = Joint(0, 2);
    j->ChooseJointType();
    j->CreateOdeJoint();
    EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 1);
    for (int i = 0; i < 5; ++i) {
        // Even i frees angular axis 2 beside axis 1, and odd i locks it again. ChooseJointType is
        // called with no CreateOdeJoint in between.
        j->m_angular[2].locked = i % 2; // hinge, universal, hinge ...
        j->ChooseJointType();
        EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 1);
        ASSERT_NE(j->OdeJoint(), nullptr);
        // The box stays the joint's second ODE body through every rebuild.
        EXPECT_EQ(dJointGetBody(j->OdeJoint(), 1), box->OdeBody());
    }
}

// Angular stops are stored as {+limit, -limit}. A linear offset shifts both stops, and a linear
// limit puts them at their midpoint ± limit. The setters return false on a locked axis or an axis
// index of 3 or more.
TEST_F(JointTest, SetterTable)
{
    C_UniversalRBJoint* j = Joint(7, 6); // angular 0 locked
    EXPECT_TRUE(j->SetAngularLimit(1, 0.5f));
    EXPECT_FLOAT_EQ(j->m_angular[1].stops[0], 0.5f);
    EXPECT_FLOAT_EQ(j->m_angular[1].stops[1], -0.5f);
    EXPECT_FALSE(j->SetAngularLimit(0, 0.5f)); // locked
    EXPECT_FALSE(j->SetAngularLimit(3, 0.5f)); // no such axis
    EXPECT_TRUE(j->SetAngularLimit(2, 0.3f));
    // 4.0 exceeds pi, so the call still succeeds but clears both stops of axis 2 to 0.
    EXPECT_TRUE(j->SetAngularLimit(2, 4.0f)); // beyond pi: no limit
    EXPECT_EQ(j->m_angular[2].stops[0], 0.0f);
    EXPECT_EQ(j->m_angular[2].stops[1], 0.0f);

    j->m_linear[0].stops[0] = 0.2f;
    j->m_linear[0].stops[1] = -0.2f;
    // An offset of 1.0 moves both stops: 0.2 + 1.0 = 1.2 and -0.2 + 1.0 = 0.8.
    EXPECT_TRUE(j->SetLinearOffset(0, 1.0f));
    EXPECT_FLOAT_EQ(j->m_linear[0].stops[0], 1.2f);
    EXPECT_FLOAT_EQ(j->m_linear[0].stops[1], 0.8f);
    // The midpoint of 1.2 and 0.8 is 1.0, so a limit of 0.5 gives stops 1.5 and 0.5.
    EXPECT_TRUE(j->SetLinearLimit(0, 0.5f)); // around the centre 1.0
    EXPECT_FLOAT_EQ(j->m_linear[0].stops[0], 1.5f);
    EXPECT_FLOAT_EQ(j->m_linear[0].stops[1], 0.5f);
    EXPECT_FALSE(j->SetLinearOffset(1, 1.0f)); // stops both 0
    // A negative limit succeeds but clears both stops to 0.
    EXPECT_TRUE(j->SetLinearLimit(0, -1.0f));
    EXPECT_EQ(j->m_linear[0].stops[0], 0.0f);
    EXPECT_EQ(j->m_linear[0].stops[1], 0.0f);
    // Linear axis 5 does not exist.
    EXPECT_FALSE(j->SetLinearLimit(5, 1.0f));

    j->m_angular[0].motorVelocity = 3.0f;
    EXPECT_FALSE(j->SetAngularMotor(0, 2.0f, 10.0f)); // locked: velocity cleared
    EXPECT_EQ(j->m_angular[0].motorVelocity, 0.0f);
    EXPECT_FALSE(j->SetAngularMotor(3, 2.0f, 10.0f));
    // A maximum force of 0 is stored as FLT_MAX.
    EXPECT_TRUE(j->SetAngularMotor(1, 2.0f, 0.0f));
    EXPECT_EQ(j->m_angular[1].motorForce, FLT_MAX);
    EXPECT_TRUE(j->SetAngularMotor(1, 2.0f, 10.0f));
    EXPECT_EQ(j->m_angular[1].motorForce, 10.0f);
    // A nonzero velocity on a free axis gives the joint an ODE angular motor.
    EXPECT_NE(j->AngularMotor(), nullptr);
    EXPECT_TRUE(j->SetAngularMotor(1, 0.0f, 10.0f)); // no motor any more
    EXPECT_EQ(j->m_angular[1].motorForce, FLT_MAX);
    EXPECT_EQ(j->AngularMotor(), nullptr);
}

// Needs two bodies with ODE bodies. The motor on joint axis 2 must land on ODE motor axis 0, along
// frame A's column 0, with its velocity negated. The set force carries over, and ODE motor axes 1
// and 2 stay at zero. Setting kJointReversed and reapplying flips the sign back.
TEST_F(JointTest, MotorOnAxisTwoDrivesOdeAxisZeroAlongColumnZero)
{
    // Two bodies with ODE bodies: the motor's axes need a first body.
    C_RigidBody* a = MakeBox(At(0, 0, 8), 10.0f, 1, 1, 1);
    C_UniversalRBJoint* j = world->Joints().CreateJoint(a, box, true);
    j->m_angular[2].locked = 0;
    // Frame A turned a quarter about Z: column 0 is +Y.
    j->m_frameA = S_Matrix34();
    // The matrix is row-major 3x4, with translation in m[3], m[7] and m[11] (as At shows). These
    // four entries make the upper-left rotation [[0,-1],[1,0]].
    j->m_frameA.m[0] = 0;
    j->m_frameA.m[1] = -1;
    j->m_frameA.m[4] = 1;
    j->m_frameA.m[5] = 0;
    j->ChooseJointType();
    j->CreateOdeJoint();
    ASSERT_TRUE(j->SetAngularMotor(2, 2.0f, 50.0f));
    ASSERT_NE(j->AngularMotor(), nullptr);
    dVector3 axis;
    dJointGetAMotorAxis(j->AngularMotor(), 0, axis);
    EXPECT_NEAR(axis[0], 0.0, 1e-5);
    EXPECT_NEAR(axis[1], 1.0, 1e-5);
    EXPECT_NEAR(axis[2], 0.0, 1e-5);
    // A velocity of 2.0 set on the joint reads back as -2.0 on the motor.
    EXPECT_NEAR(dJointGetAMotorParam(j->AngularMotor(), dParamVel), -2.0, 1e-6);
    EXPECT_NEAR(dJointGetAMotorParam(j->AngularMotor(), dParamFMax), 50.0, 1e-6);
    // dParamVel2 and dParamFMax3 belong to ODE motor axes 1 and 2, which stay unused.
    EXPECT_NEAR(dJointGetAMotorParam(j->AngularMotor(), dParamVel2), 0.0, 1e-6);
    EXPECT_NEAR(dJointGetAMotorParam(j->AngularMotor(), dParamFMax3), 0.0, 1e-6);
    j->m_flags |= kJointReversed;
    // Pushes the stored limits and motor settings to ODE again, now with the reversed flag.
    j->ApplyLimitsAndMotors();
    EXPECT_NEAR(dJointGetAMotorParam(j->AngularMotor(), dParamVel), 2.0, 1e-6);
}

// A hinge with stops ±0.5, pushed by torque in all three directions, must turn only about world Y.
// Its peak angle must fall between 0.4 and 0.55 rad, and the box must stay on the anchor.
TEST_F(JointTest, HingeTurnsOnlyAboutItsAxisAndKeepsItsStops)
{
    C_UniversalRBJoint* j = Joint(0, 2); // angular axis 1: frame A's column 1 (world Y)
    // The limit is set before ChooseJointType and CreateOdeJoint, so the build includes the stops.
    ASSERT_TRUE(j->SetAngularLimit(1, 0.5f));
    j->ChooseJointType();
    j->CreateOdeJoint();
    ASSERT_EQ(j->Kind(), kJointHinge);
    dVector3 axis;
    dJointGetHingeAxis(j->OdeJoint(), axis);
    // fabs accepts the axis pointing either way along Y.
    EXPECT_NEAR(std::fabs(axis[1]), 1.0, 1e-6);
    float most = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        box->AddTorque(V(30, 40, 30)); // every direction: only Y may act
        world->Step(0.02f);
        EXPECT_NEAR(box->AngularVelocity().x, 0.0f, 1e-2f);
        EXPECT_NEAR(box->AngularVelocity().z, 0.0f, 1e-2f);
        // Tracks the largest hinge angle. The 0.55 bound leaves 0.05 rad of overshoot past the 0.5
        // stop.
        most = std::max(most, float(std::fabs(dJointGetHingeAngle(j->OdeJoint()))));
    }
    EXPECT_GT(most, 0.4f);
    EXPECT_LT(most, 0.55f);
    // The box still sits on its anchor.
    EXPECT_NEAR(box->Transform().m[3], 0.0f, 1e-2f);
    EXPECT_NEAR(box->Transform().m[11], 5.0f, 1e-2f);
}

// A hinge-spring torque of 0.009 is dropped, while one of 0.011 is applied in full. Update
// therefore skips spring torques below a threshold that lies between the two.
TEST_F(JointTest, HingeSpringBelowTheThresholdAppliesNothing)
{
    C_UniversalRBJoint* j = Joint(0, 2);
    j->ChooseJointType();
    j->CreateOdeJoint();
    // Turn the box 0.1 about Y, then rebuild nothing: the angle is 0.1.
    box->SetAngularVelocity(V(0, 5, 0));
    world->Step(0.02f);
    box->SetAngularVelocity(V(0, 0, 0));
    float angle = float(std::fabs(dJointGetHingeAngle(j->OdeJoint())));
    ASSERT_GT(angle, 0.05f);
    // stiffness × angle = 0.009, just under the threshold.
    j->m_angular[1].stiffness = 0.009f / angle; // torque 0.009
    j->Update(0.02f);
    const dReal* t = dBodyGetTorque(box->OdeBody());
    EXPECT_EQ(t[1], 0.0);
    // Now stiffness × angle = 0.011. The Y torque read back must match it within 1e-4.
    j->m_angular[1].stiffness = 0.011f / angle; // torque 0.011
    j->Update(0.02f);
    EXPECT_NEAR(std::fabs(dBodyGetTorque(box->OdeBody())[1]), 0.011, 1e-4);
}

// Runs the spring test once plain and once with kJointReversed.
class HingeSpring : public JointTest, public ::testing::WithParamInterface<bool> {};

// A damped hinge spring (stiffness 50, damping 5) is started at 2 rad/s about Y. It must peak
// below 0.6 rad and settle near angle 0 and rest within 200 frames, whichever way the joint is
// reversed.
TEST_P(HingeSpring, PullsBackTowardRest)
{
    C_UniversalRBJoint* j = Joint(0, 2);
    if (GetParam())
        j->m_flags |= kJointReversed;
    j->m_angular[1].stiffness = 50.0f;
    j->m_angular[1].damping = 5.0f;
    box->SetAutoDisableThreshold(0.0f);
    j->ChooseJointType();
    j->CreateOdeJoint();
    box->SetAngularVelocity(V(0, 2, 0));
    float most = 0.0f;
    for (int frame = 0; frame < 200; ++frame) {
        world->Step(0.02f);
        most = std::max(most, float(std::fabs(dJointGetHingeAngle(j->OdeJoint()))));
    }
    EXPECT_LT(most, 0.6f);
    EXPECT_NEAR(dJointGetHingeAngle(j->OdeJoint()), 0.0, 0.05);
    EXPECT_NEAR(box->AngularVelocity().y, 0.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Reversed, HingeSpring, ::testing::Bool());

// A slider-spring force of 0.9 is dropped, just as small hinge torques are. With stiffness 100 and
// damping 10, the box swings back from 0.1 m without passing 0.15 m or drifting in Y. It ends
// within 0.02 m of rest.
TEST_F(JointTest, SliderSpringPullsBackAndSkipsSmallForces)
{
    C_UniversalRBJoint* j = Joint(1, 0); // linear axis 0: world X
    // A stiffness of 9 gives a force of 0.9 at the planned 0.1 m. It is set again below from the
    // distance actually measured.
    j->m_linear[0].stiffness = 0.9f / 0.1f;
    j->ChooseJointType();
    j->CreateOdeJoint();
    ASSERT_EQ(j->Kind(), kJointSlider);
    // Move the box 0.1 along X.
    box->SetLinearVelocity(V(5, 0, 0));
    world->Step(0.02f);
    box->SetLinearVelocity(V(0, 0, 0));
    ASSERT_NEAR(box->Transform().m[3], 0.1f, 0.01f);
    float d = box->Transform().m[3];
    j->m_linear[0].stiffness = 0.9f / d; // force 0.9: nothing
    j->Update(0.02f);
    EXPECT_EQ(dBodyGetForce(box->OdeBody())[0], 0.0);
    j->m_linear[0].stiffness = 100.0f;
    j->m_linear[0].damping = 10.0f;
    box->SetAutoDisableThreshold(0.0f); // slow swings must not send it to sleep
    for (int frame = 0; frame < 300; ++frame) {
        world->Step(0.02f);
        EXPECT_LT(std::fabs(box->Transform().m[3]), 0.15f);
        // m[7] is world Y, which the slider must keep at 0.
        EXPECT_NEAR(box->Transform().m[7], 0.0f, 1e-3f);
    }
    EXPECT_NEAR(box->Transform().m[3], 0.0f, 0.02f);
}

// Stops at ±0.3 on the slider must hold the box near 0.3 m out while a 200 N push along X acts
// every frame.
TEST_F(JointTest, SliderStopsHoldTheBox)
{
    C_UniversalRBJoint* j = Joint(1, 0);
    j->m_linear[0].stops[0] = 0.3f;
    j->m_linear[0].stops[1] = -0.3f;
    j->ChooseJointType();
    j->CreateOdeJoint();
    for (int frame = 0; frame < 100; ++frame) {
        // The push acts at the box's current X, on its line of travel.
        box->AddForceAtPos(V(200, 0, 0), V(box->Transform().m[3], 0, 5));
        world->Step(0.02f);
    }
    EXPECT_NEAR(std::fabs(box->Transform().m[3]), 0.3f, 0.05f);
}

// With linkFollows true, the link is active from creation. It goes inactive when the ODE joint is
// destroyed and active again when the joint is rebuilt. With linkFollows false, the link stays
// active after destruction. Destroying that joint removes one link from the manager.
TEST_F(JointTest, LinkFollowsTheBuiltState)
{
    C_UniversalRBJoint* follows = Joint(0, 2, true);
    ASSERT_NE(follows->Link(), nullptr);
    EXPECT_TRUE(follows->Link()->IsActive()); // from the start
    follows->ChooseJointType();
    follows->CreateOdeJoint();
    EXPECT_TRUE(follows->Link()->IsActive());
    // A built joint leaves a nonzero user word on its link.
    EXPECT_NE(follows->Link()->GetUserWord(), 0u);
    follows->DestroyOdeJoint();
    EXPECT_FALSE(follows->IsBuilt());
    EXPECT_FALSE(follows->Link()->IsActive());
    // Destroying the ODE joint also detaches it from the box's ODE body.
    EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 0);
    follows->CreateOdeJoint();
    EXPECT_TRUE(follows->Link()->IsActive());
    EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 1);

    C_UniversalRBJoint* stays = Joint(0, 2, false);
    stays->ChooseJointType();
    stays->CreateOdeJoint();
    stays->DestroyOdeJoint();
    EXPECT_TRUE(stays->Link()->IsActive());
    size_t links = Bodies().Links().size();
    world->Joints().DestroyJoint(stays);
    EXPECT_EQ(Bodies().Links().size(), links - 1);
}

// With kJointRebuildPending set, CreateOdeJoint builds nothing; Refresh then builds the joint.
TEST_F(JointTest, RebuildPendingWaitsForRefresh)
{
    C_UniversalRBJoint* j = Joint(0, 2);
    j->ChooseJointType();
    j->m_flags |= kJointRebuildPending;
    j->CreateOdeJoint();
    EXPECT_FALSE(j->IsBuilt());
    j->Refresh();
    EXPECT_TRUE(j->IsBuilt());
}

// A fixed joint between two dynamic boxes survives the box going static and back: the new ODE body
// still carries one joint. Destroying body A clears BodyA, and Update and Step still run
// afterwards.
TEST_F(JointTest, BodiesTurningStaticAndBackKeepTheJoint)
{
    C_RigidBody* a = MakeBox(At(0, 0, 8), 10.0f, 1, 1, 1);
    C_UniversalRBJoint* j = world->Joints().CreateJoint(a, box, true);
    j->ChooseJointType(); // fixed
    j->CreateOdeJoint();
    box->MakeStatic(kBodyStatic);
    box->MakeDynamic(kBodyStatic);
    ASSERT_NE(box->OdeBody(), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 1);
    // A destroyed body leaves the joint harmless.
    Bodies().DestroyBody(a);
    EXPECT_EQ(j->BodyA(), nullptr);
    j->Update(0.02f);
    world->Step(0.02f);
}

// Attach moves a built joint from box to other. It stays built, its link now names other, and the
// box's ODE body loses the joint. The anchor moves from box's ignore list to other's.
TEST_F(JointTest, AttachToOtherBodiesMovesTheLink)
{
    C_RigidBody* other = MakeBox(At(3, 0, 5), 10.0f, 1, 1, 1);
    C_UniversalRBJoint* j = Joint(0, 2);
    j->ChooseJointType();
    j->CreateOdeJoint();
    j->Attach(anchor, other, true);
    EXPECT_EQ(j->BodyB(), other);
    EXPECT_TRUE(j->IsBuilt());
    EXPECT_EQ(j->Link()->BodyB(), other);
    EXPECT_EQ(dBodyGetNumJoints(box->OdeBody()), 0);
    EXPECT_EQ(dBodyGetNumJoints(other->OdeBody()), 1);
    // The link puts each body in the other's m_ignore list; LinkedBodiesDoNotCollide ties that
    // list to skipped contacts.
    EXPECT_EQ(std::count(box->m_ignore.begin(), box->m_ignore.end(), anchor), 0);
    EXPECT_EQ(std::count(other->m_ignore.begin(), other->m_ignore.end(), anchor), 1);
}

// The type table again, this time between two dynamic boxes. It checks that each kind pulls B's
// origin onto an anchor on A's bottom face.
class JointBetweenTwoBodies : public JointTest, public ::testing::WithParamInterface<S_TypeCase> {};

TEST_P(JointBetweenTwoBodies, HoldsBsOriginAtAsAnchor)
{
    // A hangs free; B starts 0.75 m away from the anchor at A's bottom face.
    // The joint is set up in its rest pose (B's origin on the anchor) and
    // pulls B there.
    const S_TypeCase& c = GetParam();
    C_RigidBody* a = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    // The anchor is at z 10 - 0.5 = 9.5, so B at 8.75 starts 0.75 m below it.
    C_RigidBody* b = MakeBox(At(0, 0, 8.75f), 10.0f, 1, 1, 1);
    C_UniversalRBJoint* j = world->Joints().CreateJoint(a, b, true);
    for (int i = 0; i < 3; ++i) {
        j->m_linear[i].locked = (c.freeLinear >> i) & 1 ? 0 : 1;
        j->m_angular[i].locked = (c.freeAngular >> i) & 1 ? 0 : 1;
    }
    // Frame A places the joint 0.5 below A's origin, on the face of its unit box.
    j->m_frameA = At(0, 0, -0.5f);
    j->ChooseJointType();
    j->CreateOdeJoint();
    EXPECT_EQ(j->Kind(), c.kind);
    // B's origin is unchanged by the build, so the joint itself has to pull B the 0.75 m.
    EXPECT_NEAR(b->Transform().m[11], 8.75f, 1e-6f); // put back after the set-up
    for (int frame = 0; frame < 150; ++frame)
        world->Step(0.02f);
    // Every kind holds B there (the slider lets it slide along A's X only,
    // and nothing pushes it that way).
    S_Vector3 anchor = V(a->Transform().m[3], a->Transform().m[7], a->Transform().m[11] - 0.5f);
    EXPECT_NEAR(b->Transform().m[3], anchor.x, 0.05f);
    EXPECT_NEAR(b->Transform().m[7], anchor.y, 0.05f);
    EXPECT_NEAR(b->Transform().m[11], anchor.z, 0.05f);
}

// The universal row here frees angular X and Z (mask 5) rather than X and Y.
INSTANTIATE_TEST_SUITE_P(Axes, JointBetweenTwoBodies,
                         ::testing::Values(S_TypeCase{0, 0, kJointFixed, dJointTypeFixed},
                                           S_TypeCase{0, 2, kJointHinge, dJointTypeHinge},
                                           S_TypeCase{0, 5, kJointUniversal, dJointTypeUniversal},
                                           S_TypeCase{0, 7, kJointBall, dJointTypeBall},
                                           S_TypeCase{1, 0, kJointSlider, dJointTypeSlider},
                                           S_TypeCase{4, 5, kJointHinge2, dJointTypeHinge2}));
