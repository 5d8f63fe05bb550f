#include "physics/Joint.h"

#include "physics/RigidBody.h"

namespace sys::physics {

void C_RBJoint::ForgetBody(const C_RigidBody* body)
{
    if (m_bodyA == body)
        m_bodyA = nullptr;
    if (m_bodyB == body)
        m_bodyB = nullptr;
}

C_JointManager::~C_JointManager()
{
    for (size_t i = m_joints.size(); i-- > 0;)
        delete m_joints[i];
}

void C_JointManager::AddJoint(C_RBJoint* joint)
{
    if (joint)
        m_joints.push_back(joint);
}

void C_JointManager::DestroyJoint(C_RBJoint* joint)
{
    for (size_t i = m_joints.size(); i-- > 0;) {
        if (m_joints[i] == joint) {
            m_joints[i] = m_joints.back();
            m_joints.pop_back();
            delete joint;
            return;
        }
    }
}

} // namespace sys::physics
