#pragma once

// The one loaded scene (frames, terrain, settings, static collision).
class C_Scene {
public:
    // Per-frame scene update while a menu covers the running game.
    void Update(float seconds);
};
