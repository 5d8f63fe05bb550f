#pragma once
// Rigid bodies: one ODE body (none while static) with a stored transform, its
// collision elements, listener slots and per-body damping and sleep settings.
#include "core/Math.h"
#include "physics/World.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

class C_RBElement;
class C_RBJoint;
class C_BodyLink;
class C_RigidBodyManager;

enum E_BodyState : uint32_t {
    kBodyStatic = 1,          // no ODE body; the geoms follow the stored transform
    kBodyPermanentStatic = 2, // made without mass; never dynamic
    kBodyOutOfSim = 4,        // not stepped; geoms and own space disabled
};

class C_RigidBody {
public:
    // Use C_RigidBodyManager::CreateBody; the static world body is made by the manager.
    C_RigidBody(C_RigidBodyManager& manager, float mass, dSpaceID parentSpace);
    virtual ~C_RigidBody();
    C_RigidBody(const C_RigidBody&) = delete;
    C_RigidBody& operator=(const C_RigidBody&) = delete;

    // mask: kBodyStatic and/or kBodyOutOfSim; other bits are only recorded.
    void MakeStatic(uint32_t mask);
    void MakeDynamic(uint32_t mask);
    uint32_t State() const { return m_flags; }
    bool IsStatic() const { return (m_flags & kBodyStatic) != 0; }
    bool IsPermanentlyStatic() const { return (m_flags & kBodyPermanentStatic) != 0; }
    bool IsOutOfSim() const { return (m_flags & kBodyOutOfSim) != 0; }

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled != 0; }
    bool IsAwake() const { return m_awake != 0; }
    bool HasMoved() const { return m_moved != 0; }

    // The stored body frame; SetTransform stores it and applies it.
    const S_Matrix34& Transform() const { return m_transform; }
    void SetTransform(const S_Matrix34& transform);
    void SetPosition(const S_Vector3& position);
    // ODE position = translation + rotation x centre-of-mass offset.
    void ApplyTransform();
    void SetCenterOfMass(const S_Vector3& offset);
    const S_Vector3& CenterOfMass() const { return m_comOffset; }

    void SetLinearVelocity(const S_Vector3& v);
    void SetAngularVelocity(const S_Vector3& w);
    const S_Vector3& LinearVelocity() const { return m_linearVel; }
    const S_Vector3& AngularVelocity() const { return m_angularVel; }
    const S_Vector3& PreviousLinearVelocity() const { return m_prevLinearVel; }
    const S_Vector3& PreviousAngularVelocity() const { return m_prevAngularVel; }
    const S_Vector3& LinearAcceleration() const { return m_linearAcc; }
    const S_Vector3& AngularAcceleration() const { return m_angularAcc; }

    void AddForceAtPos(const S_Vector3& force, const S_Vector3& point);
    // An impulse spread over one sub-step: the force is impulse / last sub-step.
    void AddScaledForceAtPos(const S_Vector3& impulse, const S_Vector3& point);
    void AddTorque(const S_Vector3& torque);
    S_Vector3 GetPointVelocity(const S_Vector3& worldPoint) const;
    S_Vector3 GetRelPointVelocity(const S_Vector3& bodyPoint) const;

    // 12 floats: a row-padded 3x3 tensor.
    void SetInertiaTensor(const float inertia[12]);
    const float* Inertia() const { return m_inertia; }
    void UpdateMass(bool recompute);
    void ComputeMassFromElements();
    float Mass() const { return float(m_mass.mass); }
    const dMass& MassRecord() const { return m_mass; }

    // Negative: the body manager's default (0.1).
    void SetAutoDisableThreshold(float threshold);
    float AutoDisableThreshold() const { return m_autoDisableThreshold; }

    void SetCollisionBits(uint32_t category);

    bool AddElement(C_RBElement* element);
    bool RemoveElement(C_RBElement* element);
    const std::vector<C_RBElement*>& Elements() const { return m_elements; }

    // Joints attached to this body (re-bound when it turns static or dynamic).
    void AddJoint(C_RBJoint* joint);
    void RemoveJoint(C_RBJoint* joint);
    const std::vector<C_RBJoint*>& Joints() const { return m_joints; }

    // Called by the world around each sub-step.
    void PreStep();
    void PostStep(float dt);
    void ApplyDamping(float dt);
    // Remembers dt, damps, refreshes the enabled byte and tells the
    // activation listener about a change.
    void UpdateActivity(float dt);

    dBodyID OdeBody() const { return m_odeBody; }
    dSpaceID Space() const { return m_space; }
    float LastSubStep() const { return m_lastSubStep; }

    // Bodies and elements this body never collides with (filled by links).
    std::vector<const void*> m_ignore;

    float m_linearDamping = 0.2f;
    float m_angularDamping = 0.2f;
    C_ContactEvent* m_contactListener = nullptr;
    I_BodyActivationListener* m_activationListener = nullptr;
    I_BodyMoveListener* m_moveListener = nullptr;
    // The owner's record (its entity), for game code; the layer never reads it.
    uintptr_t m_userWord = 0;

private:
    void CreateOdeBody();
    void ReplaceElements();

    C_RigidBodyManager* m_manager;
    std::vector<C_RBElement*> m_elements;
    std::vector<C_RBJoint*> m_joints;
    S_Matrix34 m_transform;
    S_Matrix34 m_reported;
    float m_inertia[12];
    S_Vector3 m_comOffset;
    S_Vector3 m_linearVel, m_angularVel;
    S_Vector3 m_prevLinearVel, m_prevAngularVel;
    S_Vector3 m_linearAcc, m_angularAcc;
    float m_autoDisableThreshold = 0.1f;
    uint32_t m_flags = kBodyOutOfSim;
    uint8_t m_awake = 0;
    uint8_t m_enabled = 0;
    uint8_t m_moved = 0;
    float m_lastSubStep = 1.0f;
    dBodyID m_odeBody = nullptr;
    dSpaceID m_space = nullptr;
    bool m_ownSpace = false;
    dMass m_mass;

    friend class C_RigidBodyManager;
};

class C_RigidBodyManager {
public:
    C_RigidBodyManager(dWorldID world, dSpaceID mainSpace);
    virtual ~C_RigidBodyManager();

    // enable: wake the ODE body at once.
    C_RigidBody* CreateBody(const S_Matrix34& transform, float mass, bool enable);
    void DestroyBody(C_RigidBody* body);
    void InitStaticBody(dSpaceID staticSpace);
    C_RigidBody* StaticBody() const { return m_staticBody; }

    C_BodyLink* CreateLink(C_RigidBody* a, C_RigidBody* b);
    void DestroyLink(C_BodyLink* link);
    const std::vector<C_BodyLink*>& Links() const { return m_links; }

    const std::vector<C_RigidBody*>& AllBodies() const { return m_bodies; }
    std::vector<C_RigidBody*>& ActiveBodies() { return m_active; }
    void RemoveActive(C_RigidBody* body);

    dWorldID OdeWorld() const { return m_world; }
    dSpaceID MainSpace() const { return m_mainSpace; }

    float m_defaultAutoDisableThreshold = 0.1f;
    float m_defaultLinearDamping = 0.2f;
    float m_defaultAngularDamping = 0.2f;

private:
    C_RigidBody* m_staticBody = nullptr;
    std::vector<C_RigidBody*> m_bodies;
    std::vector<C_RigidBody*> m_active;
    std::vector<C_BodyLink*> m_links;
    dWorldID m_world;
    dSpaceID m_mainSpace;
};

} // namespace sys::physics
