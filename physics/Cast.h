#pragma once
// Persistent rays that game code re-aims and fires against the world, one at
// a time or, for the rays grouped on one body, all together.
#include "core/Math.h"
#include "physics/World.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

class C_RBElement;
class C_RigidBody;

// The hit record of a cast.
struct S_ContactResult {
    void Reset();

    uint32_t hit = 0; // low byte 1 when something was hit
    S_Vector3 point;
    S_Vector3 normal;
    int32_t triangle = -1;   // the hit triangle of a static mesh
    float distance = 0.0f;   // from the origin to the nearest hit
    uintptr_t owner = 0;     // the hit element's user word
    C_RBElement* element = nullptr;
    uint32_t materialId = 65535;
    uint32_t materialTag = 65535;
};

class C_Shapecast {
public:
    virtual ~C_Shapecast();
    C_Shapecast(const C_Shapecast&) = delete;
    C_Shapecast& operator=(const C_Shapecast&) = delete;

    bool Grouped() const { return m_grouped != 0; }
    dGeomID Geom() const { return m_geom; }
    dSpaceID Space() const { return m_space; }
    // Category bits and the collide mask of the category (0: everything).
    void SetCategory(uint32_t category);

    // Elements and bodies this cast never hits.
    std::vector<const void*> m_ignore;
    // Set by the owner before each cast.
    float m_length = 1.0f;
    S_Vector3 m_origin;
    S_Vector3 m_direction;
    uint32_t m_category = 0;
    S_ContactResult m_result;
    uintptr_t m_word = 0;

protected:
    explicit C_Shapecast(dSpaceID space);

    uint8_t m_grouped = 0;
    S_GeomData m_geomData;
    dGeomID m_geom = nullptr;
    dSpaceID m_space = nullptr;

    friend class C_CastManager;
};

class C_Raycast : public C_Shapecast {
public:
    explicit C_Raycast(dSpaceID space) : C_Shapecast(space) {}
    // Aims the ray from origin along direction over length, resets the hit
    // to the ray's end and, unless it is part of its body's group, tests it
    // against the world.
    void Cast();
};

struct S_CastGroup {
    C_RigidBody* body = nullptr;
    dSpaceID space = nullptr; // private, outside the world's spaces
    std::vector<C_Shapecast*> casts;
};

class C_CastManager {
public:
    C_CastManager() = default;
    ~C_CastManager();
    C_CastManager(const C_CastManager&) = delete;
    C_CastManager& operator=(const C_CastManager&) = delete;

    C_Raycast* CreateRaycast(const S_Vector3& origin, const S_Vector3& direction, float length, uint32_t category);
    // A ray grouped with the other rays of the body; origin (0, 0, 0).
    C_Raycast* CreateBodyRaycast(C_RigidBody* body, const S_Vector3& direction, float length, uint32_t category);
    void DestroyCast(C_Shapecast* cast);
    // Aims every ray of the body's groups, then tests them all with one pass
    // over the world.
    void CastAgainst(C_RigidBody* body);

    const std::vector<C_Shapecast*>& AllCasts() const { return m_casts; }
    const std::vector<S_CastGroup>& Groups() const { return m_groups; }

    // The cast near callback (data unused: the cast comes from the ray's geom data).
    static void CastNearCallback(void* data, dGeomID o1, dGeomID o2);

private:
    std::vector<C_Shapecast*> m_casts;
    std::vector<S_CastGroup> m_groups;
};

} // namespace sys::physics
