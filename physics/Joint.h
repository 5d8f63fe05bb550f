#pragma once
// Joints between two rigid bodies and their manager. The layer has one kind,
// C_UniversalRBJoint: six axes (three angular, three linear), each locked or
// free, from which it chooses the ODE joint to build.
#include "core/Math.h"

#include <ode/ode.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace sys::physics {

class C_RigidBody;
class C_BodyLink;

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

// One axis of a joint. Angles in radians, distances in metres.
struct S_JointAxis {
    float motorForce = 0.0f;    // largest motor force or torque
    float motorVelocity = 0.0f; // target velocity; 0 = no motor
    float stops[2] = {0.0f, 0.0f}; // high, low; kept symmetric around a centre by the setters
    float rest = 0.0f;          // the spring's rest angle or offset
    float stiffness = 0.0f;     // 0 = no spring
    float damping = 0.0f;       // 0 = no damping
    float reserved = FLT_MAX;
    uint8_t locked = 1;
};

enum E_JointFlags : uint32_t {
    kJointLinkFollows = 1, // the body link is on while built, off while detached
    kJointBuilt = 2,
    kJointWanted = 4,
    kJointReversed = 8,    // mirrors motor velocities, hinge stops and the hinge spring
    kJointRebuildPending = 16,
};

enum E_JointKind : int {
    kJointNone = 0,
    kJointFixed,
    kJointHinge,
    kJointUniversal,
    kJointBall,
    kJointSlider,
    kJointHinge2,
};

class C_UniversalRBJoint : public C_RBJoint {
public:
    // Use C_JointManager::CreateJoint. linkFollows: flag kJointLinkFollows.
    C_UniversalRBJoint(C_RigidBody* a, C_RigidBody* b, bool linkFollows);
    ~C_UniversalRBJoint() override;
    C_UniversalRBJoint(const C_UniversalRBJoint&) = delete;
    C_UniversalRBJoint& operator=(const C_UniversalRBJoint&) = delete;

    bool IsBuilt() const override { return (m_flags & kJointBuilt) != 0; }
    void AttachOdeJoint() override;
    void Update(float dt) override;
    void ForgetBody(const C_RigidBody* body) override;

    // Rebinds the joint to other bodies (nothing when all three are unchanged).
    void Attach(C_RigidBody* a, C_RigidBody* b, bool linkFollows);
    // Makes the ODE joint that the free axes call for (the old one is destroyed).
    void ChooseJointType();
    // Marks the joint wanted and builds it when it is not built and no
    // rebuild is pending.
    void CreateOdeJoint();
    // Detaches the ODE joints from the bodies (kept for the next build).
    void DestroyOdeJoint();
    // Ends a pending rebuild and builds when wanted.
    void Refresh();

    // False for an axis index above 2 or a locked axis.
    bool SetAngularLimit(int axis, float halfAngle);
    bool SetLinearLimit(int axis, float halfDistance);
    bool SetLinearOffset(int axis, float offset);
    bool SetAngularMotor(int axis, float velocity, float force);
    void ApplyLimitsAndMotors();

    E_JointKind Kind() const { return m_kind; }
    dJointID OdeJoint() const { return m_joint; }
    dJointID AngularMotor() const { return m_motor; }
    C_BodyLink* Link() const { return m_link; }

    // Written directly by the code that builds the joint.
    uintptr_t m_word = 0;
    S_JointAxis m_angular[3];
    S_JointAxis m_linear[3];
    S_Matrix34 m_frameA; // joint frame in A's coordinates: columns 0..2 the axes, column 3 the anchor
    S_Matrix34 m_frameB; // joint frame in B's coordinates
    uintptr_t m_word2 = 0;
    uint32_t m_flags = kJointLinkFollows;

private:
    void Build();
    void SetAnchorsAndAxes();
    void AttachToBodies(dJointID joint) const;
    void DestroyOdeObjects();
    void MarkLink();
    void UnmarkLink();
    int FreeAngularFromTop() const;
    int FreeAngularFromBottom() const;
    int FreeLinearFromTop() const;

    C_BodyLink* m_link = nullptr;
    dJointID m_joint = nullptr;
    dJointID m_motor = nullptr;
    E_JointKind m_kind = kJointNone;
};

class C_JointManager {
public:
    C_JointManager() = default;
    virtual ~C_JointManager();
    C_JointManager(const C_JointManager&) = delete;
    C_JointManager& operator=(const C_JointManager&) = delete;

    // linkFollows: the body link between the two is on only while the joint
    // is built; otherwise it is on from now until the joint is destroyed.
    C_UniversalRBJoint* CreateJoint(C_RigidBody* a, C_RigidBody* b, bool linkFollows);
    void DestroyJoint(C_RBJoint* joint);
    const std::vector<C_RBJoint*>& AllJoints() const { return m_joints; }

private:
    std::vector<C_RBJoint*> m_joints;
};

} // namespace sys::physics
