/*
 * Builds persistent ODE rays and tests them against the world's main space. A standalone C_Raycast
 * collides its geom with the main space inside Cast. Rays made for a body share that body's
 * private simple space. CastAgainst aims them all with m_grouped set, so Cast skips its own test,
 * and then collides the whole group space once. Both paths end in CastNearCallback, which finds
 * the cast through the ray's geom data, skips ignored elements and bodies, and keeps the nearest
 * contact in the cast's S_ContactResult. The manager owns every cast and group space and frees
 * them.
 */
#include "physics/Cast.h"

#include "physics/Element.h"
#include "physics/ListHelpers.h"
#include "physics/OdeHelpers.h"
#include "physics/RigidBody.h"

namespace sys::physics {

void S_ContactResult::Reset()
{
    *this = S_ContactResult();
}

// --- casts -----------------------------------------------------------------------------

C_Shapecast::C_Shapecast(dSpaceID space) : m_space(space)
{
    // Aims down along negative y by default. The geom data marks the geom as a cast, so the near
    // callback can find the cast and never treats another cast as a target.
    m_direction.y = -1.0f;
    m_geomData.kind = kGeomCast;
    m_geomData.owner = nullptr;
    m_geomData.element = this;
    // The ray is created in the given space; for a standalone ray that space is null and the geom
    // sits in no space.
    m_geom = dCreateRay(space, 1.0);
    dGeomSetData(m_geom, &m_geomData);
}

C_Shapecast::~C_Shapecast()
{
    if (m_geom) {
        // The geom is taken out only if it still sits in the space it was made in, and then
        // destroyed.
        if (m_space && dGeomGetSpace(m_geom) == m_space)
            dSpaceRemove(m_space, m_geom);
        dGeomDestroy(m_geom);
    }
}

void C_Shapecast::SetCategory(uint32_t category)
{
    m_category = category;
    if (!m_geom)
        return;
    // Category 0 means everything: all category bits and a full collide mask. Any other category
    // uses the element manager's mask for its highest set bit.
    uint32_t mask = category == 0 || !g_World ? 0xFFFFFFFFu : g_World->Elements().GetCollideMask(category);
    dGeomSetCategoryBits(m_geom, category == 0 ? ~0ul : (unsigned long)category);
    dGeomSetCollideBits(m_geom, mask == 0xFFFFFFFFu ? ~0ul : (unsigned long)mask);
}

void C_Raycast::Cast()
{
    if (!m_geom)
        return;
    dGeomRaySet(m_geom, m_origin.x, m_origin.y, m_origin.z, m_direction.x, m_direction.y, m_direction.z);
    dGeomRaySetLength(m_geom, m_length);
    // The result starts as a miss at the ray's end, so a contact counts only when its depth is
    // below m_length. For example, length 10 and a contact at depth 4 give distance 4.
    m_result.distance = m_length;
    m_result.hit = 0;
    m_result.point = ode::Add(m_origin, ode::Scale(m_direction, m_length));
    // A grouped ray is only aimed here; CastAgainst runs the collision for its whole group at
    // once.
    if (!m_grouped && g_World)
        dSpaceCollide2(m_geom, reinterpret_cast<dGeomID>(g_World->MainSpace()), this,
                       &C_CastManager::CastNearCallback);
}

// --- manager ------------------------------------------------------------------------

C_CastManager::~C_CastManager()
{
    for (size_t i = m_casts.size(); i-- > 0;)
        delete m_casts[i];
    m_casts.clear();
    for (size_t i = m_groups.size(); i-- > 0;)
        dSpaceDestroy(m_groups[i].space);
    m_groups.clear();
}

C_Raycast* C_CastManager::CreateRaycast(const S_Vector3& origin, const S_Vector3& direction, float length,
                                        uint32_t category)
{
    // A standalone ray lives in no space; its hits come only from Cast colliding it with the main
    // space.
    C_Raycast* cast = new C_Raycast(nullptr);
    cast->m_origin = origin;
    cast->m_direction = direction;
    cast->m_length = length;
    cast->SetCategory(category);
    m_casts.push_back(cast);
    return cast;
}

C_Raycast* C_CastManager::CreateBodyRaycast(C_RigidBody* body, const S_Vector3& direction, float length,
                                            uint32_t category)
{
    S_CastGroup* group = nullptr;
    // There is one group per body. The body's existing group is reused, or a new simple space is
    // made with cleanup off, so destroying the space leaves each cast's geom for the cast itself
    // to destroy.
    for (size_t i = m_groups.size(); i-- > 0;) {
        if (m_groups[i].body == body) {
            group = &m_groups[i];
            break;
        }
    }
    if (!group) {
        S_CastGroup fresh;
        fresh.body = body;
        fresh.space = dSimpleSpaceCreate(nullptr);
        dSpaceSetCleanup(fresh.space, 0);
        m_groups.push_back(fresh);
        group = &m_groups.back();
    }
    // The ray's geom goes into the group space, and its origin stays at zero.
    C_Raycast* cast = new C_Raycast(group->space);
    cast->m_direction = direction;
    cast->m_length = length;
    cast->SetCategory(category);
    m_casts.push_back(cast);
    group->casts.push_back(cast);
    return cast;
}

void C_CastManager::DestroyCast(C_Shapecast* cast)
{
    if (!cast)
        return;
    bool found = false;
    for (size_t i = m_casts.size(); i-- > 0;) {
        if (m_casts[i] == cast) {
            m_casts[i] = m_casts.back();
            m_casts.pop_back();
            found = true;
            break;
        }
    }
    if (!found)
        return; // not ours: never delete it
    delete cast;
    // After the delete, cast is only compared as a pointer to drop it from every group. A group
    // left empty has its space destroyed and is removed by swap-and-pop, which the backward walk
    // allows.
    for (size_t g = m_groups.size(); g-- > 0;) {
        std::vector<C_Shapecast*>& casts = m_groups[g].casts;
        for (size_t i = casts.size(); i-- > 0;) {
            if (casts[i] == cast) {
                casts[i] = casts.back();
                casts.pop_back();
            }
        }
        if (casts.empty()) {
            dSpaceDestroy(m_groups[g].space);
            m_groups[g] = m_groups.back();
            m_groups.pop_back();
        }
    }
}

void C_CastManager::CastAgainst(C_RigidBody* body)
{
    if (!g_World)
        return;
    for (size_t g = m_groups.size(); g-- > 0;) {
        S_CastGroup& group = m_groups[g];
        if (group.body != body)
            continue;
        // Each ray is aimed with m_grouped set, so Cast only resets its result. The single
        // dSpaceCollide2 below then tests every ray of the group against the main space.
        for (size_t i = group.casts.size(); i-- > 0;) {
            C_Raycast* ray = static_cast<C_Raycast*>(group.casts[i]);
            ray->m_grouped = 1;
            ray->Cast();
            ray->m_grouped = 0;
        }
        dSpaceCollide2(reinterpret_cast<dGeomID>(group.space), reinterpret_cast<dGeomID>(g_World->MainSpace()),
                       nullptr, &C_CastManager::CastNearCallback);
    }
}

void C_CastManager::CastNearCallback(void* data, dGeomID o1, dGeomID o2)
{
    // When either side is a space, this recurses into it with the same callback until geom pairs
    // are reached. A space paired with itself is skipped.
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        if (o1 != o2)
            dSpaceCollide2(o1, o2, data, &C_CastManager::CastNearCallback);
        return;
    }
    // Only ray-against-geom pairs count, and the ray may be either argument.
    bool rayFirst = dGeomGetClass(o1) == dRayClass;
    if (!rayFirst && dGeomGetClass(o2) != dRayClass)
        return;
    dGeomID ray = rayFirst ? o1 : o2;
    dGeomID other = rayFirst ? o2 : o1;
    const S_GeomData* rayData = static_cast<const S_GeomData*>(dGeomGetData(ray));
    const S_GeomData* otherData = static_cast<const S_GeomData*>(dGeomGetData(other));
    // The pair is dropped unless the ray belongs to a cast and the other geom is not a cast, so
    // rays never hit each other.
    if (!rayData || rayData->kind != kGeomCast || !rayData->element || !otherData ||
        otherData->kind == kGeomCast || !g_World)
        return;
    C_Shapecast* cast = static_cast<C_Shapecast*>(rayData->element);
    C_RBElement* element = static_cast<C_RBElement*>(otherData->element);
    if (!element)
        return;
    C_RigidBody* body = element->Body();
    // The ignore list may hold either the element itself or its whole body.
    if (ListHolds(cast->m_ignore, element) || (body && ListHolds(cast->m_ignore, body)))
        return;

