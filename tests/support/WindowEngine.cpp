#include "support/WindowEngine.h"

#include <Ogre.h>

#include <cstdlib>

namespace tvtest {

WindowEngine::WindowEngine(const std::string& logFile, int width, int height)
{
    m_logManager = new Ogre::LogManager();
    m_logManager->createLog(logFile, true, false, false);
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
