/*
 * Wraps one engine particle system per frame. CreateSystem builds the system on the frame's node
 * from the template name and records the first emitter's values, and the Scale calls multiply
 * those recorded values onto every emitter. Frames handed to ReleaseWhenFinished wait in a global
 * list that holds one reference each. ReleaseFinishedParticles runs when the scene update's
 * countdown falls below zero and drops every entry whose emitters are all off.
 */
#include "scene/Particle.h"

#include "core/Log.h"
#include "core/Resources.h"

#include <OgreParticleEmitter.h>
#include <OgreParticleSystem.h>
#include <OgreParticleSystemManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

std::vector<C_Particle*> g_ParticleReleaseList;
float g_ParticleCheckTimer = 0.0f;

namespace {

// Particle systems draw after the scene's solid geometry.
constexpr Ogre::uint8 kParticleRenderQueue = 70;
// Systems are small effects around their frame: fixed bounds save the
// per-frame bounds update.
constexpr float kParticleBoundsHalfSize = 10.0f;

} // namespace

C_Particle::C_Particle() : C_Frame(static_cast<Ogre::SceneNode*>(nullptr)) {}

C_Particle::~C_Particle()
{
    DestroySystem();
    // Removes this frame's entry by moving the last entry into its place, so the list's order is
    // not kept.
    for (size_t i = g_ParticleReleaseList.size(); i-- > 0;) {
        if (g_ParticleReleaseList[i] == this) {
            g_ParticleReleaseList[i] = g_ParticleReleaseList.back();
            g_ParticleReleaseList.pop_back();
            break;
        }
    }
}

void C_Particle::CreateSystem()
{
    if (!m_system) {
        // Without a scene manager or a node no system is made, and the early return also skips the
        // emitter loop below.
        Ogre::SceneManager* sceneManager = GetFrameSceneManager();
        if (!sceneManager || !GetNode())
            return;
        if (!Ogre::ParticleSystemManager::getSingleton().getTemplate(m_templateName)) {
            LogMessage("particle template '%s' not found", m_templateName.c_str());
            return;
        }
        m_systemName = MakeUniqueName();
        m_system = sceneManager->createParticleSystem(m_systemName, m_templateName);
        GetNode()->attachObject(m_system);
        m_system->setRenderQueueGroup(kParticleRenderQueue);
        // The bounds are a fixed 20-unit cube centred on the node, with half size 10 on each axis.
        m_system->setBoundsAutoUpdated(false);
        const float h = kParticleBoundsHalfSize;
        m_system->setBounds(Ogre::AxisAlignedBox(-h, -h, -h, h, h, h));
        // Only the first emitter's values are recorded. The Scale calls write them to every
        // emitter, so a base rate of 40 with a factor of 0.5 gives each emitter 20, and repeated
        // calls do not compound.
        if (m_system->getNumEmitters() > 0) {
            Ogre::ParticleEmitter* first = m_system->getEmitter(0);
            m_baseMinVelocity = first->getMinParticleVelocity();
            m_baseMaxVelocity = first->getMaxParticleVelocity();
            m_baseEmissionRate = first->getEmissionRate();
            m_baseMinTimeToLive = first->getMinTimeToLive();
            m_baseMaxTimeToLive = first->getMaxTimeToLive();
        }
    }
    // Also runs for an existing system, so calling CreateSystem again restarts emitters stopped by
    // StopEmitters. With no emitters the start index is -1 and nothing runs.
    for (int i = static_cast<int>(m_system->getNumEmitters()) - 1; i >= 0; --i)
        m_system->getEmitter(static_cast<unsigned short>(i))->setEnabled(true);
}

void C_Particle::DestroySystem()
{
    if (!m_system)
        return;
    Ogre::SceneManager* sceneManager = m_system->_getManager();
    // A scene manager that is clearing its objects may have destroyed the
    // system already: only one it still lists under our pointer is ours.
    if (sceneManager && sceneManager->hasParticleSystem(m_systemName) &&
        sceneManager->getParticleSystem(m_systemName) == m_system) {
        if (m_system->isAttached())
            m_system->detachFromParent();
        sceneManager->destroyParticleSystem(m_system);
    }
    m_system = nullptr;
}

void C_Particle::StopEmitters()
{
    if (!m_system)
        return;
    for (int i = static_cast<int>(m_system->getNumEmitters()) - 1; i >= 0; --i)
        m_system->getEmitter(static_cast<unsigned short>(i))->setEnabled(false);
}

bool C_Particle::IsFinished() const
{
    if (!m_system)
        return true;
    // Only emitters are tested, so particles still alive after every emitter is off do not keep
    // the frame unfinished.
    for (unsigned short i = 0; i < m_system->getNumEmitters(); ++i)
        if (m_system->getEmitter(i)->getEnabled())
            return false;
    return true;
}

void C_Particle::ScaleEmissionRate(float factor)
{
    if (!m_system)
        return;
    for (unsigned short i = 0; i < m_system->getNumEmitters(); ++i)
        m_system->getEmitter(i)->setEmissionRate(m_baseEmissionRate * factor);
}

void C_Particle::ScaleVelocity(float factor)
{
    if (!m_system)
        return;
    for (unsigned short i = 0; i < m_system->getNumEmitters(); ++i)
        m_system->getEmitter(i)->setParticleVelocity(m_baseMinVelocity * factor, m_baseMaxVelocity * factor);
}

void C_Particle::ScaleTimeToLive(float factor)
{
    if (!m_system)
        return;
    for (unsigned short i = 0; i < m_system->getNumEmitters(); ++i)
        m_system->getEmitter(i)->setTimeToLive(m_baseMinTimeToLive * factor, m_baseMaxTimeToLive * factor);
}

void C_Particle::ReleaseWhenFinished(C_Particle* particle)
{
    if (!particle)
        return;
    // The sweep releases the reference taken here, so calling this twice adds two entries and two
    // references.
    particle->AddRef();
    g_ParticleReleaseList.push_back(particle);
}

void ReleaseFinishedParticles()
{
    g_ParticleCheckTimer = 2.0f;
    // Walking from the end means the entry moved into a freed slot is always one that was already
    // checked.
    for (size_t i = g_ParticleReleaseList.size(); i-- > 0;) {
        C_Particle* particle = g_ParticleReleaseList[i];
        if (!particle->IsFinished())
            continue;
        // The entry goes with the list's reference: a frame that other owners
        // keep alive must not be released again at the next sweep.
        g_ParticleReleaseList[i] = g_ParticleReleaseList.back();
        g_ParticleReleaseList.pop_back();
        // Release comes after the entry is gone, so a destructor run by it finds nothing of this
        // frame left in the list.
        particle->Release();
    }
}
