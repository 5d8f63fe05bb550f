/*
 * Rigid bodies pair a stored body frame with an optional ODE body, a list of collision elements
 * and a list of joints, and the manager creates, tracks and deletes them. The constructor sets the
 * flags from the mass and then calls MakeDynamic, so a body with mass starts with an ODE body, in
 * the simulation and in the manager's active list. MakeStatic and MakeDynamic create or destroy
 * the ODE body, then rebind elements and joints after m_odeBody has changed. Around each sub-step
 * the world calls PreStep, PostStep and UpdateActivity. PostStep copies the ODE pose back into
 * m_transform and derives velocities, accelerations and the moved flag.
 */
#include "physics/RigidBody.h"

#include "core/Log.h"
#include "physics/BodyLink.h"
#include "physics/Element.h"
#include "physics/Joint.h"
#include "physics/ListHelpers.h"
#include "physics/OdeHelpers.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace sys::physics {

namespace {

// Passed to dBodySetAutoDisableTime in CreateOdeBody; it applies to every ODE body, whatever its
// threshold.
constexpr float kAutoDisableTime = 0.5f; // seconds below the threshold before a body sleeps

// The setter is passed in so linear and angular velocity share one float-to-dReal call.
void SetOdeVector(void (*set)(dBodyID, dReal, dReal, dReal), dBodyID body, const S_Vector3& v)
{
    set(body, v.x, v.y, v.z);
}

} // namespace

// --- body ----------------------------------------------------------------------

C_RigidBody::C_RigidBody(C_RigidBodyManager& manager, float mass, dSpaceID parentSpace) : m_manager(&manager)
{
    // Until the elements give a real tensor the body does not turn at all.
    dMassSetZero(&m_mass);
    // The diagonal of FLT_MAX makes rotation practically impossible until ComputeMassFromElements
    // or SetInertiaTensor supplies a finite tensor.
    m_mass.mass = mass;
    float inertia[12] = {FLT_MAX, 0, 0, 0, 0, FLT_MAX, 0, 0, 0, 0, FLT_MAX, 0};
    SetInertiaTensor(inertia);

    // The body is marked out of the simulation first so that the MakeDynamic(kBodyOutOfSim) call
    // at the end runs its whole entry path.
    m_flags = kBodyOutOfSim;
    if (mass > 0.0f) {
        // Each massive body gets its own simple space under the parent space. Cleanup is off, so
        // destroying the space leaves the element geoms alive. The space's data points back to the
        // body, and the space stays disabled until MakeDynamic enables it.
        m_space = dSimpleSpaceCreate(parentSpace);
        dSpaceSetCleanup(m_space, 0);
        m_ownSpace = true;
        dGeomSetData(reinterpret_cast<dGeomID>(m_space), this);
        dGeomDisable(reinterpret_cast<dGeomID>(m_space));
    } else {
        // Also a NaN mass: such a body never moves.
        m_space = parentSpace;
        // A body that is permanently static shares the parent space, so m_ownSpace stays false and
        // the destructor never destroys that space.
        m_flags = kBodyStatic | kBodyPermanentStatic | kBodyOutOfSim;
    }
    // A negative value takes the manager's default threshold.
    SetAutoDisableThreshold(-1.0f);
    m_linearDamping = manager.m_defaultLinearDamping;
    m_angularDamping = manager.m_defaultAngularDamping;
    // Mass above 0: IsStatic is false and there is no ODE body yet, so one is created and the body
    // joins the active list. Otherwise the body only leaves the out-of-sim state and gets no ODE
    // body.
    MakeDynamic(kBodyOutOfSim);
}

C_RigidBody::~C_RigidBody()
{
    // Elements are removed from the back. Each is deleted and the world's element count drops by
    // one for it, so the body owns its elements.
    if (g_World)
        g_World->ForgetInContacts(this);
    for (size_t i = m_elements.size(); i-- > 0;) {
        C_RBElement* element = m_elements[i];
        RemoveElement(element);
        delete element;
        if (g_World)
            g_World->Elements().CountElement(-1);
    }
    // Joints and links still naming this body let go of it.
    for (size_t i = m_joints.size(); i-- > 0;)
        m_joints[i]->ForgetBody(this);
    // MakeStatic(kBodyOutOfSim) then destroys the ODE body and takes the body out of the manager's
    // active list before its own space goes.
    m_joints.clear();
    MakeStatic(kBodyOutOfSim);
    if (m_ownSpace && m_space)
        dSpaceDestroy(m_space);
    m_space = nullptr;
}

