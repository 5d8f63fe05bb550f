// The physics layer against plain ODE: N boxes dropped on a two-triangle
// ground, stepped for 2 simulated seconds in 0.02 s frames. Both sides use
// the iterative solver with 16 iterations, the same contact surface and the
// same sleep settings; ours adds the step listener, contact events, damping
// and the bookkeeping of the layer.
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <vector>

namespace {

constexpr float kFrame = 0.02f;
constexpr int kFrames = 100; // 2 simulated seconds
constexpr float kHalfGround = 50.0f;

// Four corners at z = 0 with four floats apiece, which is the 16-byte vertex stride handed to ODE
// below.
const float kGroundVertices[16] = {-kHalfGround, -kHalfGround, 0, 0, kHalfGround, -kHalfGround, 0, 0,
                                   kHalfGround,  kHalfGround,  0, 0, -kHalfGround, kHalfGround,  0, 0};
// Triangles 0-1-2 and 0-2-3 cover the 100 m square.
const uint32_t kGroundIndices[6] = {0, 1, 2, 0, 2, 3};

// Box i of n: a grid 1.5 m apart, heights staggered between 1 and 3 m.
void BoxPosition(int i, float& x, float& y, float& z)
{
    // Ten boxes per row: box 23 lands at x = 3 * 1.5 - 7 = -2.5, y = 2 * 1.5 - 7 = -4 and z = 1 +
    // 23 % 3 = 3.
    x = float(i % 10) * 1.5f - 7.0f;
    y = float(i / 10) * 1.5f - 7.0f;
    z = 1.0f + float(i % 3);
}

// --- ours -------------------------------------------------------------------------

struct S_Counter : sys::physics::I_StepListener, sys::physics::C_ContactEvent {
    // Counts sub-steps and sums contact impulses, so the stepped work has a result the compiler
    // must keep.
    void OnSubStep(float) override { ++subSteps; }
    void OnStepDone(float) override {}
    void OnContact(const sys::physics::S_ContactEventData& e) override { impulse += e.impulse; }
    int subSteps = 0;
    float impulse = 0.0f;
};

void BM_LayerBoxes(benchmark::State& state)
{
    using namespace sys::physics;
    const int n = int(state.range(0));
    for (auto _ : state) {
        // Building and tearing down the world are paused out of the timing; only the 100 frames of
        // stepping are timed.
        state.PauseTiming();
        C_World::Create(S_WorldSettings());
        auto* ground = new S_WorldStaticTriMesh();
        ground->Build(kGroundVertices, 4, kGroundIndices, 6, nullptr, nullptr, 0);
        g_World->AddStaticMesh(ground);
        // The counter lives for this iteration only; the world that points at it is destroyed
        // before it goes out of scope.
        S_Counter counter;
        g_World->AddStepListener(&counter);
        for (int i = 0; i < n; ++i) {
            S_Matrix34 at;
            // m[3], m[7] and m[11] are the translation column of the 3x4 matrix, so the position
            // is written in place.
            BoxPosition(i, at.m[3], at.m[7], at.m[11]);
            C_RigidBody* body = g_World->Bodies().CreateBody(at, 100.0f, true);
            const float sides[3] = {1, 1, 1};
            body->AddElement(g_World->Elements().CreateElement(kElementBox, S_Matrix34(), sides, nullptr, nullptr, 0));
            body->UpdateMass(true);
            body->m_contactListener = &counter;
        }
        state.ResumeTiming();

        for (int frame = 0; frame < kFrames; ++frame)
            g_World->Step(kFrame);
        benchmark::DoNotOptimize(counter.impulse);

        state.PauseTiming();
        C_World::Destroy();
        state.ResumeTiming();
    }
}

// --- plain ODE ----------------------------------------------------------------------

struct S_Plain {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    dContact buffer[100];
};

void PlainNearCallback(void* data, dGeomID o1, dGeomID o2)
{
    S_Plain* plain = static_cast<S_Plain*>(data);
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    // A pair with no body on either side gets no contacts.
    if (!b1 && !b2)
        return;
    // Contact geoms are written at the stride of a whole dContact, straight into the geom field of
    // each buffer entry.
    int count = dCollide(o1, o2, 100, &plain->buffer[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i) {
        dContact& c = plain->buffer[i];
        c.surface = dSurfaceParameters();
        c.surface.mode = dContactBounce | dContactApprox1_1 | dContactApprox1_2;
        // Friction is 0.85 * 0.85 = 0.7225, with bounce 0.4 and approximate friction in both
        // directions.
        c.surface.mu = 0.85 * 0.85;
        c.surface.bounce = 0.4;
        dJointID j = dJointCreateContact(plain->world, plain->contacts, &c);
        dJointAttach(j, b1, b2);
    }
}

void BM_PlainOdeBoxes(benchmark::State& state)
{
    // ODE is initialised through the layer before any raw world is made.
    sys::physics::InitPhysicsLibrary();
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        S_Plain plain;
        plain.world = dWorldCreate();
        dWorldSetGravity(plain.world, 0, 0, -9.81);
        dWorldSetQuickStepNumIterations(plain.world, 16);
        plain.space = dSimpleSpaceCreate(nullptr);
        plain.contacts = dJointGroupCreate(0);
        dTriMeshDataID data = dGeomTriMeshDataCreate();
        // Four vertices at a 16-byte stride, and six indices at 12 bytes per triangle.
        dGeomTriMeshDataBuildSingle(data, kGroundVertices, 16, 4, kGroundIndices, 6, 12);
        dCreateTriMesh(plain.space, data, nullptr, nullptr, nullptr);
        for (int i = 0; i < n; ++i) {
            float x, y, z;
            BoxPosition(i, x, y, z);
            dBodyID body = dBodyCreate(plain.world);
            dMass m;
            dMassSetBoxTotal(&m, 100.0, 1, 1, 1);
            dBodySetMass(body, &m);
            dBodySetPosition(body, x, y, z);
            // A body whose motion stays under 0.1 linear and 0.1 angular for 0.5 s is disabled;
            // zero steps leaves time as the only condition.
            dBodySetAutoDisableFlag(body, 1);
            dBodySetAutoDisableLinearThreshold(body, 0.1);
            dBodySetAutoDisableAngularThreshold(body, 0.1);
            dBodySetAutoDisableTime(body, 0.5);
            dBodySetAutoDisableSteps(body, 0);
            dGeomID box = dCreateBox(plain.space, 1, 1, 1);
            dGeomSetBody(box, body);
        }
        state.ResumeTiming();

        for (int frame = 0; frame < kFrames; ++frame) {
            // Collide, step, then empty the contact group, so each step's contact joints act on
            // that step only.
            dSpaceCollide(plain.space, &plain, &PlainNearCallback);
            dWorldQuickStep(plain.world, kFrame);
            dJointGroupEmpty(plain.contacts);
        }

        state.PauseTiming();
        dJointGroupDestroy(plain.contacts);
        dSpaceDestroy(plain.space); // destroys the geoms it holds
        // The mesh data is destroyed after the space, once no trimesh geom refers to it.
        dGeomTriMeshDataDestroy(data);
        dWorldDestroy(plain.world);
        state.ResumeTiming();
    }
}

} // namespace

// Both sides run 1, 10 and 100 boxes, and the results are reported in microseconds.
BENCHMARK(BM_LayerBoxes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOdeBoxes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
