#pragma once
// Helpers shared by the scene's own sources.

// Reports a step of the scene loading to the test hook, if one is set.
void SceneStep(const char* step);

// The settings' sun direction rule: unit length kept, otherwise divided by
// its length, and a (near) zero vector turned into a unit axis by its signs.
void NormaliseSunDirection(float direction[3]);

// The 2D form of the same rule for the camera's horizontal direction.
void NormaliseDirection2D(float direction[2]);

// The post-processing compositors are taken down before the scene camera is made.
void RemoveSceneCompositors();

// The application's forest-drawing flag (the input listener's active flag).
bool GetForestDrawing();
void SetForestDrawing(bool on);
