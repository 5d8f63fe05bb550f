// The near callback, contact surfaces and contact events.
#include "PhysicsFixture.h"

#include <cmath>
#include <vector>

using namespace sys::physics;
using tvtest::At;
using tvtest::PhysicsTest;
using tvtest::V;

namespace {

class C_EventLog : public C_ContactEvent {
public:
    // Keeps a copy of each event in arrival order.
    void OnContact(const S_ContactEventData& e) override { events.push_back(e); }
    std::vector<S_ContactEventData> events;
};

int ContactsAfterOneStep(C_World* world)
{
    world->Step(0.02f);
    return world->LastContactCount();
}

} // namespace

TEST(ContactSurface, ProductOfFrictionsAndSumOfRestitutions)
{
    S_SurfaceMaterial a, b;
    dSurfaceParameters surface;
    FillContactSurface(a, b, surface);
    EXPECT_EQ(surface.mode, dContactBounce | dContactApprox1_1 | dContactApprox1_2);
    EXPECT_EQ(surface.mode, 0x3004);
    // The expected values fit the defaults: 0.85 × 0.85 = 0.7225 for the frictions and 0.2 + 0.2 =
    // 0.4 for the restitutions. Mode 0x3004 is bounce plus both Approx1 flags.
    EXPECT_NEAR(surface.mu, 0.7225, 1e-6);
    EXPECT_NEAR(surface.bounce, 0.4, 1e-6);
    EXPECT_EQ(surface.mu2, 0);
    EXPECT_EQ(surface.bounce_vel, 0);
    EXPECT_EQ(surface.soft_erp, 0);
    EXPECT_EQ(surface.soft_cfm, 0);

    a.dynamicFriction = 0.5f;
    a.restitution = 0.0f;
    a.staticFriction = 100.0f; // plays no part
    FillContactSurface(a, b, surface);
    // 0.5 × 0.85 = 0.425, and 0 + 0.2 = 0.2.
    EXPECT_NEAR(surface.mu, 0.425, 1e-6);
    EXPECT_NEAR(surface.bounce, 0.2, 1e-6);
}

TEST_F(PhysicsTest, ElementsOfOneBodyNeverTouch)
{
    world->Step(0.02f);
    C_RigidBody* body = Bodies().CreateBody(At(0, 0, 50), 10.0f, true);
    const float sides[3] = {1, 1, 1};
    for (int i = 0; i < 3; ++i) {
        // Three unit boxes 0.2 apart overlap within the one body.
        C_RBElement* e = Elements().CreateElement(kElementBox, At(0.2f * i, 0, 0), sides, nullptr, nullptr, 0);
        ASSERT_TRUE(body->AddElement(e));
    }
    body->UpdateMass(true);
    EXPECT_EQ(ContactsAfterOneStep(world), 0);
}

TEST_F(PhysicsTest, OverlappingBoxesOfTwoBodiesTouch)
{
    MakeBox(At(0, 0, 50), 10.0f, 1, 1, 1);
    MakeBox(At(0.5f, 0, 50), 10.0f, 1, 1, 1);
    EXPECT_GT(ContactsAfterOneStep(world), 0);
}

TEST_F(PhysicsTest, TwoStaticBodiesNeverTouch)
{
    // Massless bodies, and bodies with mass made static, overlapping.
    MakeBox(At(0, 0, 50), 0.0f, 1, 1, 1);
    MakeBox(At(0.5f, 0, 50), 0.0f, 1, 1, 1);
    C_RigidBody* c = MakeBox(At(0, 0.5f, 50), 10.0f, 1, 1, 1);
    C_RigidBody* d = MakeBox(At(0.5f, 0.5f, 50), 10.0f, 1, 1, 1);
    c->MakeStatic(kBodyStatic);
    d->MakeStatic(kBodyStatic);
    EXPECT_EQ(ContactsAfterOneStep(world), 0);
    EXPECT_EQ(ContactsAfterOneStep(world), 0);
    // A static body still meets a dynamic one.
    d->MakeDynamic(kBodyStatic);
    EXPECT_GT(ContactsAfterOneStep(world), 0);
}

TEST_F(PhysicsTest, IgnoreListsKeepPairsApart)
{
    C_RigidBody* a = MakeBox(At(0, 0, 50), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(0.5f, 0, 50), 10.0f, 1, 1, 1);
    // As a body link does: each body lists the other.
    a->m_ignore.push_back(b);
    b->m_ignore.push_back(a);
    // With both bodies listing each other, no contacts are made.
    EXPECT_EQ(ContactsAfterOneStep(world), 0);
    a->m_ignore.clear();
    b->m_ignore.clear();
    // A single element listing the other body's element is enough to keep the pair apart.
    b->Elements()[0]->m_ignore.push_back(a->Elements()[0]);
    EXPECT_EQ(ContactsAfterOneStep(world), 0);
    b->Elements()[0]->m_ignore.clear();
    EXPECT_GT(ContactsAfterOneStep(world), 0);
}

