#pragma once

namespace Ogre {
class Viewport;
}

// Viewport N of the engine's automatically created window, or null.
Ogre::Viewport* GetWindowViewport(int index);
// Screen position (0..1) of a world point through the main camera; a point
// behind the camera gets x moved 2 to the left, off screen.
void WorldToScreen(const float world[3], float screen[2]);
// Heading of a direction against +Y, in 0..2*pi.
float Vec2Angle(float x, float y);
// Difference of the atan2 angles of two 2D vectors, each normalised first.
float AngleBetween2D(const float a[2], const float b[2]);
