#pragma once

// The forest of the loaded scene.
class CArborForest;

// The current forest, null when the scene has none.
extern CArborForest* g_ArborForest;

// Draws the forest from the render-queue hook (after render-queue group 5).
void RenderForest();

// Loads the scene's forest with its near and far distances.
void CreateForest(float nearDistance, float farDistance);
// Destroys the scene's forest and its instances.
void DestroyForest();
// Passes the camera to the forest each frame.
void UpdateForestCamera(float seconds);
// Passes the fog colour and range to the forest when one exists.
void SetForestLight(const float colour[3], const float range[2]);

// The distances of the forest the scene asked for; wanted is false while the
// scene has no forest.
struct S_ForestRequest {
    bool wanted = false;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};
extern S_ForestRequest g_ForestRequest;

// The tree table of the tree colliders.
class C_ArborColider {
public:
    // Reads "tree_setup.xml" at start-up.
    static void LoadFromAppInit();
};
