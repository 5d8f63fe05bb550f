#include "core/Application.h"

#include "core/Log.h"

#include <Ogre.h>

#include <cstdio>

// Bare start-up until the full application run lands: opens the game window
// and renders until the player closes it.
int RunApplication()
{
    try {
        auto* logs = new Ogre::LogManager();
        logs->createLog("_log.txt", true, false, false);
        Ogre::Root root("", "", "");
        root.loadPlugin(TRAKVOLT_OGRE_PLUGIN_DIR "/RenderSystem_GL");
        const Ogre::RenderSystemList& systems = root.getAvailableRenderers();
        if (systems.empty()) {
            LogMessage("no render system");
            delete logs;
            return 1;
        }
        root.setRenderSystem(systems.front());
        root.initialise(false);
        Ogre::RenderWindow* window = root.createRenderWindow("TrakVolt", 800, 600, false);
        Ogre::SceneManager* scene = root.createSceneManager();
        Ogre::Camera* camera = scene->createCamera("__MainOgreCameraNew");
        window->addViewport(camera)->setBackgroundColour(Ogre::ColourValue(0.2f, 0.3f, 0.4f));
        root.startRendering();
        root.shutdown();
    } catch (const Ogre::Exception& e) {
        std::fprintf(stderr, "%s\n", e.getFullDescription().c_str());
        return 1;
    }
    return 0;
}
