/*
 * Holds the render-time hooks. C_RenderQueueListener draws the forest once the scene's queue group
 * 5 ends, only for the main scene viewport and never in a shadow pass. GaussianListener uploads
 * blur offsets and weights into the first pass of each blur pass's material. RemoveCompositors
 * detaches that listener and removes the shadow-blur compositor recorded in g_ShadowBlur from the
 * first shadow texture's viewport.
 */
#include "core/RenderListeners.h"

#include "arbor/Forest.h"
#include "core/Application.h"
#include "core/EventListener.h"
#include "effects/GfxEffects.h"

#include <OgreCompositorManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreRenderQueueInvocation.h>
#include <OgreRenderSystem.h>
#include <OgreRenderTarget.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>

C_RenderQueueListener g_RenderQueueListener;
GaussianListener g_GaussianListener;
S_ShadowBlurRecord g_ShadowBlur;

namespace {
// The forest is drawn after the scene's opaque geometry.
constexpr Ogre::uint8 kForestQueueGroup = 5;
} // namespace

void C_RenderQueueListener::renderQueueEnded(Ogre::uint8 queueGroupId, const Ogre::String& invocation,
                                             bool& repeatThisInvocation)
{
    if (queueGroupId != kForestQueueGroup)
        return;
    // The forest is drawn only while the event listener is active and a forest exists.
    if (!g_EventListener || !g_EventListener->IsActive() || !g_ArborForest)
        return;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* renderSystem = root ? root->getRenderSystem() : nullptr;
    // Other viewports, such as shadow render targets, also end queue group 5; only the main scene
    // viewport draws the forest.
    if (!renderSystem || renderSystem->_getViewport() != GetSceneViewport())
        return;
    if (invocation == Ogre::RenderQueueInvocation::RENDER_QUEUE_INVOCATION_SHADOWS)
        return;
    RenderForest();
}

void GaussianListener::notifyMaterialSetup(Ogre::uint32 passId, Ogre::MaterialPtr& material)
{
    // Points at the selected pass's rows of four floats; pass ids other than the two blur passes
    // are ignored.
    const float(*offsets)[4] = nullptr;
    if (passId == kHorizontalPass)
        offsets = horizontalOffsets;
    else if (passId == kVerticalPass)
        offsets = verticalOffsets;
    else
        return;
    if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
        return;
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    if (!pass->hasFragmentProgram())
        return;
    Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
    // A program without these constants is left alone rather than failing the frame.
    if (params->_findNamedConstantDefinition("sampleOffsets[0]"))
        params->setNamedConstant("sampleOffsets[0]", &offsets[0][0], kSamples, 4);
    if (params->_findNamedConstantDefinition("sampleWeights[0]"))
        params->setNamedConstant("sampleWeights[0]", &weights[0][0], kSamples, 4);
}

void RemoveCompositors()
{
    // Without a recorded blur there is nothing to remove, and a second call returns here because
    // the record was reset below.
    if (!g_ShadowBlur.recorded || !g_MainSceneManager)
        return;
    Ogre::TexturePtr texture = g_MainSceneManager->getShadowTexture(0);
    Ogre::Viewport* viewport = nullptr;
    if (texture && texture->getBuffer() && texture->getBuffer()->getRenderTarget())
        viewport = texture->getBuffer()->getRenderTarget()->getViewport(0);
    // The listener is detached before the compositor goes, so no material setup reaches a removed
    // instance.
    if (g_ShadowBlur.instance)
        g_ShadowBlur.instance->removeListener(&g_GaussianListener);
    if (viewport) {
        Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
        compositors.setCompositorEnabled(viewport, g_ShadowBlur.compositorName, false);
        compositors.removeCompositor(viewport, g_ShadowBlur.compositorName);
        // The whole chain of the shadow viewport is removed, not just this compositor.
        compositors.removeCompositorChain(viewport);
    }
    // The record is reset even when no viewport was found, so the blur counts as removed.
    g_ShadowBlur = S_ShadowBlurRecord();
    texture.reset();
}