TEST_F(PhysicsTest, CategoriesDecideWhichPairsAreTested)
{
    // Category 0x400 reaches only 0x1; category 0x8 reaches 0x8 but not 0x400.
    Elements().SetCollideMask(10, 0x1);
    Elements().SetCollideMask(3, 0x1B0B);
    MakeBox(At(0, 0, 50), 10.0f, 1, 1, 1, nullptr, 0x400);
    C_RigidBody* car = MakeBox(At(0.5f, 0, 50), 10.0f, 1, 1, 1, nullptr, 0x8);
    EXPECT_EQ(ContactsAfterOneStep(world), 0);
    car->SetCollisionBits(0); // everything
    EXPECT_GT(ContactsAfterOneStep(world), 0);
}

TEST_F(PhysicsTest, BoxDroppedOnTheGroundReportsToBothBodiesAndComesToRest)
{
    MakeGround();
    // A box with half-height 0.5, dropped from z 1, comes to rest at z 0.5.
    C_RigidBody* box = MakeBox(At(2, -2, 1.0f), 100.0f, 1, 1, 1);
    C_EventLog boxLog, groundLog;
    box->m_contactListener = &boxLog;
    Bodies().StaticBody()->m_contactListener = &groundLog;

    float maxStrength = 0.0f;
    bool paired = true;
    // That is 150 steps of 0.02 s, three seconds in all. On every step the ground must get as many
    // events as the box, in the same order and mirrored: this and other swapped, the normal's z
    // negated, and the same impulse and position.
    for (int frame = 0; frame < 150; ++frame) {
        size_t before = boxLog.events.size();
        size_t groundBefore = groundLog.events.size();
        world->Step(0.02f);
        size_t n = boxLog.events.size() - before;
        paired = paired && n == groundLog.events.size() - groundBefore;
        for (size_t i = 0; i < n; ++i) {
            const S_ContactEventData& e = boxLog.events[before + i];
            const S_ContactEventData& g = groundLog.events[groundBefore + i];
            EXPECT_EQ(e.thisBody, box);
            EXPECT_EQ(e.otherBody, Bodies().StaticBody());
            EXPECT_EQ(g.thisBody, Bodies().StaticBody());
            EXPECT_EQ(g.otherBody, box);
            EXPECT_EQ(e.thisElement, box->Elements()[0]);
            EXPECT_EQ(g.otherElement, box->Elements()[0]);
            EXPECT_GT(e.impulse, 0.0f);
            EXPECT_FLOAT_EQ(g.impulse, e.impulse);
            EXPECT_FLOAT_EQ(g.normal.z, -e.normal.z);
            EXPECT_FLOAT_EQ(g.position.z, e.position.z);
            EXPECT_EQ(e.reserved[0], 65535u);
            // The ground pushes the box up.
            EXPECT_GT(e.normal.z, 0.9f);
            maxStrength = std::max(maxStrength, e.hitStrength);
        }
    }
    EXPECT_TRUE(paired);
    EXPECT_FALSE(boxLog.events.empty());
    // Falling 0.5 m gives about 3 m/s; stopping it takes about 300 kg m/s.
    EXPECT_GT(maxStrength, 100.0f);
    // The transform's m[11] is compared with the resting height of 0.5.
    EXPECT_NEAR(box->Transform().m[11], 0.5f, 0.05f);
    EXPECT_NEAR(box->LinearVelocity().z, 0.0f, 0.05f);
}

TEST_F(PhysicsTest, ContactWithoutForceMakesNoEvent)
{
    // A box overlapping the ground a little while flying away from it: the
    // contact pushes nothing, so there is no event.
    MakeGround();
    world->Step(0.02f);
    C_RigidBody* box = MakeBox(At(2, -2, 0.499f), 100.0f, 1, 1, 1);
    C_EventLog boxLog;
    box->m_contactListener = &boxLog;
    box->SetLinearVelocity(V(0, 0, 5));
    world->Step(0.005f);
    EXPECT_GT(world->LastContactCount(), 0);
    // The contact exists, but an event needs a contact that pushes.
    EXPECT_TRUE(boxLog.events.empty());
}

