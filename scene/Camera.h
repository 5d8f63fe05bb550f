#pragma once
#include "scene/Frame.h"

namespace Ogre {
class Camera;
}

// Kind 4: a frame carrying an engine camera. A camera that is being shown is
// never destroyed with its frame.
class C_Camera : public C_Frame {
public:
    // A new node and a camera of that name (a generated one when taken).
    explicit C_Camera(const char* name);
    // Over the camera's parent node (a new node when it has none), keeping
    // the camera. Aspect ratio and clip distances follow the camera shown in
    // the main window, when there is one.
    explicit C_Camera(Ogre::Camera* camera);

    int GetType() const override { return FRAME_CAMERA; }
    C_Frame* Create(const char* name) override { return new C_Camera(name); }
    // Lens settings, the base copy, and the auto-tracking target looked up
    // under root by its frame name.
    int CopyFrom(C_Frame* source, bool deep, C_Frame* root) override;

    // Shows this camera in the main window (and the scene viewport while
    // post-processing is on).
    void Activate();
    // Degrees, converted as the game has always done: degrees * pi / 180
    // divided by the main viewport's width / height.
    void SetFieldOfView(float degrees);

    Ogre::Camera* GetCamera() const { return m_camera; }

protected:
    ~C_Camera() override;

private:
    Ogre::Camera* m_camera = nullptr;
};
