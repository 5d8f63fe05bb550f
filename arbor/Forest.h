#pragma once

// The forest of the loaded scene.
class CArborForest;

// The current forest, null when the scene has none.
extern CArborForest* g_ArborForest;

// Draws the forest from the render-queue hook (after render-queue group 5).
void RenderForest();

// The tree table of the tree colliders.
class C_ArborColider {
public:
    // Reads "tree_setup.xml" at start-up.
    static void LoadFromAppInit();
};
