// Persistent casts: free rays, per-body groups and their results.
#include "PhysicsFixture.h"
#include "physics/Cast.h"

using namespace sys::physics;
using tvtest::At;
using tvtest::PhysicsTest;
using tvtest::V;

namespace {

// Each test starts with the ground, materials 1 and 2, a low box of mass 10 at z 1 and a massless
// high box at z 4. Their user words 111 and 222 come back as a result's owner.
class CastTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        ground = MakeGround();
        Elements().CreateMaterial(0.5f, 0.5f, 0.1f, 1, 0);    // material 1
        Elements().CreateMaterial(0.7f, 0.6f, 0.1f, 2, 4242); // material 2
        low = MakeBox(At(0, 0, 1), 10.0f, 1, 1, 1);
        high = MakeBox(At(0, 0, 4), 0.0f, 1, 1, 1);
        low->Elements()[0]->m_userWord = 111;
        high->Elements()[0]->m_userWord = 222;
    }

    C_Raycast* Down(float x, float y)
    {
        // Straight down from height 10 over 20 units, with category 0.
        return world->Casts().CreateRaycast(V(x, y, 10), V(0, 0, -1), 20.0f, 0);
    }

    S_WorldStaticTriMesh* ground = nullptr;
    C_RigidBody* low = nullptr;
    C_RigidBody* high = nullptr;
};

} // namespace

TEST(ContactResult, ResetValues)
{
    S_ContactResult r;
    r.hit = 1;
    r.triangle = 5;
    r.distance = 3.0f;
    r.materialId = 2;
    r.Reset();
    EXPECT_EQ(r.hit, 0u);
    // After a reset, the triangle is −1 and the material id and tag are 65535. Everything else is
    // zero.
    EXPECT_EQ(r.triangle, -1);
    EXPECT_EQ(r.distance, 0.0f);
    EXPECT_EQ(r.owner, 0u);
    EXPECT_EQ(r.element, nullptr);
    EXPECT_EQ(r.materialId, 65535u);
    EXPECT_EQ(r.materialTag, 65535u);
    EXPECT_EQ(r.point.x, 0.0f);
    EXPECT_EQ(r.normal.z, 0.0f);
}

TEST_F(CastTest, NewCastDefaults)
{
    C_Raycast* cast = world->Casts().CreateRaycast(V(1, 2, 3), V(0, 0, -1), 7.0f, 0);
    EXPECT_EQ(cast->m_length, 7.0f);
    EXPECT_EQ(cast->m_origin.y, 2.0f);
    // A free cast belongs to no space and still has a ray geom whose data points back to it.
    EXPECT_EQ(cast->Space(), nullptr);
    EXPECT_EQ(dGeomGetClass(cast->Geom()), dRayClass);
    const S_GeomData* data = static_cast<const S_GeomData*>(dGeomGetData(cast->Geom()));
    EXPECT_EQ(data->kind, kGeomCast);
    EXPECT_EQ(data->element, cast);
    EXPECT_EQ(world->Casts().AllCasts().size(), 1u);
}

