#pragma once

namespace Ogre {
class Viewport;
}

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
};

// The viewport the scene renders into: viewport 0 of the render window
// without post-processing, the post-processing target's viewport with it.
Ogre::Viewport* GetSceneViewport();
