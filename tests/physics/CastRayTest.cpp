// One-shot rays of the world and the static triangle meshes.
#include "PhysicsFixture.h"

using namespace sys::physics;
using tvtest::At;
using tvtest::PhysicsTest;
using tvtest::V;

TEST_F(PhysicsTest, StaticMeshSitsOnTheStaticBody)
{
    S_WorldStaticTriMesh* mesh = MakeGround();
    EXPECT_EQ(mesh->triangleCount, 2u);
    ASSERT_NE(mesh->element, nullptr);
    EXPECT_EQ(mesh->element->GetType(), kElementTriMesh);
    EXPECT_EQ(mesh->element->Body(), Bodies().StaticBody());
    EXPECT_EQ(dGeomGetSpace(mesh->geom), world->StaticSpace());
    const S_GeomData* data = static_cast<const S_GeomData*>(dGeomGetData(mesh->geom));
    EXPECT_EQ(data->kind, kGeomStaticMesh);
    EXPECT_EQ(data->owner, mesh);
    EXPECT_EQ(data->element, mesh->element);

    // Triangle 0 carries material byte 1, so it now resolves to the material just created.
    S_SurfaceMaterial* one = Elements().CreateMaterial(0.5f, 0.5f, 0.5f, 1, 0);
    EXPECT_EQ(mesh->element->GetMaterial(0), one);
    EXPECT_EQ(mesh->element->GetMaterial(1), Elements().DefaultMaterial()); // byte 2: past the table
    EXPECT_EQ(mesh->element->GetMaterial(2), Elements().DefaultMaterial()); // past the mesh: own material
    EXPECT_EQ(mesh->element->GetMaterial(-1), Elements().DefaultMaterial());
}

TEST_F(PhysicsTest, StaticMeshRefusesBadArrays)
{
    const float vertices[12] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    const uint32_t outside[3] = {0, 1, 3};
    S_WorldStaticTriMesh mesh;
    // Index 3 points past the three vertices passed, even though the array holds a fourth.
    EXPECT_FALSE(mesh.Build(vertices, 3, outside, 3, nullptr, nullptr, 0));
    const uint32_t good[3] = {0, 1, 2};
    // Two indices do not make a triangle.
    EXPECT_FALSE(mesh.Build(vertices, 3, good, 2, nullptr, nullptr, 0));
    EXPECT_FALSE(mesh.Build(nullptr, 3, good, 3, nullptr, nullptr, 0));
    // Failed builds leave no geom behind.
    EXPECT_EQ(mesh.geom, nullptr);
    EXPECT_TRUE(mesh.Build(vertices, 3, good, 3, nullptr, nullptr, 0));
    // Without material or tag arrays, each triangle gets material 0 and tag −1.
    EXPECT_EQ(mesh.MaterialOf(0), 0);
    EXPECT_EQ(mesh.TagOf(0), -1);
}

struct S_RayCase {
    float x, y;        // where the ray comes down
    uint16_t triangle; // the triangle it meets
    uint8_t material;
    int32_t tag;
};

// The physics fixture combined with a table of ray cases.
class CastRayTable : public PhysicsTest, public ::testing::WithParamInterface<S_RayCase> {};

TEST_P(CastRayTable, ReportsTheTriangleItHits)
{
    const S_RayCase& c = GetParam();
    MakeGround();
    S_RayHit hit;
    // A ray from height 5 along a direction of length 10 meets the ground plane at distance 5.
    // Only the normal's size is checked, not its sign.
    ASSERT_TRUE(world->CastRay(V(c.x, c.y, 5), V(0, 0, -10), hit, true, nullptr));
    EXPECT_NEAR(hit.point.x, c.x, 1e-4f);
    EXPECT_NEAR(hit.point.y, c.y, 1e-4f);
    EXPECT_NEAR(hit.point.z, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(hit.normal.z), 1.0f, 1e-4f);
    EXPECT_EQ(hit.triangle, c.triangle);
    EXPECT_EQ(hit.material, c.material);
    EXPECT_EQ(hit.tag, c.tag);
    EXPECT_EQ(hit.meshTag, 77);
}

