#pragma once
#include <OgreCompositorInstance.h>
#include <OgreRenderQueueListener.h>
#include <OgreTexture.h>

#include <string>

// Draws the forest after render-queue group 5 of the scene viewport.
class C_RenderQueueListener : public Ogre::RenderQueueListener {
public:
    void renderQueueStarted(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool& skipThisInvocation) override
    {
    }
    void renderQueueEnded(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool& repeatThisInvocation) override;
};

// The one render-queue listener of the main scene manager.
extern C_RenderQueueListener g_RenderQueueListener;

// Sets the sample offsets and weights of the separable shadow blur: pass 700
// blurs horizontally, pass 701 vertically.
class GaussianListener : public Ogre::CompositorInstance::Listener {
public:
    static constexpr int kSamples = 15;
    static constexpr Ogre::uint32 kHorizontalPass = 700;
    static constexpr Ogre::uint32 kVerticalPass = 701;

    void notifyMaterialSetup(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

    float weights[kSamples][4] = {};
    float horizontalOffsets[kSamples][4] = {};
    float verticalOffsets[kSamples][4] = {};
};

extern GaussianListener g_GaussianListener;

// The shadow-blur compositor set-up recorded by the code that installs it.
struct S_ShadowBlurRecord {
    bool recorded = false;
    std::string compositorName;
    Ogre::CompositorInstance* instance = nullptr;
    Ogre::TexturePtr shadowTexture;
};
extern S_ShadowBlurRecord g_ShadowBlur;

// Removes the recorded shadow-blur compositor set-up (nothing when none is recorded).
void RemoveCompositors();
