#pragma once
#include <string>

namespace Ogre {
class Camera;
class Material;
class Viewport;
} // namespace Ogre

class C_Mission;
class C_Model;

// The game world's effects object: weather presets, tapes and the
// view-dependent effects.
class C_GfxEffects {
public:
    // Start-up: re-applies the current weather, shuts the effects down,
    // creates the tape manager and loads the effect tables.
    void cbOnInit();
    // Deletes every weather preset and the tape manager.
    void Shutdown();
    // Per rendered frame, the view-dependent effects.
    void UpdateView(float seconds);

    // Shadow colour of the shadow-receiver material.
    void SetupShadows(const float colour[3]);
    // Applies the scene's shadow distance plus offset.
    void SetShadowDistance(float offset);
    // The lightmap origin and the four tile textures around the camera.
    void SetLightmapTextures(const float corner[2], const char* t00, const char* t01, const char* t10,
                             const char* t11);
    // Re-applies the stored lightmap textures.
    void ApplyLightmapTextures(int mode);

    std::string dirtName;      // "dirt" "name" of the scene table
    float dirtDivisor = 0.0f;  // "dirt" "faster_time"
    float shadowColour[3] = {0.0f, 0.0f, 0.0f};
    std::string weatherName;   // the weather preset applied last, empty for the default weather
    float lightmapCorner[2] = {0.0f, 0.0f};
    std::string lightmapTextures[4];
};

// Applies a weather preset by name, or the default weather with none.
void ApplyWeather(C_Mission* mission, C_GfxEffects* effects, const char* preset);

// The viewport the scene renders into: viewport 0 of the render window
// without post-processing, the post-processing target's viewport with it.
Ogre::Viewport* GetSceneViewport();

// Applies the loaded scene's view distance to the camera.
void ApplyViewDistance(Ogre::Camera* camera);

// With no model: sets name on every cubic texture unit whose name differs;
// with a model, on those of the model's materials.
void SetReflectionCubeMap(C_Model* model, const char* name);

// Appends the fog pass to technique 0 of a material.
void AddFogPass(Ogre::Material* material);
