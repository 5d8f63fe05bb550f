// Sub-steps, step listeners and the world's lifetime.
#include "PhysicsFixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace sys::physics;
using tvtest::PhysicsTest;

namespace {

struct S_Call {
    std::string who;
    std::string what;
    float dt;
};

class C_RecordingListener : public I_StepListener {
public:
    C_RecordingListener(std::string name, std::vector<S_Call>& log) : m_name(std::move(name)), m_log(log) {}
    void OnSubStep(float dt) override
    {
        m_log.push_back({m_name, "sub", dt});
        // The flag is cleared before the removal, so a listener that stays registered would not
        // try to leave again on a later sub-step.
        if (removeSelfOnSubStep) {
            removeSelfOnSubStep = false;
            // This goes through g_World rather than a stored world; the fixture's world is
            // g_World, as SecondWorldIsRefused checks.
            g_World->RemoveStepListener(this);
        }
        if (addOnSubStep) {
            // The pointer is cleared after the add, so the extra listener is registered at most
            // once per listener however many sub-steps follow.
            g_World->AddStepListener(addOnSubStep);
            addOnSubStep = nullptr;
        }
    }
    void OnStepDone(float dt) override { m_log.push_back({m_name, "done", dt}); }

    bool removeSelfOnSubStep = false;
    I_StepListener* addOnSubStep = nullptr;

private:
    std::string m_name;
    // Held by reference: in every test the log vector is declared before its listeners, so it
    // outlives them.
    std::vector<S_Call>& m_log;
};

} // namespace

// The fixture has already made a world. A second Create with default settings must fail and leave
// g_World pointing at the fixture's world.
TEST_F(PhysicsTest, SecondWorldIsRefused)
{
    S_WorldSettings settings;
    EXPECT_FALSE(C_World::Create(settings));
    EXPECT_EQ(g_World, world);
}

// The ground body is static for good: it has no ODE body and sits in the world's static space. The
// default material has id and tag 0 and the friction and restitution values below.
TEST_F(PhysicsTest, WorldHasItsStaticBodyAndDefaultMaterial)
{
    C_RigidBody* ground = Bodies().StaticBody();
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->IsStatic());
    EXPECT_TRUE(ground->IsPermanentlyStatic());
    EXPECT_EQ(ground->OdeBody(), nullptr);
    EXPECT_EQ(ground->Space(), world->StaticSpace());
    S_SurfaceMaterial* m = Elements().DefaultMaterial();
    EXPECT_FLOAT_EQ(m->staticFriction, 0.9f);
    EXPECT_FLOAT_EQ(m->dynamicFriction, 0.85f);
    EXPECT_FLOAT_EQ(m->restitution, 0.2f);
    EXPECT_EQ(m->id, 0u);
    EXPECT_EQ(m->tag, 0u);
}

// One table row: the frame length given to Step, the number of sub-steps expected and the length
// each sub-step should get.
struct S_SubStepCase {
    float frame;
    int subSteps;
    float subStep;
};

class SubStepTable : public PhysicsTest, public ::testing::WithParamInterface<S_SubStepCase> {};

// The rows match a split of the frame into ceil(frame / 0.02) equal parts. For example, 0.021 /
// 0.02 = 1.05 rounds up to 2 sub-steps of 0.0105, and 0.079 gives 4 sub-steps of 0.01975.
TEST_P(SubStepTable, SplitsTheFrameIntoEqualSubSteps)
{
    const S_SubStepCase& c = GetParam();
    std::vector<S_Call> log;
    C_RecordingListener a("a", log), b("b", log), cc("c", log);
    world->AddStepListener(&a);
    world->AddStepListener(&b);
    world->AddStepListener(&cc);
    world->Step(c.frame);

    // Each sub-step: c, b, a (last registered first); then done once each.
    ASSERT_EQ(log.size(), size_t(c.subSteps * 3 + 3));
    for (int i = 0; i < c.subSteps; ++i) {
        EXPECT_EQ(log[i * 3 + 0].who, "c");
        EXPECT_EQ(log[i * 3 + 1].who, "b");
        EXPECT_EQ(log[i * 3 + 2].who, "a");
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(log[i * 3 + k].what, "sub");
            EXPECT_NEAR(log[i * 3 + k].dt, c.subStep, 1e-6f);
        }
    }
    // The done calls follow the same last-registered-first order, and each carries the whole
    // frame, not one sub-step.
    const char* doneOrder[3] = {"c", "b", "a"};
    for (int k = 0; k < 3; ++k) {
        const S_Call& call = log[c.subSteps * 3 + k];
        EXPECT_EQ(call.who, doneOrder[k]);
        EXPECT_EQ(call.what, "done");
        EXPECT_FLOAT_EQ(call.dt, c.frame);
    }
}

// The 0.001 row shows that a frame shorter than one step still runs a single sub-step of its own
// length.
INSTANTIATE_TEST_SUITE_P(Frames, SubStepTable,
                         ::testing::Values(S_SubStepCase{0.02f, 1, 0.02f}, S_SubStepCase{0.01f, 1, 0.01f},
                                           S_SubStepCase{0.021f, 2, 0.0105f}, S_SubStepCase{0.05f, 3, 0.05f / 3},
                                           S_SubStepCase{0.079f, 4, 0.01975f}, S_SubStepCase{0.001f, 1, 0.001f}));

// Adding the same pointer twice leaves one entry, so the listener is called once per walk.
TEST_F(PhysicsTest, ListenerRegisteredTwiceIsKeptOnce)
{
    std::vector<S_Call> log;
    C_RecordingListener a("a", log);
    world->AddStepListener(&a);
    world->AddStepListener(&a);
    EXPECT_EQ(world->StepListeners().size(), 1u);
}