    // Contacts go into the world's shared scratch buffer, at most kMaxContacts of them. The stride
    // is sizeof(dContact), so only the geom part of each is filled.
    dContact* contacts = g_World->ContactScratch();
    int count = dCollide(o1, o2, C_World::kMaxContacts, &contacts[0].geom, sizeof(dContact));
    int nearest = -1;
    S_ContactResult& result = cast->m_result;
    // For a ray the depth is the distance from its start. A contact wins only when it is shorter
    // than the current distance, and that distance carries over between callbacks, so the closest
    // hit over all pairs survives.
    for (int i = count; i-- > 0;) {
        if (float(contacts[i].geom.depth) < result.distance) {
            result.hit = 1;
            result.distance = float(contacts[i].geom.depth);
            nearest = i;
        }
    }
    if (nearest < 0)
        return;
    const dContactGeom& c = contacts[nearest].geom;
    result.element = element;
    result.distance = float(c.depth);
    result.point = ode::FromOde(c.pos);
    // The normal faces the ray.
    S_Vector3 normal = ode::FromOde(c.normal);
    // The contact normal is given relative to g1, so it is negated when the ray came second.
    result.normal = c.g1 == ray ? normal : ode::Scale(normal, -1.0f);
    result.owner = element->m_userWord;
    int triangle = -1;
    // A triangle index is read only for static meshes, from the side of the contact that belongs
    // to the mesh. Every other element gets -1.
    if (otherData->kind == kGeomStaticMesh)
        triangle = c.g1 == ray ? c.side2 : c.side1;
    result.triangle = triangle;
    S_SurfaceMaterial* material = element->GetMaterial(triangle);
    // 65535 in both fields marks a hit without a material.
    result.materialId = material ? material->id : 65535;
    result.materialTag = material ? material->tag : 65535;
}

} // namespace sys::physics
