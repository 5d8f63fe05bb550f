/*
 * Wraps an engine camera in a scene frame and connects it to the main window's viewport. One
 * constructor creates a camera on the frame's node; the other adopts an existing camera and copies
 * lens settings from the shown one. The destructor never destroys the camera currently shown.
 * CopyFrom copies lens settings and re-links auto-tracking by frame name under a root. Activate
 * routes the camera into the viewports and the optional post-process and view-distance services.
 */
#include "scene/Camera.h"

#include "core/Resources.h"
#include "core/ViewHelpers.h"

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

namespace {

Ogre::Camera* ShownCamera()
{
    Ogre::Viewport* viewport = GetWindowViewport(0);
    return viewport ? viewport->getCamera() : nullptr;
}

} // namespace

C_Camera::C_Camera(const char* name) : C_Frame(name)
{
    Ogre::SceneManager* sceneManager = GetNode()->getCreator();
    std::string cameraName = GetData()->nodeName;
    // Camera names must be unique within a scene manager, so generated names are tried until one
    // is free.
    while (sceneManager->hasCamera(cameraName))
        cameraName = MakeUniqueName();
    m_camera = sceneManager->createCamera(cameraName);
    GetNode()->attachObject(m_camera);
}

C_Camera::C_Camera(Ogre::Camera* camera) : C_Frame(camera ? camera->getParentSceneNode() : nullptr), m_camera(camera)
{
    if (!m_camera)
        return;
    // A detached camera is hung on the frame's node so that it moves with the frame.
    if (!m_camera->getParentSceneNode())
        GetNode()->attachObject(m_camera);
    if (Ogre::Camera* shown = ShownCamera()) {
        if (shown != m_camera) {
            m_camera->setAspectRatio(shown->getAspectRatio());
            m_camera->setNearClipDistance(shown->getNearClipDistance());
            m_camera->setFarClipDistance(shown->getFarClipDistance());
        }
    }
}

C_Camera::~C_Camera()
{
    // The viewport still points at the shown camera, so destroying it here would leave the window
    // rendering through a freed camera.
    if (!m_camera || m_camera == ShownCamera())
        return;
    Ogre::SceneManager* sceneManager = m_camera->getSceneManager();
    // The engine may have destroyed its cameras already (a scene manager
    // going away): only a camera it still lists under our pointer is ours.
    const std::string& name = m_camera->getName();
    if (sceneManager && sceneManager->hasCamera(name) && sceneManager->getCamera(name) == m_camera)
        sceneManager->destroyCamera(m_camera);
    m_camera = nullptr;
}

int C_Camera::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    auto* camera = dynamic_cast<C_Camera*>(source);
    if (camera && camera->m_camera && m_camera) {
        Ogre::Camera* from = camera->m_camera;
        m_camera->setAspectRatio(from->getAspectRatio());
        m_camera->setNearClipDistance(from->getNearClipDistance());
        m_camera->setFarClipDistance(from->getFarClipDistance());
        m_camera->setFOVy(from->getFOVy());
    }
    C_Frame::CopyFrom(source, deep, root);
    // Tracking is rebuilt only when both frames hold cameras and a root is given.
    if (!camera || !camera->m_camera || !root)
        return 0;
    Ogre::SceneNode* sourceParent = camera->m_camera->getParentSceneNode();
    Ogre::SceneNode* target = sourceParent ? sourceParent->getAutoTrackTarget() : nullptr;
    C_Frame* targetFrame = FromNode(target);
    if (!targetFrame)
        return 0;
    // The copy tracks whichever frame under root shares the target's name. When none is found,
    // tracking is left unchanged.
    C_Frame* found = root->FindChild(targetFrame->GetName(), FIND_RECURSIVE);
    Ogre::SceneNode* parent = m_camera->getParentSceneNode();
    if (found && found->GetNode() && parent)
        parent->setAutoTracking(true, found->GetNode(), Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::ZERO);
    // Every path returns 0, whatever was copied.
    return 0;
}

void C_Camera::Activate()
{
    Ogre::Viewport* viewport = GetWindowViewport(0);
    if (!viewport || !m_camera)
        return;
    viewport->setCamera(m_camera);
    // The scene viewport receives the camera only while post-processing reports itself on.
    if (g_FrameServices.isPostProcessOn && g_FrameServices.isPostProcessOn()) {
        Ogre::Viewport* sceneViewport = g_FrameServices.sceneViewport ? g_FrameServices.sceneViewport() : nullptr;
        if (sceneViewport)
            sceneViewport->setCamera(m_camera);
        // The compositors are rebuilt for the new camera.
        if (g_FrameServices.setPostProcess) {
            g_FrameServices.setPostProcess(false);
            g_FrameServices.setPostProcess(true);
        }
    }
    if (g_FrameServices.applyViewDistance)
        g_FrameServices.applyViewDistance(m_camera);
}

void C_Camera::SetFieldOfView(float degrees)
{
    if (!m_camera)
        return;
    // Without a recorded viewport size (no window) the aspect counts as 1.
    float aspect = g_ScreenWidth > 0 && g_ScreenHeight > 0 ? float(g_ScreenWidth) / float(g_ScreenHeight) : 1.0f;
    // Degrees become radians and are then divided by the aspect. For example, 90 degrees on a
    // 1600x900 screen gives 1.5708 / 1.7778, about 0.884 radians of vertical field.
    m_camera->setFOVy(Ogre::Radian(degrees * (3.14159265f / 180.0f) / aspect));
}