// Removal copies the last entry into the freed slot instead of shifting the rest. Removing b from
// [a, b, c, d] gives [a, d, c].
TEST_F(PhysicsTest, RemovingFromTheMiddleMovesTheLastIntoItsPlace)
{
    std::vector<S_Call> log;
    C_RecordingListener a("a", log), b("b", log), c("c", log), d("d", log);
    for (auto* l : {&a, &b, &c, &d})
        world->AddStepListener(l);
    world->RemoveStepListener(&b);
    const std::vector<I_StepListener*> expected = {&a, &d, &c};
    EXPECT_EQ(world->StepListeners(), expected);
    world->RemoveStepListener(&b); // absent: nothing
    EXPECT_EQ(world->StepListeners().size(), 3u);
}

// The walk runs from the last index down. c is at the end, so removing it moves no other entry. It
// gets no second sub-step and no done call.
TEST_F(PhysicsTest, ListenerRemovingItselfDuringTheWalkIsSafe)
{
    std::vector<S_Call> log;
    C_RecordingListener a("a", log), b("b", log), c("c", log);
    world->AddStepListener(&a);
    world->AddStepListener(&b);
    world->AddStepListener(&c);
    c.removeSelfOnSubStep = true; // c is walked first and leaves: b and a still run
    world->Step(0.04f);           // two sub-steps
    std::vector<std::string> order;
    for (const S_Call& call : log)
        order.push_back(call.who + call.what);
    const std::vector<std::string> expected = {"csub", "bsub", "asub", "bsub", "asub", "bdone", "adone"};
    EXPECT_EQ(order, expected);
}

// With [a, b, c], the walk calls c, then b. b's removal copies c into index 1, which is behind the
// walk, so a at index 0 still runs and c is not called twice. The done walk then sees [a, c] and
// calls c first.
TEST_F(PhysicsTest, ListenerRemovingItselfInTheMiddleDoesNotSkipTheRest)
{
    std::vector<S_Call> log;
    C_RecordingListener a("a", log), b("b", log), c("c", log);
    world->AddStepListener(&a);
    world->AddStepListener(&b);
    world->AddStepListener(&c);
    b.removeSelfOnSubStep = true; // c moves into b's slot, which the walk has passed
    world->Step(0.02f);
    std::vector<std::string> order;
    for (const S_Call& call : log)
        order.push_back(call.who + call.what);
    const std::vector<std::string> expected = {"csub", "bsub", "asub", "cdone", "adone"};
    EXPECT_EQ(order, expected);
}

// late is appended during the sub-step walk and is not reached in that walk. The done walk starts
// from the end, so late, now last, is called before a.
TEST_F(PhysicsTest, ListenerAddedDuringTheWalkIsCalledFromTheNextWalk)
{
    std::vector<S_Call> log;
    C_RecordingListener a("a", log), late("late", log);
    world->AddStepListener(&a);
    a.addOnSubStep = &late;
    world->Step(0.02f);
    std::vector<std::string> order;
    for (const S_Call& call : log)
        order.push_back(call.who + call.what);
    const std::vector<std::string> expected = {"asub", "latedone", "adone"};
    EXPECT_EQ(order, expected);
}

// The box starts at height 10. A fall of about g/2 = 4.9 in one second leaves it near 5.1, hence
// the bound of 6 on m[11].
TEST_F(PhysicsTest, GravityPullsAFreeBodyDown)
{
    C_RigidBody* box = MakeBox(tvtest::At(0, 0, 10), 10.0f, 1, 1, 1);
    StepFor(1.0f);
    // v = g t with damping 0.2/s: a little under 9.81.
    EXPECT_LT(box->LinearVelocity().z, -8.5f);
    EXPECT_GT(box->LinearVelocity().z, -9.81f);
    EXPECT_LT(box->Transform().m[11], 6.0f);
    // The acceleration is measured over the solver step, before damping.
    EXPECT_NEAR(box->LinearAcceleration().z, -9.81f, 0.01f);
}

// Negative, NaN and infinite frames give no callbacks at all, not even a done call. A 1000 s frame
// is cut to 1000 sub-steps of 0.02, so the log holds 1000 sub entries plus one done entry. That
// done entry reports the cut frame of 20 s.
TEST_F(PhysicsTest, BadFrameTimesAreRefusedOrCut)
{
    std::vector<S_Call> log;
    C_RecordingListener a("a", log);
    world->AddStepListener(&a);
    world->Step(-0.02f);
    world->Step(std::nanf(""));
    world->Step(INFINITY);
    EXPECT_TRUE(log.empty());
    world->Step(1000.0f); // a stalled program: at most 1000 sub-steps
    ASSERT_EQ(log.size(), 1001u);
    EXPECT_NEAR(log[0].dt, 0.02f, 1e-6f);
    EXPECT_NEAR(log.back().dt, 20.0f, 1e-3f);
}

// This test has no fixture, so Create succeeds here. A zero step length is replaced by 0.02. The
// Step call runs a frame with the fallback length, and Destroy must clear g_World.
TEST(WorldSettings, BadStepLengthFallsBackToTheSceneDefault)
{
    S_WorldSettings settings;
    settings.stepLength = 0.0f;
    ASSERT_TRUE(C_World::Create(settings));
    EXPECT_FLOAT_EQ(g_World->StepLength(), 0.02f);
    g_World->Step(0.05f);
    C_World::Destroy();
    EXPECT_EQ(g_World, nullptr);
}
