#pragma once
// Collision elements (one ODE geom placed on a body), surface materials and the
// category-to-collide-mask table.
#include "core/Math.h"
#include "physics/World.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

struct S_SurfaceMaterial {
    float staticFriction = 0.9f; // plays no part in contacts
    float dynamicFriction = 0.85f;
    float restitution = 0.2f;
    // Given by the creator: the scene's table puts its row and 0 here, the
    // deformable objects their own id and 65535.
    uint32_t id = 0;
    uint32_t tag = 0;
};

enum E_ElementType : int {
    kElementBox = 1,
    kElementSphere = 2,
    kElementCapsule = 3,
    kElementCylinder = 4,
    kElementTriMesh = 5,
    kElementHeightMap = 7,
};

class C_RBElement {
public:
    virtual int GetType() const { return 0; }
    // The material at one triangle (-1: the element's own material).
    virtual S_SurfaceMaterial* GetMaterial(int triangle) const { return m_material; }
    virtual ~C_RBElement();

    C_RBElement(const C_RBElement&) = delete;
    C_RBElement& operator=(const C_RBElement&) = delete;

    // Moves the geom out of the current body's space and onto the new body's
    // space and ODE body, then places it.
    void SetBody(C_RigidBody* body);
    C_RigidBody* Body() const { return m_body; }

    // Places the geom from its body: in world coordinates while the body is
    // static, as an offset from the ODE body while it is dynamic.
    void UpdatePlacement();

    // Category bits and the collide mask of the category (0: everything).
    void SetCategory(uint32_t category);
    uint32_t Category() const { return m_category; }

    void SetLocalMatrix(const S_Matrix34& local) { m_local = local; }
    const S_Matrix34& LocalMatrix() const { return m_local; }
    void SetMaterial(S_SurfaceMaterial* material) { m_material = material; }
    dGeomID Geom() const { return m_geom; }
    S_GeomData& GeomData() { return m_geomData; }

    // Bodies and elements this element never collides with (filled by its owner).
    std::vector<const void*> m_ignore;
    // Set by the element's creator; casts report it as the owner of a hit.
    uintptr_t m_userWord = 0;

protected:
    C_RBElement(dGeomID geom, S_SurfaceMaterial* material, bool ownGeomData);

    C_RigidBody* m_body = nullptr;
    S_SurfaceMaterial* m_material = nullptr;
    S_Matrix34 m_local;
    S_GeomData m_geomData;
    uint32_t m_category = 0;
    dGeomID m_geom = nullptr;
};

class C_RBBoxElement : public C_RBElement {
public:
    C_RBBoxElement(float sx, float sy, float sz, S_SurfaceMaterial* material);
    int GetType() const override { return kElementBox; }
    float m_sides[3];
};

class C_RBSphereElement : public C_RBElement {
public:
    C_RBSphereElement(float radius, S_SurfaceMaterial* material);
    int GetType() const override { return kElementSphere; }
    float m_radius;
};

// Capsules and cylinders lie along their local Z axis.
class C_RBCapsuleElement : public C_RBElement {
public:
    C_RBCapsuleElement(float radius, float length, S_SurfaceMaterial* material);
    int GetType() const override { return kElementCapsule; }
    float m_radius, m_length;
};

class C_RBCylinderElement : public C_RBElement {
public:
    C_RBCylinderElement(float radius, float length, S_SurfaceMaterial* material);
    int GetType() const override { return kElementCylinder; }
    float m_radius, m_length;
};

// A triangle mesh made by its owner. On a static mesh (geom data kind 1) each
// triangle carries its own material.
class C_RBTriMeshElement : public C_RBElement {
public:
    C_RBTriMeshElement(dGeomID geom, S_SurfaceMaterial* material);
    int GetType() const override { return kElementTriMesh; }
    S_SurfaceMaterial* GetMaterial(int triangle) const override;
};

// The terrain's height map, made by the terrain; always the default material.
class C_RBHeightMapElement : public C_RBElement {
public:
    C_RBHeightMapElement(dGeomID geom, S_SurfaceMaterial* material);
    int GetType() const override { return kElementHeightMap; }
    S_SurfaceMaterial* GetMaterial(int triangle) const override;
};

class C_ElementManager {
public:
    C_ElementManager();
    virtual ~C_ElementManager();

    // shape: box: 3 side lengths; sphere: radius; capsule and cylinder:
    // radius, length. geom: the owner's geom for types 5 and 7. A null
    // material is the default one. Null for an unknown type or a bad shape.
    C_RBElement* CreateElement(int type, const S_Matrix34& local, const float* shape, dGeomID geom,
                               S_SurfaceMaterial* material, uint32_t category);
    void DestroyElement(C_RBElement* element);

    S_SurfaceMaterial* CreateMaterial(float staticFriction, float dynamicFriction, float restitution,
                                      uint32_t id, uint32_t tag);
    void DestroyMaterial(S_SurfaceMaterial* material);
    // Entry 0 (the default) for an index past the end.
    S_SurfaceMaterial* Material(size_t index) const;
    S_SurfaceMaterial* DefaultMaterial() const { return m_materials[0]; }
    size_t MaterialCount() const { return m_materials.size(); }

    // -1 for category 0, else the table entry of the highest set bit.
    uint32_t GetCollideMask(uint32_t category) const;
    void SetCollideMask(int bit, uint32_t mask);

    int LiveElements() const { return m_liveElements; }
    void CountElement(int delta) { m_liveElements += delta; }

private:
    std::vector<S_SurfaceMaterial*> m_materials;
    int m_liveElements = 0;
    uint32_t m_collideMasks[32];
};

} // namespace sys::physics
