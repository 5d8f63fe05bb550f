#pragma once
// A physics world for one test, with helpers to build bodies and a flat
// ground of two triangles.
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvtest {

inline S_Vector3 V(float x, float y, float z)
{
    S_Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

inline S_Matrix34 At(float x, float y, float z)
{
    S_Matrix34 m;
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys::physics::S_WorldSettings settings; // gravity -9.81 on Z, 0.02 s, 16 iterations, stepper 1
        ASSERT_TRUE(sys::physics::C_World::Create(settings));
        world = sys::physics::g_World;
    }
    void TearDown() override { sys::physics::C_World::Destroy(); }

    sys::physics::C_RigidBodyManager& Bodies() { return world->Bodies(); }
    sys::physics::C_ElementManager& Elements() { return world->Elements(); }

    // A body with one box element of the given side lengths at its origin.
    sys::physics::C_RigidBody* MakeBox(const S_Matrix34& at, float mass, float sx, float sy, float sz,
                                       sys::physics::S_SurfaceMaterial* material = nullptr, uint32_t category = 0)
    {
        sys::physics::C_RigidBody* body = Bodies().CreateBody(at, mass, true);
        const float sides[3] = {sx, sy, sz};
        sys::physics::C_RBElement* box =
            Elements().CreateElement(sys::physics::kElementBox, S_Matrix34(), sides, nullptr, material, category);
        EXPECT_TRUE(body->AddElement(box));
        body->UpdateMass(true);
        return body;
    }

    // A square of 2 x half on a side at height z, facing up, in two
    // triangles: triangle 0 (where x > y) has material byte 1 and tag 100,
    // triangle 1 (where y > x) byte 2 and tag 200; the mesh tag is 77.
    sys::physics::S_WorldStaticTriMesh* MakeGround(float half = 10.0f, float z = 0.0f)
    {
        const float vertices[16] = {-half, -half, z, 0, half, -half, z, 0, half, half, z, 0, -half, half, z, 0};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        const uint8_t materials[2] = {1, 2};
        const int32_t tags[2] = {100, 200};
        auto* mesh = new sys::physics::S_WorldStaticTriMesh();
        EXPECT_TRUE(mesh->Build(vertices, 4, indices, 6, materials, tags, 77));
        world->AddStaticMesh(mesh);
        return mesh;
    }

    void StepFor(float seconds, float frame = 0.02f)
    {
        for (float t = 0.0f; t < seconds - 1e-6f; t += frame)
            world->Step(frame);
    }

    sys::physics::C_World* world = nullptr;
};

} // namespace tvtest
