#pragma once

namespace Ogre {
class Camera;
class RenderWindow;
class Viewport;
} // namespace Ogre

// The window state the helpers read. The engine set-up of the application run
// fills these in; they stay null / 0 in tests that make no window.
extern Ogre::RenderWindow* g_RenderWindow; // the engine's automatically created window
extern Ogre::Camera* g_MainCamera;         // "__MainOgreCameraNew"
extern int g_ScreenWidth;                  // pixel size of viewport 0
extern int g_ScreenHeight;

// Viewport N of the engine's automatically created window, or null.
Ogre::Viewport* GetWindowViewport(int index);
// Screen position (0..1) of a world point through the main camera; a point
// behind the camera gets x moved 2 to the left, off screen.
void WorldToScreen(const float world[3], float screen[2]);
// Heading of a direction against +Y, in 0..2*pi.
float Vec2Angle(float x, float y);
// Difference of the atan2 angles of two 2D vectors, each normalised first.
float AngleBetween2D(const float a[2], const float b[2]);