TEST_F(CastTest, NearestOfTwoWithItsNormalFacingTheRay)
{
    C_Raycast* cast = Down(0, 0);
    cast->Cast();
    // Only the low byte of hit is checked.
    EXPECT_EQ(cast->m_result.hit & 0xFF, 1u);
    EXPECT_EQ(cast->m_result.element, high->Elements()[0]);
    // From z 10 to the high box's top at 4.5 is 5.5 units.
    EXPECT_NEAR(cast->m_result.distance, 5.5f, 1e-4f);
    EXPECT_NEAR(cast->m_result.point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(cast->m_result.normal.z, 1.0f, 1e-4f);
    EXPECT_EQ(cast->m_result.owner, 222u);
    EXPECT_EQ(cast->m_result.triangle, -1);
    // On a box, the result gives triangle −1 and material id and tag 0, unlike the 65535 that
    // Reset leaves.
    EXPECT_EQ(cast->m_result.materialId, 0u); // the default material
    EXPECT_EQ(cast->m_result.materialTag, 0u);

    // Upward from below the low box: the normal faces down, against the ray.
    cast->m_origin = V(0, 0, 0.2f);
    cast->m_direction = V(0, 0, 1);
    cast->m_length = 10.0f;
    cast->Cast();
    EXPECT_EQ(cast->m_result.element, low->Elements()[0]);
    EXPECT_NEAR(cast->m_result.point.z, 0.5f, 1e-4f);
    EXPECT_NEAR(cast->m_result.normal.z, -1.0f, 1e-4f);
}

TEST_F(CastTest, IgnoreListSkipsBodiesAndElements)
{
    C_Raycast* cast = Down(0, 0);
    // The ignore list takes whole bodies here and single elements below.
    cast->m_ignore.push_back(high);
    cast->Cast();
    EXPECT_EQ(cast->m_result.element, low->Elements()[0]);
    EXPECT_EQ(cast->m_result.owner, 111u);
    cast->m_ignore.push_back(low->Elements()[0]);
    // Down to the ground, off the diagonal, onto triangle 1 (y > x).
    cast->m_origin = V(-0.2f, 0.2f, 10);
    cast->Cast();
    EXPECT_EQ(cast->m_result.element, ground->element);
    EXPECT_NEAR(cast->m_result.point.z, 0.0f, 1e-4f);
    EXPECT_EQ(cast->m_result.triangle, 1);
    // Triangle 1's byte 2 selects the material created with tag 4242.
    EXPECT_EQ(cast->m_result.materialId, 2u);
    EXPECT_EQ(cast->m_result.materialTag, 4242u);
    EXPECT_NEAR(cast->m_result.normal.z, 1.0f, 1e-4f);
}

TEST_F(CastTest, MissKeepsTheEndPoint)
{
    C_Raycast* cast = world->Casts().CreateRaycast(V(50, 50, 10), V(0, 0, 1), 5.0f, 0);
    cast->m_result.owner = 99;
    cast->Cast();
    EXPECT_EQ(cast->m_result.hit, 0u);
    // On a miss, the distance is the full length and the point is origin plus direction × length:
    // 10 + 5 = 15.
    EXPECT_EQ(cast->m_result.distance, 5.0f);
    EXPECT_NEAR(cast->m_result.point.z, 15.0f, 1e-5f);
    EXPECT_EQ(cast->m_result.owner, 99u); // the rest keeps its old values
    // Too short to reach the high box.
    C_Raycast* shortCast = world->Casts().CreateRaycast(V(0, 0, 10), V(0, 0, -1), 5.0f, 0);
    shortCast->Cast();
    EXPECT_EQ(shortCast->m_result.hit, 0u);
}

TEST_F(CastTest, CategoryLimitsWhatARayMeets)
{
    // The index is the category's bit number: 0x40 is bit 6 and 0x8 is bit 3. Mask 0x103 lacks
    // 0x8, and 0x1B0B lacks 0x40, so the high box is passed over.
    Elements().SetCollideMask(6, 0x103);  // car rays: static geometry, crash bodies
    Elements().SetCollideMask(3, 0x1B0B); // cars
    high->SetCollisionBits(0x8);           // a car
    C_Raycast* cast = world->Casts().CreateRaycast(V(0, 0, 10), V(0, 0, -1), 20.0f, 0x40);
    cast->Cast();
    EXPECT_EQ(cast->m_result.element, low->Elements()[0]); // low keeps category 0: meets everything
}

TEST_F(CastTest, BodyGroupsCastTogether)
{
    C_RigidBody* car = MakeBox(At(20, 0, 10), 10.0f, 1, 1, 1);
    C_Raycast* a = world->Casts().CreateBodyRaycast(car, V(0, 0, -1), 20.0f, 0);
    C_Raycast* b = world->Casts().CreateBodyRaycast(car, V(0, 0, -1), 20.0f, 0);
    // Casts made for the same body share one group with its own space.
    ASSERT_EQ(world->Casts().Groups().size(), 1u);
    EXPECT_EQ(world->Casts().Groups()[0].casts.size(), 2u);
    EXPECT_EQ(a->Space(), world->Casts().Groups()[0].space);
    EXPECT_EQ(a->m_origin.z, 0.0f);
    a->m_origin = V(0, 0, 10);  // above the high box
    b->m_origin = V(-5, 5, 10); // above bare ground
    // Without this, each ray would start inside the car's own box and report it.
    a->m_ignore.push_back(car);
    b->m_ignore.push_back(car);
    // Only the car's group is cast. The hits show the origins are used as set, not moved to the
    // car's position at x 20: a finds the high box at x 0, and b finds triangle 1 at (−5, 5),
    // where y > x.
    world->Casts().CastAgainst(car);
    EXPECT_EQ(a->m_result.hit, 1u);
    EXPECT_EQ(a->m_result.element, high->Elements()[0]);
    EXPECT_EQ(b->m_result.hit, 1u);
    EXPECT_EQ(b->m_result.element, ground->element);
    EXPECT_EQ(b->m_result.triangle, 1);
    EXPECT_FALSE(a->Grouped());

    // Another body's casts are not fired.
    C_RigidBody* other = MakeBox(At(-20, 0, 10), 10.0f, 1, 1, 1);
    C_Raycast* c = world->Casts().CreateBodyRaycast(other, V(0, 0, -1), 20.0f, 0);
    c->m_origin = V(0, 0, 10);
    world->Casts().CastAgainst(car);
    EXPECT_EQ(c->m_result.hit, 0u);
    // A cast that was never fired still holds its starting result: no hit and distance 0.
    EXPECT_EQ(c->m_result.distance, 0.0f);
    EXPECT_EQ(world->Casts().Groups().size(), 2u);

    // The last cast of a group takes the group with it.
    world->Casts().DestroyCast(a);
    // b still uses the car's group, so the group stays.
    EXPECT_EQ(world->Casts().Groups().size(), 2u);
    world->Casts().DestroyCast(b);
    ASSERT_EQ(world->Casts().Groups().size(), 1u);
    EXPECT_EQ(world->Casts().Groups()[0].body, other);
    EXPECT_EQ(world->Casts().AllCasts().size(), 1u);
    // A null cast is accepted.
    world->Casts().DestroyCast(nullptr);
}
