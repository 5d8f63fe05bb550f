// Bodies, elements, masses, states and materials.
#include "PhysicsFixture.h"

#include <cfloat>

using namespace sys::physics;
using tvtest::At;
using tvtest::PhysicsTest;
using tvtest::V;

// Mass 0 makes a body static and permanently static. It gets no ODE body, its geom goes in the
// main space, MakeDynamic cannot free it, and it never joins the active list. Velocity reads stay
// 0 and the body stays disabled.
TEST_F(PhysicsTest, MasslessBodyIsStaticForEver)
{
    C_RigidBody* body = MakeBox(At(0, 0, 1), 0.0f, 1, 1, 1);
    EXPECT_EQ(body->State(), uint32_t(kBodyStatic | kBodyPermanentStatic));
    EXPECT_EQ(body->OdeBody(), nullptr);
    EXPECT_EQ(body->Space(), world->MainSpace());
    body->MakeDynamic(kBodyStatic);
    EXPECT_TRUE(body->IsStatic());
    EXPECT_EQ(body->OdeBody(), nullptr);
    const auto& active = Bodies().ActiveBodies();
    EXPECT_EQ(std::count(active.begin(), active.end(), body), 0);
    // Calls that need an ODE body do nothing.
    body->SetLinearVelocity(V(1, 2, 3));
    EXPECT_FLOAT_EQ(body->LinearVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(body->GetPointVelocity(V(0, 0, 0)).x, 0.0f);
    body->AddForceAtPos(V(1, 0, 0), V(0, 0, 0));
    body->SetEnabled(true);
    EXPECT_FALSE(body->IsEnabled());
}

// Walks a 5 kg box through both static states. kBodyStatic drops the ODE body and unbinds the
// geom, but keeps the body in the active list. kBodyOutOfSim also leaves that list and disables
// the geom and the body's space. MakeDynamic with the same mask restores each.
TEST_F(PhysicsTest, BodyStatesMoveAsTheMasksSay)
{
    C_RigidBody* body = MakeBox(At(0, 0, 1), 5.0f, 1, 1, 1);
    const auto& active = Bodies().ActiveBodies();
    EXPECT_EQ(body->State(), 0u);
    EXPECT_NE(body->OdeBody(), nullptr);
    // A dynamic body has a space of its own rather than the main one.
    EXPECT_NE(body->Space(), world->MainSpace());
    EXPECT_EQ(std::count(active.begin(), active.end(), body), 1);

    body->MakeStatic(kBodyStatic); // stays stepped, loses its ODE body
    EXPECT_EQ(body->State(), uint32_t(kBodyStatic));
    EXPECT_EQ(body->OdeBody(), nullptr);
    EXPECT_EQ(std::count(active.begin(), active.end(), body), 1);
    EXPECT_EQ(dGeomGetBody(body->Elements()[0]->Geom()), nullptr);

    body->MakeDynamic(kBodyStatic);
    EXPECT_EQ(body->State(), 0u);
    ASSERT_NE(body->OdeBody(), nullptr);
    EXPECT_EQ(dGeomGetBody(body->Elements()[0]->Geom()), body->OdeBody());

    body->MakeStatic(kBodyOutOfSim);
    EXPECT_EQ(body->State(), uint32_t(kBodyOutOfSim));
    EXPECT_EQ(body->OdeBody(), nullptr);
    EXPECT_EQ(std::count(active.begin(), active.end(), body), 0);
    EXPECT_FALSE(dGeomIsEnabled(body->Elements()[0]->Geom()));
    // In ODE a space is also a geom, so it can be enabled and disabled like one.
    EXPECT_FALSE(dGeomIsEnabled(reinterpret_cast<dGeomID>(body->Space())));
    // Repeating the same MakeStatic leaves the active list as it was.
    body->MakeStatic(kBodyOutOfSim); // again: nothing
    EXPECT_EQ(std::count(active.begin(), active.end(), body), 0);

    body->MakeDynamic(kBodyOutOfSim);
    EXPECT_EQ(body->State(), 0u);
    EXPECT_NE(body->OdeBody(), nullptr);
    EXPECT_EQ(std::count(active.begin(), active.end(), body), 1);
    EXPECT_TRUE(dGeomIsEnabled(body->Elements()[0]->Geom()));
    EXPECT_TRUE(dGeomIsEnabled(reinterpret_cast<dGeomID>(body->Space())));
    world->Step(0.02f);
}

// The inertia is a row-major 3x4 tensor with the diagonal at 0, 5 and 10. For a 2×1×0.5 box of
// 1600 kg, I[0] = 1600×(1² + 0.5²)/12 ≈ 166.7. The off-diagonals stay 0, and the ODE body gets the
// same mass and I[0].
TEST_F(PhysicsTest, InertiaOfABoxFromItsElements)
{
    C_RigidBody* body = MakeBox(At(0, 0, 10), 1600.0f, 2.0f, 1.0f, 0.5f);
    const float* I = body->Inertia();
    EXPECT_FLOAT_EQ(I[0], 1600.0f * (1.0f + 0.25f) / 12.0f);
    EXPECT_FLOAT_EQ(I[5], 1600.0f * (4.0f + 0.25f) / 12.0f);
    EXPECT_FLOAT_EQ(I[10], 1600.0f * (4.0f + 1.0f) / 12.0f);
    for (int i : {1, 2, 4, 6, 8, 9})
        EXPECT_EQ(I[i], 0.0f);
    dMass m;
    dBodyGetMass(body->OdeBody(), &m);
    EXPECT_NEAR(m.mass, 1600.0, 1e-3);
    EXPECT_NEAR(m.I[0], 1600.0 * 1.25 / 12.0, 1e-2);
}

// Mass from several elements is treated as one solid box of the total mass spanning their bounds.
// Here the sides are 5×1×2, so I[0] = 12×(1² + 2²)/12 = 5 and I[5] = 12×(5² + 2²)/12 = 29.
TEST_F(PhysicsTest, InertiaCoversEveryShapeAndIgnoresMeshes)
{
    C_RigidBody* body = Bodies().CreateBody(At(0, 0, 10), 12.0f, true);
    const float sphere[1] = {0.5f};
    const float capsule[2] = {0.5f, 1.0f};
    // A sphere at x = 2 and a capsule (along z) at x = -2: the box spans
    // x -2.5..2.5, y -0.5..0.5, z -1..1.
    body->AddElement(Elements().CreateElement(kElementSphere, At(2, 0, 0), sphere, nullptr, nullptr, 0));
    body->AddElement(Elements().CreateElement(kElementCapsule, At(-2, 0, 0), capsule, nullptr, nullptr, 0));
    body->ComputeMassFromElements();
    const float* I = body->Inertia();
    EXPECT_FLOAT_EQ(I[0], 12.0f * (1.0f + 4.0f) / 12.0f);
    EXPECT_FLOAT_EQ(I[5], 12.0f * (25.0f + 4.0f) / 12.0f);
    EXPECT_FLOAT_EQ(I[10], 12.0f * (25.0f + 1.0f) / 12.0f);

    C_RigidBody* empty = Bodies().CreateBody(At(0, 0, 20), 12.0f, true);
    empty->ComputeMassFromElements(); // no elements: the tensor stays
    // FLT_MAX is what a body created without elements holds in its tensor.
    EXPECT_EQ(empty->Inertia()[0], FLT_MAX);
}

// LastSubStep starts at 1 and then holds the last non-zero step. AddScaledForceAtPos divides by
// it, so a unit impulse over 0.02 s becomes a 50 N force.
TEST_F(PhysicsTest, ImpulseIsSpreadOverTheLastSubStep)
{
    C_RigidBody* body = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    EXPECT_FLOAT_EQ(body->LastSubStep(), 1.0f);
    world->Step(0.02f);
    EXPECT_FLOAT_EQ(body->LastSubStep(), 0.02f);
    world->Step(0.0f); // an empty frame keeps the last real sub-step
    EXPECT_FLOAT_EQ(body->LastSubStep(), 0.02f);
    body->AddScaledForceAtPos(V(1, 0, 0), V(0, 0, 10));
    const dReal* f = dBodyGetForce(body->OdeBody());
    EXPECT_NEAR(f[0], 50.0, 1e-4);
}

// The default auto-disable threshold is 0.1, and a negative value is ignored. 0.3 goes to both ODE
// thresholds, with an ODE disable time of 0.5 s and damping of 0.2 for both linear and angular
// motion.
TEST_F(PhysicsTest, AutoDisableThresholdDefaults)
{
    C_RigidBody* body = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    EXPECT_FLOAT_EQ(body->AutoDisableThreshold(), 0.1f);
    body->SetAutoDisableThreshold(-5.0f);
    EXPECT_FLOAT_EQ(body->AutoDisableThreshold(), 0.1f);
    body->SetAutoDisableThreshold(0.3f);
    EXPECT_FLOAT_EQ(body->AutoDisableThreshold(), 0.3f);
    EXPECT_NEAR(dBodyGetAutoDisableLinearThreshold(body->OdeBody()), 0.3, 1e-6);
    EXPECT_NEAR(dBodyGetAutoDisableAngularThreshold(body->OdeBody()), 0.3, 1e-6);
    EXPECT_NEAR(dBodyGetAutoDisableTime(body->OdeBody()), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(body->m_linearDamping, 0.2f);
    EXPECT_FLOAT_EQ(body->m_angularDamping, 0.2f);
}

// Linear damping of 0.2 over one 0.02 s step scales 10 m/s by 1 - 0.2×0.02 = 0.996, giving 9.96.
TEST_F(PhysicsTest, DampingTakesAFifthOfTheSpeedPerSecond)
{
    world->Step(0.02f);
    // No gravity for this test.
    dWorldSetGravity(world->OdeWorld(), 0, 0, 0);
    C_RigidBody* body = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    body->SetLinearVelocity(V(10, 0, 0));
    world->Step(0.02f);
    EXPECT_NEAR(body->LinearVelocity().x, 10.0f * (1.0f - 0.2f * 0.02f), 1e-4f);
}

// A category and the collide mask expected for it.
struct S_MaskCase {
    uint32_t category;
    uint32_t mask;
};

class CollideMaskTable : public PhysicsTest, public ::testing::WithParamInterface<S_MaskCase> {};

// Entry b is set to 0x1000 + b, so the result names the bit used. Category 0x41 has bits 0 and 6,
// and 0x1006 shows that the highest bit, 6, decides. Category 0 gives all bits.
TEST_P(CollideMaskTable, HighestSetBitPicksTheEntry)
{
    for (int bit = 0; bit < 32; ++bit)
        Elements().SetCollideMask(bit, 0x1000u + uint32_t(bit));
    EXPECT_EQ(Elements().GetCollideMask(GetParam().category), GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(Categories, CollideMaskTable,
                         ::testing::Values(S_MaskCase{0, 0xFFFFFFFFu}, S_MaskCase{1, 0x1000u},
                                           S_MaskCase{0x40, 0x1006u}, S_MaskCase{0x41, 0x1006u},
                                           S_MaskCase{0x80000000u, 0x101Fu}, S_MaskCase{0xFFFFFFFFu, 0x101Fu}));

// Before any SetCollideMask, each one-bit category maps to all bits. The loop ends when the shift
// pushes the bit out to 0.
TEST_F(PhysicsTest, CollideMasksStartAtAllBits)
{
    for (uint32_t category = 1; category != 0; category <<= 1)
        EXPECT_EQ(Elements().GetCollideMask(category), 0xFFFFFFFFu);
}

// Category 0x40 is bit 6, so the geom gets category 0x40 and collide bits 0x103 from entry 6.
// Category 0 sets both to all ones.
TEST_F(PhysicsTest, ElementCategorySetsTheGeomBits)
{
    Elements().SetCollideMask(6, 0x103);
    const float sides[3] = {1, 1, 1};
    C_RBElement* e = Elements().CreateElement(kElementBox, S_Matrix34(), sides, nullptr, nullptr, 0x40);
    EXPECT_EQ(dGeomGetCategoryBits(e->Geom()), 0x40ul);
    EXPECT_EQ(dGeomGetCollideBits(e->Geom()), 0x103ul);
    e->SetCategory(0);
    EXPECT_EQ(dGeomGetCategoryBits(e->Geom()), ~0ul);
    EXPECT_EQ(dGeomGetCollideBits(e->Geom()), ~0ul);
    Elements().DestroyElement(e);
}

// Each of the four shapes makes a geom of the matching ODE class. It starts with no body,
// disabled, with the default material, its local matrix, and geom data pointing back to it. Types
// 6 and 0, a null shape and a negative side all fail without leaving a live element.
TEST_F(PhysicsTest, ElementTable)
{
    const float shape[3] = {1, 2, 3};
    struct {
        int type;
        int geomClass;
    } rows[] = {{kElementBox, dBoxClass},
                {kElementSphere, dSphereClass},
                {kElementCapsule, dCapsuleClass},
                {kElementCylinder, dCylinderClass}};
    int live = Elements().LiveElements();
    for (auto row : rows) {
        C_RBElement* e = Elements().CreateElement(row.type, At(1, 2, 3), shape, nullptr, nullptr, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetType(), row.type);
        EXPECT_EQ(dGeomGetClass(e->Geom()), row.geomClass);
        EXPECT_EQ(e->Body(), nullptr);
        EXPECT_FALSE(dGeomIsEnabled(e->Geom())); // off until attached
        EXPECT_EQ(e->GetMaterial(-1), Elements().DefaultMaterial());
        EXPECT_FLOAT_EQ(e->LocalMatrix().m[7], 2.0f);
        const S_GeomData* data = static_cast<const S_GeomData*>(dGeomGetData(e->Geom()));
        EXPECT_EQ(data->kind, kGeomElement);
        EXPECT_EQ(data->element, e);
        EXPECT_EQ(Elements().LiveElements(), live + 1);
        Elements().DestroyElement(e);
        EXPECT_EQ(Elements().LiveElements(), live);
    }
    EXPECT_EQ(Elements().CreateElement(6, S_Matrix34(), shape, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Elements().CreateElement(0, S_Matrix34(), shape, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Elements().CreateElement(kElementBox, S_Matrix34(), nullptr, nullptr, nullptr, 0), nullptr);
    const float negative[3] = {1, -1, 1};
    EXPECT_EQ(Elements().CreateElement(kElementBox, S_Matrix34(), negative, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Elements().LiveElements(), live);
}

// An element belongs to one body: adding it again, to its owner or to another body, fails, as does
// null. Removing it detaches the geom from space and body and disables it, and a second removal
// fails. Another body can then take it.
TEST_F(PhysicsTest, AddingAndRemovingElements)
{
    C_RigidBody* a = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(5, 0, 10), 10.0f, 1, 1, 1);
    C_RBElement* e = a->Elements()[0];
    EXPECT_FALSE(a->AddElement(e));
    EXPECT_FALSE(b->AddElement(e));
    EXPECT_FALSE(a->AddElement(nullptr));
    EXPECT_EQ(a->Elements().size(), 1u);
    EXPECT_EQ(b->Elements().size(), 1u);
    EXPECT_EQ(dGeomGetSpace(e->Geom()), a->Space());
    EXPECT_EQ(dGeomGetBody(e->Geom()), a->OdeBody());

    EXPECT_TRUE(a->RemoveElement(e));
    EXPECT_FALSE(a->RemoveElement(e));
    EXPECT_EQ(e->Body(), nullptr);
    EXPECT_EQ(dGeomGetSpace(e->Geom()), nullptr);
    EXPECT_EQ(dGeomGetBody(e->Geom()), nullptr);
    EXPECT_FALSE(dGeomIsEnabled(e->Geom()));

    EXPECT_TRUE(b->AddElement(e));
    EXPECT_EQ(dGeomGetSpace(e->Geom()), b->Space());
    EXPECT_EQ(dGeomGetBody(e->Geom()), b->OdeBody());
    EXPECT_TRUE(dGeomIsEnabled(e->Geom()));
}

// The ODE body sits at the centre of mass, z 3 + 0.5 = 3.5, while the geom stays at the element, z
// 3 + 1 = 4. Once static, the position (10,0,0) moves the geom to x 10, z 1 on the next step.
TEST_F(PhysicsTest, ElementPlacementFollowsTheBody)
{
    C_RigidBody* body = Bodies().CreateBody(At(1, 2, 3), 10.0f, true);
    const float sides[3] = {1, 1, 1};
    C_RBElement* e = Elements().CreateElement(kElementBox, At(0, 0, 1), sides, nullptr, nullptr, 0);
    body->AddElement(e);
    body->SetCenterOfMass(V(0, 0, 0.5f));
    // The ODE body sits at the centre of mass; the geom where the element is.
    const dReal* bp = dBodyGetPosition(body->OdeBody());
    EXPECT_NEAR(bp[2], 3.5, 1e-6);
    const dReal* gp = dGeomGetPosition(e->Geom());
    EXPECT_NEAR(gp[0], 1.0, 1e-6);
    EXPECT_NEAR(gp[2], 4.0, 1e-6);
    // Static: the geom is placed from the stored transform every pre-step.
    body->MakeStatic(kBodyStatic);
    body->SetPosition(V(10, 0, 0));
    world->Step(0.02f);
    gp = dGeomGetPosition(e->Geom());
    EXPECT_NEAR(gp[0], 10.0, 1e-6);
    EXPECT_NEAR(gp[2], 1.0, 1e-6);
}

// A new material takes index 1 after the default at 0, and unknown indices give the default.
// Destroying the default, or a material made elsewhere, leaves the count at 2.
TEST_F(PhysicsTest, MaterialsAreAddedAndTheDefaultStays)
{
    S_SurfaceMaterial* m = Elements().CreateMaterial(1.0f, 0.5f, 0.1f, 1, 0);
    EXPECT_EQ(Elements().MaterialCount(), 2u);
    EXPECT_EQ(Elements().Material(1), m);
    EXPECT_EQ(Elements().Material(99), Elements().DefaultMaterial());
    Elements().DestroyMaterial(Elements().DefaultMaterial());
    EXPECT_EQ(Elements().MaterialCount(), 2u);
    S_SurfaceMaterial stranger;
    Elements().DestroyMaterial(&stranger); // not ours: nothing
    EXPECT_EQ(Elements().MaterialCount(), 2u);
    Elements().DestroyMaterial(m);
    EXPECT_EQ(Elements().MaterialCount(), 1u);
}

// DestroyBody deletes its one element and removes the body from both lists. The world still steps
// afterwards.
TEST_F(PhysicsTest, DestroyingABodyDeletesItsElements)
{
    C_RigidBody* body = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    int live = Elements().LiveElements();
    size_t bodies = Bodies().AllBodies().size();
    Bodies().DestroyBody(body);
    EXPECT_EQ(Elements().LiveElements(), live - 1);
    EXPECT_EQ(Bodies().AllBodies().size(), bodies - 1);
    EXPECT_TRUE(Bodies().ActiveBodies().empty());
    world->Step(0.02f);
}

TEST_F(PhysicsTest, BodiesLeftAtTeardownAreReleased)
{
    MakeGround();
    MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    MakeBox(At(0, 0, 12), 0.0f, 1, 1, 1);
    // About five 0.02 s steps let the dynamic box fall before teardown.
    StepFor(0.1f);
    // TearDown deletes the world with both bodies in it; the leak and
    // address checkers of the sanitizer build watch this.
}
