/*
 * Starts the GL render system for tests that need real textures, GPU programs or drawing.
 * LoadGlRenderSystem gives up when DISPLAY is unset, and otherwise loads the GL and image-codec
 * plugins from the build's plugin folder and takes the first renderer found. WindowEngine creates
 * a window of the requested size by hand, plus a scene manager; GameWindow lets the root create
 * its 640 x 480 window and, with the main camera, sets the window globals until it is destroyed.
 * Both return early with a null window when no renderer is found, which is what available()
 * reports.
 */
#include "support/WindowEngine.h"

#include "core/ViewHelpers.h"
#include "support/HeadlessEngine.h"

#include <Ogre.h>

#include <cstdlib>

namespace tvtest {

namespace {

// The GL render system and the image codecs; null without a display.
Ogre::RenderSystem* LoadGlRenderSystem(Ogre::Root* root)
{
    // Without an X display the GL plugin could not open a window, so no plugin is loaded at all.
    if (!std::getenv("DISPLAY"))
        return nullptr;
    root->loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/RenderSystem_GL");
    root->loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/Codec_STBI");
    // A plugin that loads but registers no renderer also yields null.
    return root->getAvailableRenderers().empty() ? nullptr : root->getAvailableRenderers().front();
}

} // namespace

WindowEngine::WindowEngine(const std::string& logFile, int width, int height)
{
    m_logManager = new Ogre::LogManager();
    m_logManager->createLog(PrivateLogPath(logFile), true, false, false);
    m_root = new Ogre::Root("", "", "");
    Ogre::RenderSystem* rs = LoadGlRenderSystem(m_root);
    if (!rs)
        return;
    m_root->setRenderSystem(rs);
    // false: no automatic window, since the window is created below with the requested size and
    // options.
    m_root->initialise(false);
    Ogre::NameValuePairList options;
    // The window is shown rather than hidden.
    options["hidden"] = "false";
    m_window = m_root->createRenderWindow("TrakVolt test", width, height, false, &options);
    m_sceneManager = m_root->createSceneManager();
}

WindowEngine::~WindowEngine()
{
    // Deleting the root shuts it down and frees its scene manager and window; the log manager is
    // deleted last so the shutdown can still log.
    delete m_root;
    delete m_logManager;
}

GameWindow::GameWindow(const std::string& logFile, bool withMainCamera)
{
    m_log = new Ogre::LogManager();
    m_log->createLog(PrivateLogPath(logFile), true, false, false);
    m_root = new Ogre::Root("", "", "");
    Ogre::RenderSystem* rs = LoadGlRenderSystem(m_root);
    if (!rs)
        return;
    // Set before initialise(true), which builds the automatic window from these options.
    rs->setConfigOption("Full Screen", "No");
    rs->setConfigOption("Video Mode", "640 x 480");
    m_root->setRenderSystem(rs);
    m_window = m_root->initialise(true, "TrakVolt test");
    m_scene = m_root->createSceneManager();
    if (withMainCamera) {
        m_window->addViewport(m_scene->createCamera("__MainOgreCameraNew"));
        // Read by helper code; the 640 x 480 here matches the video mode set above.
        g_RenderWindow = m_window;
        g_ScreenWidth = 640;
        g_ScreenHeight = 480;
        m_setGlobals = true;
    }
}

GameWindow::~GameWindow()
{
    // Only an object that set the globals clears them, so a GameWindow without the main camera
    // leaves them untouched.
    if (m_setGlobals) {
        g_RenderWindow = nullptr;
        g_ScreenWidth = g_ScreenHeight = 0;
    }
    delete m_root;
    delete m_log;
}

} // namespace tvtest
