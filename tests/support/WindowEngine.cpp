#include "support/WindowEngine.h"

#include "core/ViewHelpers.h"
#include "support/HeadlessEngine.h"

#include <Ogre.h>

#include <cstdlib>

namespace tvtest {

WindowEngine::WindowEngine(const std::string& logFile, int width, int height)
{
    m_logManager = new Ogre::LogManager();
    m_logManager->createLog(PrivateLogPath(logFile), true, false, false);
    m_root = new Ogre::Root("", "", "");
    if (!std::getenv("DISPLAY"))
        return;
    m_root->loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/RenderSystem_GL");
    m_root->loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/Codec_STBI");
    if (m_root->getAvailableRenderers().empty())
        return;
    m_root->setRenderSystem(m_root->getAvailableRenderers().front());
    m_root->initialise(false);
    Ogre::NameValuePairList options;
    options["hidden"] = "false";
    m_window = m_root->createRenderWindow("TrakVolt test", width, height, false, &options);
    m_sceneManager = m_root->createSceneManager();
}

WindowEngine::~WindowEngine()
{
    delete m_root;
    delete m_logManager;
}

} // namespace tvtest

namespace tvtest {

GameWindow::GameWindow(const std::string& logFile, bool withMainCamera)
{
    m_log = new Ogre::LogManager();
    m_log->createLog(PrivateLogPath(logFile), true, false, false);
    m_root = new Ogre::Root("", "", "");
    if (!std::getenv("DISPLAY"))
        return;
    m_root->loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/RenderSystem_GL");
    m_root->loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/Codec_STBI");
    if (m_root->getAvailableRenderers().empty())
        return;
    Ogre::RenderSystem* rs = m_root->getAvailableRenderers().front();
    rs->setConfigOption("Full Screen", "No");
    rs->setConfigOption("Video Mode", "640 x 480");
    m_root->setRenderSystem(rs);
    m_window = m_root->initialise(true, "TrakVolt test");
    m_scene = m_root->createSceneManager();
    if (withMainCamera) {
        m_window->addViewport(m_scene->createCamera("__MainOgreCameraNew"));
        g_RenderWindow = m_window;
        g_ScreenWidth = 640;
        g_ScreenHeight = 480;
        m_setGlobals = true;
    }
}

GameWindow::~GameWindow()
{
    if (m_setGlobals) {
        g_RenderWindow = nullptr;
        g_ScreenWidth = g_ScreenHeight = 0;
    }
    delete m_root;
    delete m_log;
}

} // namespace tvtest
