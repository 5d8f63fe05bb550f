#pragma once
#include <string>

namespace Ogre {
class Root;
class SceneManager;
class RenderWindow;
class LogManager;
} // namespace Ogre

namespace tvtest {

// An engine root with the GL render system and a small window, for tests
// that need textures, GPU programs or rendering. Needs an X display (the test
// command runs everything under Xvfb); available() is false without one, and
// such tests skip.
class WindowEngine {
public:
    explicit WindowEngine(const std::string& logFile = "window_log.txt", int width = 64, int height = 64);
    ~WindowEngine();
    WindowEngine(const WindowEngine&) = delete;
    WindowEngine& operator=(const WindowEngine&) = delete;

    bool available() const { return m_window != nullptr; }
    Ogre::Root* root() const { return m_root; }
    Ogre::SceneManager* sceneManager() const { return m_sceneManager; }
    Ogre::RenderWindow* window() const { return m_window; }

private:
    Ogre::LogManager* m_logManager = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::SceneManager* m_sceneManager = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
};

} // namespace tvtest

// Skips the current test when no display is there to open a window on.
#define TV_REQUIRE_WINDOW(engine)                                   \
    do {                                                            \
        if (!(engine).available())                                  \
            GTEST_SKIP() << "no X display for the GL render system"; \
    } while (0)

namespace tvtest {

// The window as the game makes it: the root's automatically created 640 x 480
// window. With the main camera, the camera "__MainOgreCameraNew" shows in
// viewport 0 and the window globals the helpers read are set for the test's life.
class GameWindow {
public:
    explicit GameWindow(const std::string& logFile, bool withMainCamera = true);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    bool available() const { return m_window != nullptr; }
    Ogre::Root* root() const { return m_root; }
    Ogre::RenderWindow* window() const { return m_window; }
    Ogre::SceneManager* scene() const { return m_scene; }

private:
    Ogre::LogManager* m_log = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    bool m_setGlobals = false;
};

} // namespace tvtest