TEST_F(PhysicsTest, BodyWithoutListenerWantsNoEvents)
{
    MakeGround();
    MakeBox(At(2, -2, 0.45f), 100.0f, 1, 1, 1);
    C_EventLog groundLog;
    Bodies().StaticBody()->m_contactListener = &groundLog; // not a dynamic body
    StepFor(0.2f);
    // The box has no listener, so the ground's listener hears nothing even though the box rests on
    // it. In the dropped-box test, the ground heard events only beside the box's listener.
    EXPECT_TRUE(groundLog.events.empty());
}

TEST_F(PhysicsTest, StaticMeshGivesTheTouchedTrianglesMaterial)
{
    // (4, −4) lies on triangle 0 (byte 1) and (−4, 4) on triangle 1 (byte 2), so each box touches
    // a different material.
    MakeGround();
    // Materials 1 and 2 of the table (triangle bytes 1 and 2): ice and glue.
    Elements().CreateMaterial(0.1f, 0.05f, 0.0f, 1, 0);
    Elements().CreateMaterial(2.0f, 1.5f, 0.0f, 2, 0);
    C_RigidBody* onIce = MakeBox(At(4, -4, 0.49f), 10.0f, 1, 1, 1);
    C_RigidBody* onGlue = MakeBox(At(-4, 4, 0.49f), 10.0f, 1, 1, 1);
    C_EventLog iceLog, glueLog;
    onIce->m_contactListener = &iceLog;
    onGlue->m_contactListener = &glueLog;
    StepFor(0.1f);
    ASSERT_FALSE(iceLog.events.empty());
    ASSERT_FALSE(glueLog.events.empty());
    // The boxes slide differently: give both the same push.
    onIce->SetLinearVelocity(V(1, 0, 0));
    onGlue->SetLinearVelocity(V(1, 0, 0));
    StepFor(0.2f);
    EXPECT_GT(onIce->LinearVelocity().x, 0.8f);
    // After 0.2 s, the speed left in each box shows which friction its contact used.
    EXPECT_LT(onGlue->LinearVelocity().x, 0.2f);
}

TEST_F(PhysicsTest, BodyDestroyedByAContactListenerIsForgotten)
{
    MakeGround();
    C_RigidBody* a = MakeBox(At(2, -2, 0.45f), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(-2, 2, 0.45f), 10.0f, 1, 1, 1);
    struct C_Destroyer : C_ContactEvent {
        void OnContact(const S_ContactEventData&) override
        {
            if (victim) {
                g_World->Bodies().DestroyBody(victim);
                victim = nullptr;
            }
            ++calls;
        }
        C_RigidBody* victim = nullptr;
        int calls = 0;
    } destroyer;
    // The first event destroys b, and later events only count calls.
    destroyer.victim = b;
    a->m_contactListener = &destroyer;
    b->m_contactListener = &destroyer;
    world->Step(0.02f);
    EXPECT_GT(destroyer.calls, 0);
    // Only a remains in the body list.
    EXPECT_EQ(Bodies().AllBodies().size(), 1u);
    // A second step checks that nothing of b is left to be stepped or reported.
    world->Step(0.02f);
}

TEST_F(PhysicsTest, ActivationAndMoveListeners)
{
    MakeGround();
    C_RigidBody* box = MakeBox(At(0, 3, 0.6f), 10.0f, 1, 1, 1);
    struct C_Activity : I_BodyActivationListener {
        void OnBodyActivated() override { ++on, last = m_body; }
        void OnBodyDeactivated() override { ++off, last = m_body; }
        int on = 0, off = 0;
        C_RigidBody* last = nullptr;
    } activity;
    struct C_Moves : I_BodyMoveListener {
        void OnBodyMoved(C_RigidBody* body, float) override { ++moves, last = body; }
        int moves = 0;
        C_RigidBody* last = nullptr;
    } moves;
    box->m_activationListener = &activity;
    box->m_moveListener = &moves;
    world->Step(0.02f);
    // The first step wakes the box once and reports one move.
    EXPECT_EQ(activity.on, 1);
    EXPECT_EQ(activity.last, box);
    EXPECT_EQ(moves.moves, 1);
    EXPECT_EQ(moves.last, box);
    StepFor(4.0f); // settles, then sleeps after half a second of rest
    EXPECT_EQ(activity.off, 1);
    EXPECT_FALSE(box->IsAwake());
    int movesAsleep = moves.moves;
    StepFor(0.2f);
    // No moves are reported while the box sleeps.
    EXPECT_EQ(moves.moves, movesAsleep);
    box->SetEnabled(true);
    world->Step(0.02f);
    // Enabling the sleeping box wakes it again, so the activation count rises to 2.
    EXPECT_EQ(activity.on, 2);
}
