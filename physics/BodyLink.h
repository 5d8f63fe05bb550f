#pragma once
// A switchable pair of bodies that must not collide with each other. Every
// joint makes one; the vehicle code makes others.
#include <cstdint>

namespace sys::physics {

class C_RigidBody;

class C_BodyLink {
public:
    C_BodyLink(C_RigidBody* a, C_RigidBody* b);
    virtual ~C_BodyLink();
    C_BodyLink(const C_BodyLink&) = delete;
    C_BodyLink& operator=(const C_BodyLink&) = delete;

    virtual void SetUserWord(uintptr_t word) { m_userWord = word; }
    virtual uintptr_t GetUserWord() const { return m_userWord; }
    // Both idempotent. Activating puts each body on the other's ignore list
    // (for a side whose mode is 0, 1 or 2); deactivating takes every copy off.
    virtual void Deactivate();
    virtual void Activate();

    bool IsActive() const { return m_active != 0; }
    C_RigidBody* BodyA() const { return m_bodyA; }
    C_RigidBody* BodyB() const { return m_bodyB; }
    // The body is going away: the link lets go of it.
    void ForgetBody(const C_RigidBody* body);

    uintptr_t m_userWord = 0;
    // A side whose mode is 0, 1 or 2 takes part; any other leaves it alone.
    int32_t m_sideModeA = 1;
    int32_t m_sideModeB = 1;

private:
    C_RigidBody* m_bodyA;
    C_RigidBody* m_bodyB;
    uint8_t m_active = 0;
};

} // namespace sys::physics
