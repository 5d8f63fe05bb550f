#pragma once
#include <cstdint>
#include <string>

namespace Ogre {
class Root;
class SceneManager;
class OverlaySystem;
} // namespace Ogre

class C_EventListener;

// Runs the whole game: engine start-up, the ordered loading of the global
// tables, the render loop and the shutdown. Returns the process exit status:
// 0 after a normal run, 1 when the start-up failed (no render system) or an
// engine exception ended the run (its description is in the log).
int RunApplication();

bool InitEngine();
bool SetupEngine();
void ShutdownEngine();

// Adds a folder and every sub-folder below it (hidden ones and names starting
// with '.' excepted, symbolic links never followed) as resource locations.
void AddResourceLocationRecursive(const std::string& path, const std::string& type, const std::string& group);

// The engine's render loop: pumps the window's messages and renders frames
// until a frame listener ends the loop.
void RunRenderLoop();

using FrameCallback = void (*)(float seconds);
using KeyCallback = void (*)(int keyCode);

// Process-wide state of the application run.
extern Ogre::Root* g_Root;
extern Ogre::SceneManager* g_MainSceneManager;   // "__MainOgreSceneManager"
extern Ogre::OverlaySystem* g_OverlaySystem;
extern C_EventListener* g_EventListener;         // the input listener
extern uint8_t g_QuitFlag;                        // ends the render loop at the next tick
extern FrameCallback g_FrameCallback;             // GameFrameUpdate once installed
extern KeyCallback g_KeyCallback;                 // OnGlobalKey once installed
extern float g_MouseMove[3];                      // x, y as fractions of the screen, wheel
extern uint8_t g_ProfileScanFlag;                 // raised while the profiles are first scanned
extern uint8_t g_ModelPropsStarted;               // the model-property cache has been started

// Test seam: called with the name of every step of the application run
// before it runs ("InitEngine", "ScanProfiles", ..., "ShutdownEngine"). A
// hook may throw an engine exception to stand for a failing step.
using ApplicationStepHook = void (*)(const char* step);
void SetApplicationStepHook(ApplicationStepHook hook);
