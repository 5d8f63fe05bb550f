#include "support/WindowEngine.h"

#include <Ogre.h>

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace tvtest {

namespace {

// The GL vendor library and driver are unloaded when the last context goes;
// their own start-up allocations then show as leaks in modules the leak
// checker cannot name, so no suppression can match them. Keeping them
// loaded lets the suppressions of the X and GL libraries apply.
void PinGlDriver()
{
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    for (const char* library : {"libGLX_mesa.so.0", "libGL.so.1", "libGLX.so.0",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

} // namespace

WindowEngine::WindowEngine(const std::string& logFile, int width, int height)
{
    PinGlDriver();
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
