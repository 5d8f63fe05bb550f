#pragma once
// The collision categories of the game's objects and the table that says
// which categories each one may touch. Every category is one bit; a pair of
// geoms is tested when the category of either meets the mask of the other.
#include <cstdint>

// Fills the physics world's category-to-mask table and the category words
// below. Called right after the world is made, before any element exists;
// nothing happens without a world. Calling it again writes the same values.
void InitCollisionMasks();

// Categories that game code gives its bodies (0 until InitCollisionMasks runs).
extern uint32_t g_CrashBodyCategory;        // elements of crash objects and pedestrians
extern uint32_t g_CrashBodyMassBoxCategory; // the short-lived box that sizes a crash-body owner
extern uint32_t g_CrashBodySpawnCategory;   // crash-body elements during their spawn window
extern uint32_t g_CarRayCategory;           // the car's wheel and body rays
extern uint32_t g_CarBodyCategory;          // car parts and wheels, normal class
extern uint32_t g_CarAltCategory;           // car parts and wheels, alternative class
extern uint32_t g_CarPartCategory;          // a car part that got a body of its own
extern uint32_t g_CarSpareCategory;         // set, read by nobody