void C_RigidBody::CreateOdeBody()
{
    // The fresh ODE body starts at rest with the stored mass. The stored threshold is reapplied to
    // it because the threshold only reaches ODE while a body exists. With auto-disable steps at 0,
    // only the idle time decides when the body sleeps.
    m_odeBody = dBodyCreate(m_manager->OdeWorld());
    dBodySetData(m_odeBody, this);
    dBodySetMass(m_odeBody, &m_mass);
    m_linearVel = S_Vector3();
    m_angularVel = S_Vector3();
    dBodySetLinearVel(m_odeBody, 0, 0, 0);
    dBodySetAngularVel(m_odeBody, 0, 0, 0);
    SetAutoDisableThreshold(m_autoDisableThreshold);
    dBodySetAutoDisableFlag(m_odeBody, 1);
    dBodySetAutoDisableTime(m_odeBody, kAutoDisableTime);
    dBodySetAutoDisableSteps(m_odeBody, 0);
}

// Calls SetBody(this) again on each element, so elements see the current ODE body or its absence.
void C_RigidBody::ReplaceElements()
{
    for (size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->SetBody(this);
}

void C_RigidBody::MakeDynamic(uint32_t mask)
{
    // A permanently static body ignores this request and stays static.
    if ((mask & kBodyStatic) && IsStatic() && !IsPermanentlyStatic()) {
        m_flags &= ~kBodyStatic;
        // While out of the simulation only the flag is cleared. The ODE body is then created by
        // the out-of-sim branch below when the body re-enters.
        if (!IsOutOfSim()) {
            // Order matters: the ODE body must exist before elements are rebound and joints
            // re-attached, and ApplyTransform places it at the stored frame.
            CreateOdeBody();
            ReplaceElements();
            ApplyTransform();
            for (size_t i = m_joints.size(); i-- > 0;)
                m_joints[i]->AttachOdeJoint();
        }
    }
    if ((mask & kBodyOutOfSim) && IsOutOfSim()) {
        m_flags &= ~kBodyOutOfSim;
        // A body made static while in the simulation gets no ODE body here, and its geoms still
        // follow the stored frame.
        if (!IsStatic() && !m_odeBody)
            CreateOdeBody();
        for (size_t i = 0; i < m_elements.size(); ++i) {
            C_RBElement* element = m_elements[i];
            element->SetBody(this);
            dGeomEnable(element->Geom());
            element->UpdatePlacement();
        }
        if (m_mass.mass > 0 && m_ownSpace)
            dGeomEnable(reinterpret_cast<dGeomID>(m_space));
        if (m_odeBody)
            ApplyTransform();
        // RemoveActive runs before the push so that the active list never holds the body twice.
        m_manager->RemoveActive(this);
        if (m_mass.mass > 0)
            m_manager->ActiveBodies().push_back(this);
        for (size_t i = m_joints.size(); i-- > 0;)
            m_joints[i]->AttachOdeJoint();
    }
    // Other reasons are only recorded.
    m_flags &= ~(mask & ~(kBodyStatic | kBodyPermanentStatic | kBodyOutOfSim));
}

void C_RigidBody::MakeStatic(uint32_t mask)
{
    // m_odeBody is cleared before the old body is destroyed and before elements and joints are
    // rebound, so none of them see a dead body.
    if ((mask & kBodyStatic) && !IsStatic()) {
        m_flags |= kBodyStatic;
        m_awake = 0;
        dBodyID old = m_odeBody;
        m_odeBody = nullptr;
        if (old)
            dBodyDestroy(old);
        ReplaceElements();
        for (size_t i = m_joints.size(); i-- > 0;)
            m_joints[i]->AttachOdeJoint();
    }
    // Leaving the simulation keeps the static bit as it is. A dynamic body therefore gets a new
    // ODE body, with zero velocity, when MakeDynamic(kBodyOutOfSim) runs later.
    if ((mask & kBodyOutOfSim) && !IsOutOfSim()) {
        m_flags |= kBodyOutOfSim;
        dBodyID old = m_odeBody;
        m_odeBody = nullptr;
        for (size_t i = 0; i < m_elements.size(); ++i) {
            m_elements[i]->SetBody(this);
            dGeomDisable(m_elements[i]->Geom());
        }
        if (old)
            dBodyDestroy(old);
        if (m_mass.mass > 0 && m_ownSpace)
            dGeomDisable(reinterpret_cast<dGeomID>(m_space));
        m_manager->RemoveActive(this);
        m_awake = 0;
    }
    // Other bits of the mask are set without any other effect.
    m_flags |= mask & ~(kBodyStatic | kBodyPermanentStatic | kBodyOutOfSim);
}

void C_RigidBody::SetEnabled(bool enabled)
{
    // Static or out-of-sim bodies have no ODE body, so the call does nothing and m_enabled keeps
    // its old value.
    if (!m_odeBody)
        return;
    if (enabled) {
        dBodyEnable(m_odeBody);
        m_enabled = 1;
    } else {
        dBodyDisable(m_odeBody);
        m_awake = 0;
        m_enabled = 0;
    }
}

void C_RigidBody::SetTransform(const S_Matrix34& transform)
{
    m_transform = transform;
    ApplyTransform();
    for (size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->UpdatePlacement();
}

void C_RigidBody::SetPosition(const S_Vector3& position)
{
    // Only the translation changes. The ODE body is moved through ApplyTransform, and geoms are
    // updated by hand only when there is no ODE body.
    ode::SetTranslation(m_transform, position);
    ApplyTransform();
    if (!m_odeBody) {
        // Geoms of a body without an ODE body follow its stored transform.
        for (size_t i = 0; i < m_elements.size(); ++i)
            m_elements[i]->UpdatePlacement();
    }
}

void C_RigidBody::ApplyTransform()
{
    if (!m_odeBody)
        return;
    // ODE holds the centre of mass. Example: translation (1,0,0), no rotation and offset (0,0.5,0)
    // put the ODE body at (1,0.5,0).
    S_Vector3 p = ode::Transform(m_transform, m_comOffset);
    dBodySetPosition(m_odeBody, p.x, p.y, p.z);
    dMatrix3 r;
    ode::RotationToOde(m_transform, r);
    dBodySetRotation(m_odeBody, r);
}

void C_RigidBody::SetCenterOfMass(const S_Vector3& offset)
{
    m_comOffset = offset;
    // Placements are refreshed before the ODE body moves, because element placement depends on the
    // offset.
    for (size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->UpdatePlacement();
    ApplyTransform();
}

void C_RigidBody::SetLinearVelocity(const S_Vector3& v)
{
    if (!m_odeBody)
        return;
    // m_linearVel is updated together with ODE, so ApplyDamping's next read sees the new value.
    SetOdeVector(dBodySetLinearVel, m_odeBody, v);
    m_linearVel = v;
}

void C_RigidBody::SetAngularVelocity(const S_Vector3& w)
{
    if (!m_odeBody)
        return;
    SetOdeVector(dBodySetAngularVel, m_odeBody, w);
    m_angularVel = w;
}

void C_RigidBody::AddForceAtPos(const S_Vector3& force, const S_Vector3& point)
{
    if (m_odeBody)
        dBodyAddForceAtPos(m_odeBody, force.x, force.y, force.z, point.x, point.y, point.z);
}

void C_RigidBody::AddScaledForceAtPos(const S_Vector3& impulse, const S_Vector3& point)
{
    if (!m_odeBody)
        return;
    // m_lastSubStep is the last positive dt, or 1 before any step. Example: an impulse of 2 with a
    // 0.01 s sub-step becomes a force of 200, which gives back an impulse of 2 over that one step.
    float scale = 1.0f / m_lastSubStep;
    dBodyAddForceAtPos(m_odeBody, impulse.x * scale, impulse.y * scale, impulse.z * scale, point.x, point.y,
                       point.z);
}

void C_RigidBody::AddTorque(const S_Vector3& torque)
{
    if (m_odeBody)
        dBodyAddTorque(m_odeBody, torque.x, torque.y, torque.z);
}

S_Vector3 C_RigidBody::GetPointVelocity(const S_Vector3& p) const
{
    // Without an ODE body, both point-velocity queries return a zero vector.
    if (!m_odeBody)
        return S_Vector3();
    dVector3 v;
    dBodyGetPointVel(m_odeBody, p.x, p.y, p.z, v);
    return ode::FromOde(v);
}

S_Vector3 C_RigidBody::GetRelPointVelocity(const S_Vector3& p) const
{
    if (!m_odeBody)
        return S_Vector3();
    dVector3 v;
    dBodyGetRelPointVel(m_odeBody, p.x, p.y, p.z, v);
    return ode::FromOde(v);
}

void C_RigidBody::SetInertiaTensor(const float inertia[12])
{
    for (int i = 0; i < 12; ++i) {
        m_inertia[i] = inertia[i];
        // Every fourth slot is row padding and is passed to ODE as 0. m_inertia keeps the caller's
        // values unchanged.
        m_mass.I[i] = (i % 4 == 3) ? 0 : inertia[i];
    }
    if (m_odeBody)
        dBodySetMass(m_odeBody, &m_mass);
}

void C_RigidBody::UpdateMass(bool recompute)
{
    if (recompute)
        ComputeMassFromElements();
    if (m_odeBody)
        dBodySetMass(m_odeBody, &m_mass);
}

void C_RigidBody::ComputeMassFromElements()
{
    // Nothing changes for a body with no elements, or with a mass that is zero, negative or NaN.
    if (m_elements.empty() || !(m_mass.mass > 0))
        return;
    // The tensor is that of a solid box filling the body-frame bounds of all elements, with the
    // mass spread evenly inside it.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    auto widen = [&](const S_Vector3& p) {
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            if (v[k] < lo[k])
                lo[k] = v[k];
            if (v[k] > hi[k])
                hi[k] = v[k];
        }
    };
    auto corners = [&](const S_Matrix34& local, float hx, float hy, float hz) {
        for (int c = 0; c < 8; ++c) {
            S_Vector3 p = ode::Vec(c & 1 ? hx : -hx, c & 2 ? hy : -hy, c & 4 ? hz : -hz);
            widen(ode::Transform(local, p));
        }
    };
    for (size_t i = 0; i < m_elements.size(); ++i) {
        C_RBElement* e = m_elements[i];
        const S_Matrix34& local = e->LocalMatrix();
        dGeomID g = e->Geom();
        switch (e->GetType()) {
        case kElementSphere: {
            float r = float(dGeomSphereGetRadius(g));
            S_Vector3 t = ode::Translation(local);
            // A sphere's rotation does not matter, so only its centre plus or minus the radius is
            // used.
            widen(ode::Vec(t.x - r, t.y - r, t.z - r));
            widen(ode::Vec(t.x + r, t.y + r, t.z + r));
            break;
        }
        case kElementBox: {
            dVector3 sides;
            dGeomBoxGetLengths(g, sides);
            corners(local, float(sides[0]) * 0.5f, float(sides[1]) * 0.5f, float(sides[2]) * 0.5f);
            break;
        }
        case kElementCapsule: {
            dReal r, l;
            dGeomCapsuleGetParams(g, &r, &l);
            // The capsule axis is local z, and its caps extend the half-length by r. Example: r
            // 0.5 and l 2 give half extents 0.5, 0.5 and 1.5.
            corners(local, float(r), float(r), float(l) * 0.5f + float(r));
            break;
        }
        case kElementCylinder: {
            dReal r, l;
            dGeomCylinderGetParams(g, &r, &l);
            corners(local, float(r), float(r), float(l) * 0.5f);
            break;
        }
        default:
            break; // meshes and height maps add nothing
        }
    }
    // If no element added bounds, lo stays above hi and the FLT_MAX diagonal that blocks rotation
    // is kept.
    float inertia[12] = {FLT_MAX, 0, 0, 0, 0, FLT_MAX, 0, 0, 0, 0, FLT_MAX, 0};
    bool empty = false;
    for (int k = 0; k < 3; ++k)
        empty = empty || !(hi[k] >= lo[k]);
    if (!empty) {
        float a = hi[0] - lo[0], b = hi[1] - lo[1], c = hi[2] - lo[2];
        float m = float(m_mass.mass);
        // Example: a mass of 12 with bounds 2x2x2 gives 12*(4+4)/12 = 8 on each diagonal entry.
        inertia[0] = m * (b * b + c * c) / 12.0f;
        inertia[5] = m * (a * a + c * c) / 12.0f;
        inertia[10] = m * (a * a + b * b) / 12.0f;
        // A flat or point-like box would give ODE a singular tensor.
        for (int k : {0, 5, 10})
            if (!(inertia[k] > 0.0f))
                inertia[k] = FLT_MAX;
    }
    SetInertiaTensor(inertia);
}

void C_RigidBody::SetAutoDisableThreshold(float threshold)
{
    // The same value is used for both the linear and the angular threshold.
    if (threshold < 0.0f)
        threshold = m_manager->m_defaultAutoDisableThreshold;
    m_autoDisableThreshold = threshold;
    if (m_odeBody) {
        dBodySetAutoDisableLinearThreshold(m_odeBody, threshold);
        dBodySetAutoDisableAngularThreshold(m_odeBody, threshold);
    }
}

void C_RigidBody::SetCollisionBits(uint32_t category)
{
    for (size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->SetCategory(category);
}

bool C_RigidBody::AddElement(C_RBElement* element)
{
    // An element on any body (this one or another) is refused: it is moved
    // by removing it first.
    if (!element || element->Body() || ListHolds(m_elements, element))
        return false;
    // The geom is enabled and placed even when the body is out of the simulation, and is disabled
    // again right after, so its placement is still current when the body re-enters.
    m_elements.push_back(element);
    element->SetBody(this);
    dGeomEnable(element->Geom());
    element->UpdatePlacement();
    if (IsOutOfSim())
        dGeomDisable(element->Geom());
    return true;
}

bool C_RigidBody::RemoveElement(C_RBElement* element)
{
    // An element not on this body returns false and is left untouched.
    if (!RemoveFromBack(m_elements, element))
        return false;
    dGeomID geom = element->Geom();
    // The geom is only taken out of the space when it is in this body's space, and it is detached
    // from any ODE body before being disabled.
    if (m_space && dGeomGetSpace(geom) == m_space)
        dSpaceRemove(m_space, geom);
    if (dGeomGetBody(geom))
        dGeomSetBody(geom, nullptr);
    element->SetBody(nullptr);
    dGeomDisable(geom);
    return true;
}

void C_RigidBody::AddJoint(C_RBJoint* joint)
{
    if (joint && !ListHolds(m_joints, joint))
        m_joints.push_back(joint);
}

void C_RigidBody::RemoveJoint(C_RBJoint* joint)
{
    RemoveFromBack(m_joints, joint);
}

void C_RigidBody::PreStep()
{
    // Only static bodies in the simulation need this, because their geoms have no ODE body to
    // follow the stored frame.
    if (!IsStatic() || IsOutOfSim())
        return;
    for (size_t i = m_elements.size(); i-- > 0;)
        m_elements[i]->UpdatePlacement();
}

void C_RigidBody::PostStep(float dt)
{
    if (m_odeBody) {
        // ODE reports the centre of mass, so the offset rotated into world space is subtracted to
        // get back the body origin.
        ode::RotationFromOde(dBodyGetRotation(m_odeBody), m_transform);
        S_Vector3 p = ode::FromOde(dBodyGetPosition(m_odeBody));
        ode::SetTranslation(m_transform, ode::Sub(p, ode::Rotate(m_transform, m_comOffset)));
        m_prevLinearVel = m_linearVel;
        m_prevAngularVel = m_angularVel;
        m_linearVel = ode::FromOde(dBodyGetLinearVel(m_odeBody));
        m_angularVel = ode::FromOde(dBodyGetAngularVel(m_odeBody));
        // Accelerations are the difference in velocity over dt. For a dt near zero they keep their
        // previous values.
        if (std::fabs(dt) > 1e-8f) {
            m_linearAcc = ode::Scale(ode::Sub(m_linearVel, m_prevLinearVel), 1.0f / dt);
            m_angularAcc = ode::Scale(ode::Sub(m_angularVel, m_prevAngularVel), 1.0f / dt);
        }
    }
    // No tolerance: any change of the 48 bytes counts as a move.
    m_moved = std::memcmp(&m_transform, &m_reported, sizeof m_transform) != 0;
    if (m_moved)
        m_reported = m_transform;
}

void C_RigidBody::ApplyDamping(float dt)
{
    if (!m_odeBody)
        return;
    // The cached enabled byte comes from ODE, so sleep that ODE started shows up here.
    m_enabled = dBodyIsEnabled(m_odeBody) == 1;
    if (!m_enabled)
        return;
    // Damping is v -= v * damping * dt. Example: 0.2 and dt 0.01 scale velocity by 0.998 per
    // sub-step.
    SetLinearVelocity(ode::Sub(m_linearVel, ode::Scale(m_linearVel, m_linearDamping * dt)));
    SetAngularVelocity(ode::Sub(m_angularVel, ode::Scale(m_angularVel, m_angularDamping * dt)));
}

void C_RigidBody::UpdateActivity(float dt)
{
    if (IsOutOfSim())
        return;
    if (dt > 0.0f)
        m_lastSubStep = dt; // spreads impulses; never 0
    if (!IsStatic())
        ApplyDamping(dt);
    // The listener hears only changes of state. m_body is set before each call so a shared
    // listener knows which body changed.
    bool odeEnabled = m_odeBody && dBodyIsEnabled(m_odeBody);
    if (odeEnabled && !m_awake) {
        m_awake = 1;
        if (m_activationListener) {
            m_activationListener->m_body = this;
            m_activationListener->OnBodyActivated();
        }
    } else if (!odeEnabled && m_awake) {
        m_awake = 0;
        if (m_activationListener) {
            m_activationListener->m_body = this;
            m_activationListener->OnBodyDeactivated();
        }
    }
}

// --- manager -------------------------------------------------------------------

C_RigidBodyManager::C_RigidBodyManager(dWorldID world, dSpaceID mainSpace) : m_world(world), m_mainSpace(mainSpace)
{
}

C_RigidBodyManager::~C_RigidBodyManager()
{
    // Links first (their destructors edit the bodies' ignore lists), then any
    // body its owner left behind, then the static world body.
    for (size_t i = m_links.size(); i-- > 0;)
        delete m_links[i];
    m_links.clear();
    // The message only reports the count; the loop below still deletes each remaining body.
    if (!m_bodies.empty())
        LogMessage("physics world closed with %d bodies left", int(m_bodies.size()));
    while (!m_bodies.empty()) {
        C_RigidBody* body = m_bodies.back();
        m_bodies.pop_back();
        RemoveActive(body);
        delete body;
    }
    // The static body is not in m_bodies, so it is deleted here on its own.
    delete m_staticBody;
    m_staticBody = nullptr;
}

C_RigidBody* C_RigidBodyManager::CreateBody(const S_Matrix34& transform, float mass, bool enable)
{
    C_RigidBody* body = new C_RigidBody(*this, mass, m_mainSpace);
    // This must come before SetTransform. For a body without mass there is no ODE body and the
    // call does nothing.
    if (enable)
        body->SetEnabled(true);
    body->SetTransform(transform);
    m_bodies.push_back(body);
    return body;
}

void C_RigidBodyManager::DestroyBody(C_RigidBody* body)
{
    if (!body)
        return;
    // The body leaves the active list even when it is not in m_bodies, but only a listed body is
    // deleted.
    RemoveActive(body);
    if (!RemoveFromBack(m_bodies, body))
        return;
    // Links naming the body let go of it, so they never touch freed memory.
    for (size_t i = m_links.size(); i-- > 0;)
        m_links[i]->ForgetBody(body);
    delete body;
}

void C_RigidBodyManager::InitStaticBody(dSpaceID staticSpace)
{
    // Only the first call creates the body. Mass 0 makes it permanently static in the given space.
    if (!m_staticBody)
        m_staticBody = new C_RigidBody(*this, 0.0f, staticSpace);
}

C_BodyLink* C_RigidBodyManager::CreateLink(C_RigidBody* a, C_RigidBody* b)
{
    C_BodyLink* link = new C_BodyLink(a, b);
    // The link is activated before it is listed, and the manager owns it from then on.
    link->Activate();
    m_links.push_back(link);
    return link;
}

void C_RigidBodyManager::DestroyLink(C_BodyLink* link)
{
    // Only links this manager lists are deleted.
    if (RemoveFromBack(m_links, link))
        delete link;
}

void C_RigidBodyManager::RemoveActive(C_RigidBody* body)
{
    RemoveFromBack(m_active, body);
}

} // namespace sys::physics
