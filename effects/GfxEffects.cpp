/*
 * Stores the effect settings it is handed: the shadow colour, the lightmap corner with its four
 * tile texture names, and the weather preset name. The update and apply methods and several free
 * functions have empty bodies. GetSceneViewport always returns the window's first viewport.
 */
#include "effects/GfxEffects.h"

#include "core/Log.h"
#include "core/ViewHelpers.h"

#include <OgreCamera.h>

void C_GfxEffects::cbOnInit()
{
    LogMessage("C_GfxEffects::cbOnInit()");
    // Start-up consists of a log line followed by Shutdown.
    Shutdown();
}

void C_GfxEffects::Shutdown() {}

void C_GfxEffects::UpdateView(float seconds) {}

void C_GfxEffects::SetupShadows(const float colour[3])
{
    // The caller must pass at least three floats.
    for (int i = 0; i < 3; ++i)
        shadowColour[i] = colour[i];
}

void C_GfxEffects::SetShadowDistance(float offset) {}

void C_GfxEffects::SetLightmapTextures(const float corner[2], const char* t00, const char* t01, const char* t10,
                                       const char* t11)
{
    lightmapCorner[0] = corner[0];
    lightmapCorner[1] = corner[1];
    const char* names[4] = {t00, t01, t10, t11};
    for (int i = 0; i < 4; ++i)
        lightmapTextures[i] = names[i] ? names[i] : "";
}

void C_GfxEffects::ApplyLightmapTextures(int mode) {}

void ApplyWeather(C_Mission* mission, C_GfxEffects* effects, const char* preset)
{
    // A null effects object is ignored, mission is not read, and a null preset records an empty
    // name.
    if (effects)
        effects->weatherName = preset ? preset : "";
}

Ogre::Viewport* GetSceneViewport()
{
    // No post-processing yet: the scene renders into the window's first viewport.
    return GetWindowViewport(0);
}

void ApplyViewDistance(Ogre::Camera* camera) {}

void SetReflectionCubeMap(C_Model* model, const char* name) {}

void AddFogPass(Ogre::Material* material) {}
