#pragma once
#include "scene/Frame.h"

#include <string>
#include <vector>

namespace Ogre {
class ParticleSystem;
}

// Kind 5: a frame carrying one engine particle system made from a template.
// The scaling operations multiply the values the first emitter had when the
// system was created (the base values).
class C_Particle : public C_Frame {
public:
    // Over a new node; no system yet, no template.
    C_Particle();

    int GetType() const override { return FRAME_PARTICLE; }
    // Particle frames are not copied.
    C_Frame* Create(const char* name) override { return nullptr; }
    int CopyFrom(C_Frame* source, bool deep, C_Frame* root) override { return 0; }

    // Makes the system when there is none (a missing template is logged and
    // leaves none); then enables every emitter.
    void CreateSystem();
    void DestroySystem();
    void StopEmitters();
    // No system, or no emitter enabled.
    bool IsFinished() const;
    void ScaleEmissionRate(float factor);
    void ScaleVelocity(float factor);
    void ScaleTimeToLive(float factor);

    // Hands the frame to the release list, which takes a reference; the
    // caller then releases its own.
    static void ReleaseWhenFinished(C_Particle* particle);

    void SetTemplateName(const std::string& name) { m_templateName = name; }
    const std::string& GetTemplateName() const { return m_templateName; }
    int GetParticleKind() const { return m_kind; }
    void SetParticleKind(int kind) { m_kind = kind; }
    Ogre::ParticleSystem* GetSystem() const { return m_system; }

protected:
    ~C_Particle() override;

private:
    Ogre::ParticleSystem* m_system = nullptr;
    [[maybe_unused]] uint32_t m_word = 0; // kept for the record layout; nothing reads it
    std::string m_templateName;
    std::string m_systemName;
    float m_baseMinVelocity = 0.0f;
    float m_baseMaxVelocity = 0.0f;
    float m_baseEmissionRate = 0.0f;
    float m_baseMinTimeToLive = 0.0f;
    float m_baseMaxTimeToLive = 0.0f;
    int m_kind = 0; // which modifier curves the effects apply
};

// Particle frames waiting for their emitters to stop; each entry holds one reference.
extern std::vector<C_Particle*> g_ParticleReleaseList;
// Seconds to the next sweep; the scene update counts it down.
extern float g_ParticleCheckTimer;

// Restarts the 2-second timer and releases every finished frame of the list.
void ReleaseFinishedParticles();