// Points with x > y lie on triangle 0 (byte 1, tag 100) and points with y > x on triangle 1 (byte
// 2, tag 200). For example, (9, 1) falls on triangle 0 and (−9, −1) on triangle 1.
INSTANTIATE_TEST_SUITE_P(Ground, CastRayTable,
                         ::testing::Values(S_RayCase{3, -3, 0, 1, 100}, S_RayCase{-3, 3, 1, 2, 200},
                                           S_RayCase{9, 1, 0, 1, 100}, S_RayCase{-9, -1, 1, 2, 200}));

TEST_F(PhysicsTest, CastRayTakesTheNearestAndSkipsTheIgnoredBody)
{
    MakeGround();
    C_RigidBody* low = MakeBox(At(0, 0, 1), 10.0f, 1, 1, 1);
    // Each box is one unit high. The massless high box at z 3 has its top at 3.5, and the low box
    // at z 1 has its top at 1.5.
    C_RigidBody* high = MakeBox(At(0, 0, 3), 0.0f, 1, 1, 1);
    S_RayHit hit;
    ASSERT_TRUE(world->CastRay(V(0, 0, 10), V(0, 0, -20), hit, true, nullptr));
    EXPECT_NEAR(hit.point.z, 3.5f, 1e-4f); // the top of the high box
    // A hit on something other than the mesh reports triangle 65535, material 0, tag −1 and
    // meshTag 0.
    EXPECT_EQ(hit.triangle, 65535);
    EXPECT_EQ(hit.material, 0);
    EXPECT_EQ(hit.tag, -1);
    EXPECT_EQ(hit.meshTag, 0);

    ASSERT_TRUE(world->CastRay(V(0, 0, 10), V(0, 0, -20), hit, true, high));
    EXPECT_NEAR(hit.point.z, 1.5f, 1e-4f);
    // Starting at z 2, above the low box's top, and skipping the low box, the ray reaches the
    // ground.
    ASSERT_TRUE(world->CastRay(V(0, 0, 2), V(0, 0, -20), hit, true, low));
    EXPECT_NEAR(hit.point.z, 0.0f, 1e-4f);
    EXPECT_EQ(hit.meshTag, 77);
}

TEST_F(PhysicsTest, CastRayIsCutAtOneHundred)
{
    MakeGround();
    S_RayHit hit;
    EXPECT_TRUE(world->CastRay(V(1, -1, 99), V(0, 0, -500), hit, true, nullptr));
    EXPECT_NEAR(hit.distance, 99.0f, 1e-3f);
    // The ray is capped at 100: from 99 the ground is in reach, but from 101 it is not, even with
    // a direction of length 500.
    EXPECT_FALSE(world->CastRay(V(1, -1, 101), V(0, 0, -500), hit, true, nullptr));
    // The length is the direction's: a short direction stops short.
    EXPECT_FALSE(world->CastRay(V(1, -1, 5), V(0, 0, -4), hit, true, nullptr));
    EXPECT_TRUE(world->CastRay(V(1, -1, 5), V(0, 0, -6), hit, true, nullptr));
}

TEST_F(PhysicsTest, CastRayWithAZeroDirection)
{
    MakeGround(10.0f, 0.0f);
    S_RayHit hit;
    hit.tag = 5;
    // No length: nothing is hit, and the result says so.
    EXPECT_FALSE(world->CastRay(V(1, -1, -0.001f), V(0, 0, 0), hit, true, nullptr));
    // A miss resets the tag to −1, overwriting the 5 set above.
    EXPECT_EQ(hit.tag, -1);
    // A tiny direction casts one unit-direction along its first non-zero axis
    // over its own tiny length: from just below the ground, +z reaches it.
    EXPECT_TRUE(world->CastRay(V(1, -1, -0.00001f), V(0, 0, 0.00005f), hit, true, nullptr));
    // Downward from just above the ground, the ray may hit or miss, but a hit must not lie more
    // than 0.001 above the ground.
    EXPECT_FALSE(world->CastRay(V(1, -1, 0.00001f), V(0, 0, -0.00005f), hit, true, nullptr) &&
                 hit.point.z > 0.001f);
}

TEST_F(PhysicsTest, CastRayMissesWhenNothingIsThere)
{
    S_RayHit hit;
    EXPECT_FALSE(world->CastRay(V(0, 0, 10), V(0, 0, -20), hit, true, nullptr));
    const float nan = std::nanf("");
    // A NaN origin gives a miss, not a hit.
    EXPECT_FALSE(world->CastRay(V(nan, 0, 10), V(0, 0, -20), hit, true, nullptr));
}
