#pragma once
// Joints between two rigid bodies and their manager.
#include "core/Math.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

class C_RigidBody;

class C_RBJoint {
public:
    virtual ~C_RBJoint() = default;
    virtual bool IsBuilt() const { return false; }
    // Re-binds the ODE joint after a body turned static or dynamic.
    virtual void AttachOdeJoint() {}
    // Springs and dampers, once per sub-step before collision.
    virtual void Update(float dt) {}

    C_RigidBody* BodyA() const { return m_bodyA; }
    C_RigidBody* BodyB() const { return m_bodyB; }
    // The body is going away: the joint lets go of it.
    virtual void ForgetBody(const C_RigidBody* body);

protected:
    C_RigidBody* m_bodyA = nullptr;
    C_RigidBody* m_bodyB = nullptr;
};

class C_JointManager {
public:
    C_JointManager() = default;
    virtual ~C_JointManager();
    C_JointManager(const C_JointManager&) = delete;
    C_JointManager& operator=(const C_JointManager&) = delete;

    // Takes a joint made elsewhere into the stepped list (owned).
    void AddJoint(C_RBJoint* joint);
    void DestroyJoint(C_RBJoint* joint);
    const std::vector<C_RBJoint*>& AllJoints() const { return m_joints; }

protected:
    std::vector<C_RBJoint*> m_joints;
};

} // namespace sys::physics
