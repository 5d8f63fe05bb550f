/*
 * Wraps ODE geoms as collision elements attached to rigid bodies and manages their creation,
 * surface materials and per-category collide masks. An element's geom data points back to the
 * element so collision callbacks can find it. SetBody moves the geom into the body's space and
 * onto its ODE body. UpdatePlacement then sets either a world pose or an offset from the centre of
 * mass. C_ElementManager checks type and sizes before building a shape, counts live elements, owns
 * every material with slot 0 as the default, and keeps one collide mask per category bit.
 */
#include "physics/Element.h"

#include "core/Log.h"
#include "physics/OdeHelpers.h"
#include "physics/RigidBody.h"

#include <cmath>

namespace sys::physics {

// --- elements ------------------------------------------------------------------

C_RBElement::C_RBElement(dGeomID geom, S_SurfaceMaterial* material, bool ownGeomData)
    : m_material(material), m_geom(geom)
{
    // The geom data is attached only when ownGeomData is set. Triangle-mesh and height-map geoms
    // keep their own data, from which GetMaterial reads a static mesh's owner.
    m_geomData.kind = kGeomElement;
    m_geomData.owner = nullptr;
    m_geomData.element = this;
    if (ownGeomData && m_geom) {
        dGeomSetData(m_geom, &m_geomData);
        // Off until the element is attached to a body.
        dGeomDisable(m_geom);
    }
}

C_RBElement::~C_RBElement()
{
    // The element leaves its body and the world's contacts before its geom is destroyed.
    if (m_body)
        m_body->RemoveElement(this);
    if (g_World)
        g_World->ForgetInContacts(this);
    if (m_geom)
        dGeomDestroy(m_geom);
}

void C_RBElement::SetBody(C_RigidBody* body)
{
    // The geom first leaves the old body's space and ODE body, so it is never in two spaces or
    // bound to the wrong body.
    if (m_body) {
        dSpaceID space = m_body->Space();
        if (space && dGeomGetSpace(m_geom) == space)
            dSpaceRemove(space, m_geom);
        if (dGeomGetBody(m_geom))
            dGeomSetBody(m_geom, nullptr);
    }
    if (body) {
        if (dSpaceID space = body->Space()) {
            // dSpaceAdd needs a geom that is in no space, so any current space is left first.
            if (dSpaceID old = dGeomGetSpace(m_geom))
                dSpaceRemove(old, m_geom);
            dSpaceAdd(space, m_geom);
        }
        // Without an ODE body the geom stays unbound, and UpdatePlacement then sets its world pose
        // directly.
        if (body->OdeBody())
            dGeomSetBody(m_geom, body->OdeBody());
    }
    m_body = body;
    UpdatePlacement();
}

void C_RBElement::UpdatePlacement()
{
    // Nothing is placed without a body or a geom, or while the body is out of the simulation.
    if (!m_body || m_body->IsOutOfSim() || !m_geom)
        return;
    dMatrix3 r;
    // A static body or unbound geom gets a world pose: body transform composed with the local
    // matrix, translation read from m[3], m[7] and m[11]. A bound geom follows its ODE body
    // through an offset equal to the local translation minus the centre of mass. For example,
    // local (0, 1, 0) with centre (0, 0.5, 0) gives offset (0, 0.5, 0).
    if (m_body->IsStatic() || !dGeomGetBody(m_geom)) {
        S_Matrix34 world = ode::Compose(m_body->Transform(), m_local);
        ode::RotationToOde(world, r);
        dGeomSetRotation(m_geom, r);
        dGeomSetPosition(m_geom, world.m[3], world.m[7], world.m[11]);
    } else {
        ode::RotationToOde(m_local, r);
        dGeomSetOffsetRotation(m_geom, r);
        const S_Vector3& com = m_body->CenterOfMass();
        dGeomSetOffsetPosition(m_geom, m_local.m[3] - com.x, m_local.m[7] - com.y, m_local.m[11] - com.z);
    }
}

void C_RBElement::SetCategory(uint32_t category)
{
    m_category = category;
    if (!m_geom)
        return;
    // Category 0 collides with everything, both as its own bits and as its mask.
    if (category == 0) {
        dGeomSetCategoryBits(m_geom, ~0ul);
        dGeomSetCollideBits(m_geom, ~0ul);
        return;
    }
    // Without a world the mask stays full. A full 32-bit mask is widened to every bit of unsigned
    // long.
    uint32_t mask = g_World ? g_World->Elements().GetCollideMask(category) : 0xFFFFFFFFu;
    dGeomSetCategoryBits(m_geom, category);
    dGeomSetCollideBits(m_geom, mask == 0xFFFFFFFFu ? ~0ul : (unsigned long)mask);
}

C_RBBoxElement::C_RBBoxElement(float sx, float sy, float sz, S_SurfaceMaterial* material)
    : C_RBElement(dCreateBox(nullptr, sx, sy, sz), material, true), m_sides{sx, sy, sz}
{
}

C_RBSphereElement::C_RBSphereElement(float radius, S_SurfaceMaterial* material)
    : C_RBElement(dCreateSphere(nullptr, radius), material, true), m_radius(radius)
{
}

C_RBCapsuleElement::C_RBCapsuleElement(float radius, float length, S_SurfaceMaterial* material)
    : C_RBElement(dCreateCapsule(nullptr, radius, length), material, true), m_radius(radius), m_length(length)
{
}

C_RBCylinderElement::C_RBCylinderElement(float radius, float length, S_SurfaceMaterial* material)
    : C_RBElement(dCreateCylinder(nullptr, radius, length), material, true), m_radius(radius), m_length(length)
{
}

C_RBTriMeshElement::C_RBTriMeshElement(dGeomID geom, S_SurfaceMaterial* material)
    : C_RBElement(geom, material, false)
{
}

S_SurfaceMaterial* C_RBTriMeshElement::GetMaterial(int triangle) const
{
    // The element's own material is the fallback for a negative triangle, a geom that is not a
    // static world mesh, or an index at or past the mesh's triangle count.
    if (triangle < 0 || !m_geom || !g_World)
        return m_material;
    const S_GeomData* data = static_cast<const S_GeomData*>(dGeomGetData(m_geom));
    if (!data || data->kind != kGeomStaticMesh || !data->owner)
        return m_material;
    const S_WorldStaticTriMesh* mesh = static_cast<const S_WorldStaticTriMesh*>(data->owner);
    if (uint32_t(triangle) >= mesh->triangleCount)
        return m_material;
    return g_World->Elements().Material(mesh->MaterialOf(triangle));
}

C_RBHeightMapElement::C_RBHeightMapElement(dGeomID geom, S_SurfaceMaterial* material)
    : C_RBElement(geom, material, false)
{
}

S_SurfaceMaterial* C_RBHeightMapElement::GetMaterial(int) const
{
    // Every height-map hit uses the manager's default material whenever a world exists.
    return g_World ? g_World->Elements().DefaultMaterial() : m_material;
}

// --- element manager -----------------------------------------------------------

C_ElementManager::C_ElementManager()
{
    // The default material: static friction 0.9, dynamic friction 0.85,
    // restitution 0.2.
    m_materials.push_back(new S_SurfaceMaterial());
    // Every category bit starts out colliding with everything.
    for (uint32_t& mask : m_collideMasks)
        mask = 0xFFFFFFFFu;
}

C_ElementManager::~C_ElementManager()
{
    for (S_SurfaceMaterial* material : m_materials)
        delete material;
}

namespace {

bool ValidSize(float v)
{
    // NaN, infinities and negative sizes are rejected; zero is accepted.
    return std::isfinite(v) && v >= 0.0f;
}

} // namespace

C_RBElement* C_ElementManager::CreateElement(int type, const S_Matrix34& local, const float* shape, dGeomID geom,
                                             S_SurfaceMaterial* material, uint32_t category)
{
    if (!material)
        material = DefaultMaterial();
    // Mesh and height-map elements wrap a geom the caller made and get no category, local matrix
    // or placement here.
    if (type == kElementTriMesh || type == kElementHeightMap) {
        if (!geom) {
            LogMessage("CreateElement: type %d without a geom", type);
            return nullptr;
        }
        ++m_liveElements;
        if (type == kElementTriMesh)
            return new C_RBTriMeshElement(geom, material);
        return new C_RBHeightMapElement(geom, material);
    }
    // Every type from box to cylinder is treated as a primitive shape.
    if (type < kElementBox || type > kElementCylinder) {
        LogMessage("CreateElement: unknown element type %d", type);
        return nullptr;
    }
    // A box needs three sizes, a sphere only a radius, and a capsule or cylinder a radius and a
    // length. For example, a capsule reads shape[0] as radius and shape[1] as length.
    int sizes = type == kElementBox ? 3 : type == kElementSphere ? 1 : 2;
    for (int i = 0; i < sizes; ++i) {
        if (!shape || !ValidSize(shape[i])) {
            LogMessage("CreateElement: bad size for element type %d", type);
            return nullptr;
        }
    }
    C_RBElement* element = nullptr;
    switch (type) {
    case kElementBox:
        element = new C_RBBoxElement(shape[0], shape[1], shape[2], material);
        break;
    case kElementSphere:
        element = new C_RBSphereElement(shape[0], material);
        break;
    case kElementCapsule:
        element = new C_RBCapsuleElement(shape[0], shape[1], material);
        break;
    default:
        element = new C_RBCylinderElement(shape[0], shape[1], material);
        break;
    }
    // Category, local matrix and placement are set after construction. Placement does nothing
    // until a body is attached.
    element->SetCategory(category);
    element->SetLocalMatrix(local);
    element->UpdatePlacement();
    ++m_liveElements;
    return element;
}

void C_ElementManager::DestroyElement(C_RBElement* element)
{
    if (!element)
        return;
    delete element; // the destructor detaches it from its body
    --m_liveElements;
}

S_SurfaceMaterial* C_ElementManager::CreateMaterial(float staticFriction, float dynamicFriction, float restitution,
                                                    uint32_t id, uint32_t tag)
{
    S_SurfaceMaterial* material = new S_SurfaceMaterial();
    material->staticFriction = staticFriction;
    material->dynamicFriction = dynamicFriction;
    material->restitution = restitution;
    material->id = id;
    material->tag = tag;
    m_materials.push_back(material);
    return material;
}

void C_ElementManager::DestroyMaterial(S_SurfaceMaterial* material)
{
    // The default material lives as long as the manager, and only a material
    // of this list is ever freed.
    if (!material || material == m_materials[0] || material->id >= m_materials.size())
        return;
    // Walking down only to index 1 keeps the default at slot 0, and erase keeps the order of the
    // rest.
    for (size_t i = m_materials.size(); i-- > 1;) {
        if (m_materials[i] == material) {
            m_materials.erase(m_materials.begin() + i);
            delete material;
            return;
        }
    }
}

S_SurfaceMaterial* C_ElementManager::Material(size_t index) const
{
    // An index past the list falls back to the default material.
    return index < m_materials.size() ? m_materials[index] : m_materials[0];
}

uint32_t C_ElementManager::GetCollideMask(uint32_t category) const
{
    // Category 0 collides with everything. Otherwise the mask of the highest set bit is used:
    // category 0x14, with bits 2 and 4 set, uses m_collideMasks[4].
    if (category == 0)
        return 0xFFFFFFFFu;
    int bit = 31 - __builtin_clz(category);
    return m_collideMasks[bit];
}

void C_ElementManager::SetCollideMask(int bit, uint32_t mask)
{
    // A bit outside 0 to 31 is ignored.
    if (bit >= 0 && bit < 32)
        m_collideMasks[bit] = mask;
}

} // namespace sys::physics
