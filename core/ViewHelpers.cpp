#include "core/ViewHelpers.h"

#include <Ogre.h>

#include <cmath>

Ogre::RenderWindow* g_RenderWindow = nullptr;
Ogre::Camera* g_MainCamera = nullptr;
int g_ScreenWidth = 0;
int g_ScreenHeight = 0;

Ogre::Viewport* GetWindowViewport(int index)
{
    Ogre::RenderWindow* window = g_RenderWindow;
    if (!window) {
        Ogre::Root* root = Ogre::Root::getSingletonPtr();
        window = root ? root->getAutoCreatedWindow() : nullptr;
    }
    if (!window || index < 0 || index >= static_cast<int>(window->getNumViewports()))
        return nullptr;
    return window->getViewport(static_cast<unsigned short>(index));
}

void WorldToScreen(const float world[3], float screen[2])
{
    screen[0] = screen[1] = 0.0f;
    if (!g_MainCamera)
        return;
    const Ogre::Matrix4 viewProjection = g_MainCamera->getProjectionMatrix() * g_MainCamera->getViewMatrix();
    const Ogre::Vector3 p = viewProjection * Ogre::Vector3(world[0], world[1], world[2]);
    screen[0] = (p.x + 1.0f) * 0.5f;
    screen[1] = (1.0f - p.y) * 0.5f;
    // Beyond the far side of the projection: the point is behind the camera.
    if (p.z > 1.0f)
        screen[0] -= 2.0f;
}

namespace {

// Makes a 2D vector unit length; a vector too short to normalise becomes the
// unit axis of its first non-zero component (+Y when both are zero).
void Normalise2D(float& x, float& y)
{
    const float lengthSq = x * x + y * y;
    if (std::fabs(lengthSq - 1.0f) <= 1e-8f)
        return;
    if (lengthSq >= 1e-8f) {
        const float length = std::sqrt(lengthSq);
        x /= length;
        y /= length;
        return;
    }
    if (x != 0.0f) {
        x = x > 0.0f ? 1.0f : -1.0f;
        y = 0.0f;
    } else {
        y = y < 0.0f ? -1.0f : 1.0f;
    }
}

} // namespace

float AngleBetween2D(const float a[2], const float b[2])
{
    float ax = a[0], ay = a[1], bx = b[0], by = b[1];
    Normalise2D(ax, ay);
    Normalise2D(bx, by);
    return std::atan2(ay, ax) - std::atan2(by, bx);
}

float Vec2Angle(float x, float y)
{
    const float direction[2] = {x, y};
    const float forward[2] = {0.0f, 1.0f};
    float angle = AngleBetween2D(direction, forward);
    if (angle < 0.0f)
        angle += 2.0f * 3.14159265f;
    return angle;
}
