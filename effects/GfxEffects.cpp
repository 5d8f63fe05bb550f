#include "effects/GfxEffects.h"

#include "core/Log.h"
#include "core/ViewHelpers.h"

void C_GfxEffects::cbOnInit()
{
    LogMessage("C_GfxEffects::cbOnInit()");
    Shutdown();
}

void C_GfxEffects::Shutdown() {}

void C_GfxEffects::UpdateView(float seconds) {}

Ogre::Viewport* GetSceneViewport()
{
    // No post-processing yet: the scene renders into the window's first viewport.
    return GetWindowViewport(0);
}
