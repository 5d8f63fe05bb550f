#pragma once

// The cache of model templates and the animated model copies.
class C_ModelManager {
public:
    // Advances the animations of every visible animated model.
    static void UpdateAnimations(float seconds);
};
