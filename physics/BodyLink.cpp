/*
 * Puts two bodies on each other's ignore lists or takes them off. Activate pushes each body onto
 * the other's m_ignore for a side whose mode is 0, 1 or 2. Deactivate removes every copy of it,
 * and the destructor deactivates. ForgetBody lets go of a body that is going away but keeps the
 * link switched on.
 */
#include "physics/BodyLink.h"

#include "physics/RigidBody.h"

namespace sys::physics {

namespace {

bool SideTakesPart(int32_t mode)
{
    return mode >= 0 && mode <= 2;
}

// Walks backwards, so moving the last entry into slot i never skips an unvisited entry. The list's
// order is not kept.
void RemoveEvery(std::vector<const void*>& list, const void* item)
{
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == item) {
            list[i] = list.back();
            list.pop_back();
        }
    }
}

} // namespace

C_BodyLink::C_BodyLink(C_RigidBody* a, C_RigidBody* b) : m_bodyA(a), m_bodyB(b)
{
}

C_BodyLink::~C_BodyLink()
{
    Deactivate();
}

void C_BodyLink::Activate()
{
    if (m_active)
        return;
    m_active = 1;
    if (m_bodyA && SideTakesPart(m_sideModeA))
        m_bodyA->m_ignore.push_back(m_bodyB);
    if (m_bodyB && SideTakesPart(m_sideModeB))
        m_bodyB->m_ignore.push_back(m_bodyA);
}

void C_BodyLink::Deactivate()
{
    if (!m_active)
        return;
    m_active = 0;
    if (m_bodyA && SideTakesPart(m_sideModeA))
        RemoveEvery(m_bodyA->m_ignore, m_bodyB);
    if (m_bodyB && SideTakesPart(m_sideModeB))
        RemoveEvery(m_bodyB->m_ignore, m_bodyA);
}

void C_BodyLink::ForgetBody(const C_RigidBody* body)
{
    if (!body || (body != m_bodyA && body != m_bodyB))
        return;
    // Deactivate clears m_active while it cleans both ignore lists, so the earlier state is put
    // back once the body has been dropped.
    bool wasActive = IsActive();
    Deactivate();
    if (m_bodyA == body)
        m_bodyA = nullptr;
    if (m_bodyB == body)
        m_bodyB = nullptr;
    if (wasActive)
        m_active = 1; // still switched on for its owner; it names one body less
}

} // namespace sys::physics
