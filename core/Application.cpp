/*
 * Starts, runs and stops the game around a single Ogre root. InitEngine creates the log, the root,
 * the overlay system and the plugins, and starts the physics library. SetupEngine then configures
 * the first render system from the current profile, opens the window, builds the main scene
 * manager with texture shadows, the main camera and the viewports, registers the media packages
 * and starts sound. RunApplication calls these in order with the profile scan between them, loads
 * the global tables, runs the render loop and then unwinds. Each step first passes its name to the
 * optional step hook.
 */
#include "core/Application.h"

#include "arbor/Forest.h"
#include "core/EventListener.h"
#include "core/FramePump.h"
#include "core/GlobalGame.h"
#include "core/Log.h"
#include "core/ModelProps.h"
#include "core/Package.h"
#include "core/RenderListeners.h"
#include "core/Resources.h"
#include "core/TextHelpers.h"
#include "core/ViewHelpers.h"
#include "core/WindowMessages.h"
#include "core/audio/Music.h"
#include "core/audio/Sound.h"
#include "core/video/VideoTexture.h"
#include "effects/GfxEffects.h"
#include "physics/World.h"
#include "platform/Keyboard.h"
#include "scene/Entity.h"
#include "vehicles/Cars.h"
#include "vehicles/TyreNames.h"

#include <Ogre.h>
#include <OgreOverlaySystem.h>

#include <filesystem>
#include <system_error>

Ogre::Root* g_Root = nullptr;
Ogre::SceneManager* g_MainSceneManager = nullptr;
Ogre::OverlaySystem* g_OverlaySystem = nullptr;
C_EventListener* g_EventListener = nullptr;
uint8_t g_QuitFlag = 0;
FrameCallback g_FrameCallback = nullptr;
KeyCallback g_KeyCallback = nullptr;
float g_MouseMove[3] = {0.0f, 0.0f, 0.0f};
uint8_t g_ProfileScanFlag = 0;
uint8_t g_ModelPropsStarted = 0;

namespace {

// Null unless a test installs one, in which case Step does nothing.
ApplicationStepHook g_stepHook = nullptr;
// Created before the root in InitEngine and deleted after it in ShutdownEngine, so the root can
// write to the log until it is gone.
Ogre::LogManager* g_logManager = nullptr;

// The engine's Direct3D-era names for the render-system options the profile
// sets, and what the GL render system calls them.
struct S_RenderOption {
    const char* engineName;
    const char* glName;
    // Graphics option of the current profile whose choice text becomes the value given to the
    // render system.
    const char* profileKey;
};
// ConfigureRenderSystem tries engineName first and falls back to glName; only the anti-aliasing
// entry has two different names.
const S_RenderOption kRenderOptions[] = {
    {"Anti aliasing", "FSAA", "OptionGraphicsAntialias"},
    {"Full Screen", "Full Screen", "OptionGraphicsFullscreen"},
    {"VSync", "VSync", "OptionGraphicsVSync"},
    {"Video Mode", "Video Mode", "OptionGraphicsVideoMode"},
};

// Shadow texture of the main scene manager: one 2048 x 2048 texture.
constexpr Ogre::uint16 kShadowTextureSize = 2048;
// The viewports get z-orders 1 to 3, above the main viewport at z-order 0.
constexpr int kExtraViewports = 3;

void Step(const char* name)
{
    if (g_stepHook)
        g_stepHook(name);
}

// The shutdown steps leave a trace in the log.
void ShutdownStep(const char* name)
{
    Step(name);
    LogMessage("shutdown: %s", name);
}

void LoadPluginByName(Ogre::Root* root, const char* name)
{
    // The plugin file is the build-time plugin folder joined with the bare name; no extension is
    // added here.
    root->loadPlugin(std::string(TRAKVOLT_OGRE_PLUGIN_DIR) + "/" + name);
}

bool IsOptionOn(const char* key)
{
    S_Profile* profile = GetCurrentProfile();
    // False when no profile is selected, so without a profile SetupEngine takes the normal
    // textures and the first shader package.
    return profile && profile->IsOptionOn(OPTIONS_GRAPHICS, S_HashedName(key));
}

void ConfigureRenderSystem(Ogre::RenderSystem* renderSystem, const S_Profile& profile)
{
    const Ogre::ConfigOptionMap& known = renderSystem->getConfigOptions();
    for (const S_RenderOption& option : kRenderOptions) {
        // A render system that knows "Anti aliasing" gets that name, otherwise "FSAA" is tried; if
        // it knows neither, the option is logged and skipped.
        const char* name = known.count(option.engineName) ? option.engineName : option.glName;
        if (!known.count(name)) {
            LogMessage("render option '%s' unknown to %s: skipped", option.engineName,
                       renderSystem->getName().c_str());
            continue;
        }
        // A profile without a choice for this key leaves the render system's own value in place.
        const char* value = profile.GetOptionChoiceText(OPTIONS_GRAPHICS, S_HashedName(option.profileKey));
        if (!value) {
            LogMessage("render option '%s': profile has no value, skipped", option.engineName);
            continue;
        }
        // A refused value costs only that one option; the loop goes on with the rest.
        try {
            renderSystem->setConfigOption(name, value);
        } catch (const Ogre::Exception& e) {
            LogMessage("render option '%s' = '%s' refused: %s", name, value, e.getDescription().c_str());
        }
    }
}

void SetShadowMaterials(Ogre::SceneManager* scene)
{
    struct {
        const char* name;
        bool caster;
    } const kMaterials[] = {{"WendlorShadowReceiverProgramable", false}, {"WendlorShadowCasterProgramable", true}};
    for (const auto& entry : kMaterials) {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(entry.name);
        if (!material) {
            LogMessage("shadow material '%s' not found: the engine's default is used", entry.name);
            continue;
        }
        if (entry.caster)
            scene->setShadowTextureCasterMaterial(material);
        else
            scene->setShadowTextureReceiverMaterial(material);
    }
}

void AddPackage(const char* path, const char* group)
{
    // Every package is opened through the "Krv" archive type, so this may only run after
    // RegisterPackageArchives, as SetupEngine does.
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(path, "Krv", group);
}

} // namespace

void SetApplicationStepHook(ApplicationStepHook hook)
{
    g_stepHook = hook;
}

bool InitEngine()
{
    // The log manager comes first so that the log never echoes to the console.
    g_logManager = new Ogre::LogManager();
    // This is made the default log, with no debugger output and with file output on; because a log
    // manager already exists, the root reuses it.
    g_logManager->createLog("_log.txt", true, false, false);
    g_Root = new Ogre::Root("", "", "_log.txt");
    g_OverlaySystem = new Ogre::OverlaySystem();

    LoadPluginByName(g_Root, "RenderSystem_GL");
    LoadPluginByName(g_Root, "Plugin_OctreeSceneManager");
    LoadPluginByName(g_Root, "Plugin_ParticleFX");
    // The old engine decoded images itself.
    LoadPluginByName(g_Root, "Codec_STBI");

    // Holding Shift during start-up selects the most detailed log level.
    g_logManager->setLogDetail(platform::IsShiftHeld() ? Ogre::LL_BOREME : Ogre::LL_LOW);

    // This engine keeps the GPU programs its shadow techniques need as files
    // of its own (the old one had them built in).
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        std::string(TRAKVOLT_OGRE_MEDIA_DIR) + "/ShadowVolume", "FileSystem",
        Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);

    // The physics library lives as long as the engine.
    sys::physics::InitPhysicsLibrary();
    // Always true; a plugin that fails to load throws instead, and RunApplication's handler turns
    // that into exit status 1.
    return true;
}

bool SetupEngine()
{
    Ogre::Root* root = g_Root;
    const Ogre::RenderSystemList& systems = root->getAvailableRenderers();
    // Only the first listed renderer is ever used; with none listed, the check below fails and
    // setup returns false.
    if (!systems.empty()) {
        if (S_Profile* profile = GetCurrentProfile())
            ConfigureRenderSystem(systems.front(), *profile);
        // Without a profile the render system keeps its own configuration.
        root->setRenderSystem(systems.front());
    }
    if (!root->getRenderSystem()) {
        LogMessage("no render system");
        return false;
    }

    // Passing true makes the root create the window itself from the render system's configured
    // options.
    g_RenderWindow = root->initialise(true, "TrakVolt");
    // The shadow programs of the engine's internal group need a render system to parse.
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup(
        Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);

    Ogre::SceneManager* scene = root->createSceneManager("OctreeSceneManager", "__MainOgreSceneManager");
    g_MainSceneManager = scene;
    scene->addRenderQueueListener(&g_RenderQueueListener);
    scene->addRenderQueueListener(g_OverlaySystem);
    scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);
    // A single shadow texture, kShadowTextureSize pixels square.
    scene->setShadowTextureCount(1);
    scene->setShadowTextureConfig(0, kShadowTextureSize, kShadowTextureSize, Ogre::PF_X8R8G8B8);

    g_MainCamera = scene->createCamera("__MainOgreCameraNew");

    unsigned int width = 0, height = 0, depth = 0;
    int left = 0, top = 0;
    g_RenderWindow->getMetrics(width, height, depth, left, top);
    Ogre::Viewport* main = g_RenderWindow->addViewport(g_MainCamera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    // Three small viewports above the scene, without a camera until the game
    // gives them one: depth-only clears, no overlays, skies or shadows.
    for (int z = 1; z <= kExtraViewports; ++z) {
        Ogre::Viewport* viewport = g_RenderWindow->addViewport(nullptr, z, 0.0f, 0.0f, 1.0f, 1.0f);
        // The viewport at z-order z sits at left 0.12 times z, top 0.1, and covers 0.1 by 0.1 of
        // the window: z 1 at 0.12, z 3 at 0.36.
        viewport->setDimensions(0.12f * z, 0.1f, 0.1f, 0.1f);
        viewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
        viewport->setOverlaysEnabled(false);
        viewport->setSkiesEnabled(false);
        viewport->setShadowsEnabled(false);
    }
    // The screen size is the main viewport's actual pixel size, taken after all viewports are
    // added.
    g_ScreenWidth = main->getActualWidth();
    g_ScreenHeight = main->getActualHeight();

    AddResourceLocationRecursive("../media/texts", "FileSystem", "table");
    AddResourceLocationRecursive("../media/custom_music", "FileSystem", "custom_music");

    // Must come before the AddPackage calls below.
    RegisterPackageArchives();

    // texture_uni is added in both cases, and the low or normal texture set is added alongside it.
    AddPackage("../media/texture_uni.dtf", "texture");
    if (IsOptionOn("OptionGraphicsLowTexture")) {
        AddPackage("../media/texture_low.dtf", "texture");
        AddPackage("../media/st_low.dtf", "sttexture");
    } else {
        AddPackage("../media/texture_norm.dtf", "texture");
        AddPackage("../media/st_norm.dtf", "sttexture");
    }
    AddPackage("../media/table.dtf", "table");
    AddPackage("../media/st.dtf", "sttable");
    AddPackage("../media/sound.dtf", "sound");
    AddPackage(IsOptionOn("OptionGraphicsShadersHi") ? "../media/shadersII.dtf" : "../media/shadersI.dtf", "shaders");

    // Only these two groups are initialised here; the other groups registered above are not.
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("texture");
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("table");

    g_EventListener = new C_EventListener(g_RenderWindow);
    // Input is read through the listener's devices; ShutdownEngine clears this pointer before it
    // deletes the listener.
    SetControlDevices(&g_EventListener->GetControlDevices());

    FixFontAspect(nullptr);
    Ogre::MeshManager::getSingleton().setBoundsPaddingFactor(0.0f);
    // Frame times are averaged over the last second.
    root->setFrameSmoothingPeriod(1.0f);
    SetShadowMaterials(scene);
    g_MouseMove[0] = g_MouseMove[1] = g_MouseMove[2] = 0.0f;

    sys::audio::C_Sound::Init();
    return true;
}

void ShutdownEngine()
{
    sys::physics::ClosePhysicsLibrary();
    DestroyFullScreenVideo();
    DeleteVideoTextures();
    // Viewports are removed from the highest index down, so each removal leaves the lower indices
    // still valid.
    if (g_RenderWindow)
        for (int i = static_cast<int>(g_RenderWindow->getNumViewports()) - 1; i >= 0; --i)
            g_RenderWindow->removeViewport(g_RenderWindow->getViewport(static_cast<unsigned short>(i))->getZOrder());
    sys::audio::C_Sound::Shutdown();

    SetControlDevices(nullptr);
    delete g_EventListener;
    g_EventListener = nullptr;

    // The listeners are detached before the overlay system and the root are deleted.
    if (g_MainSceneManager) {
        g_MainSceneManager->removeRenderQueueListener(g_OverlaySystem);
        g_MainSceneManager->removeRenderQueueListener(&g_RenderQueueListener);
    }
    delete g_OverlaySystem;
    g_OverlaySystem = nullptr;
    delete g_Root;
    g_Root = nullptr;
    // Still logged, because the log manager outlives the root.
    LogMessage("shutdown: engine closed");
    g_RenderWindow = nullptr;
    g_MainCamera = nullptr;
    g_MainSceneManager = nullptr;
    UnregisterPackageArchives();
    delete g_logManager;
    g_logManager = nullptr;
}

void AddResourceLocationRecursive(const std::string& path, const std::string& type, const std::string& group)
{
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(path, type, group);
    std::error_code error;
    // The error_code overloads never throw: an unreadable folder or a failed step ends the walk of
    // that folder quietly.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        // Links are never followed, so a link loop cannot trap the walk.
        if (it->is_symlink(error) || !it->is_directory(error))
            continue;
        const std::string name = it->path().filename().string();
        // This also skips any hidden folder whose name begins with a dot.
        if (name.empty() || name[0] == '.')
            continue;
        // A folder is added before its sub-folders, so parents always precede their children in
        // the group.
        AddResourceLocationRecursive(path + "/" + name, type, group);
    }
}

void RunRenderLoop()
{
    Ogre::Root* root = g_Root;
    // Event times are cleared so the one-second frame-time average does not include the start-up.
    root->getRenderSystem()->_initRenderTargets();
    root->clearEventTimes();
    for (;;) {
        PumpWindowMessages(g_RenderWindow);
        // This is the only exit: the loop ends when a frame listener makes renderOneFrame return
        // false.
        if (!root->renderOneFrame())
            break;
    }
}

int RunApplication()
{
    try {
        Step("InitEngine");
        InitEngine();

        Step("ScanProfiles");
        // Raised only around the scan and the selection of the default player's profile.
        g_ProfileScanFlag = 1;
        g_ProfilesManager.ScanProfiles();
        char player[64];
        GetDefaultPlayerName(player);
        g_ProfilesManager.SelectProfile(player);
        g_ProfileScanFlag = 0;

        Step("SetupEngine");
        // On a failed setup, 1 is returned at once and none of the shutdown steps below run.
        if (!SetupEngine())
            return 1;

        Step("LoadTyreNames");
        LoadTyreNames();
        Step("LoadMusicList");
        LoadMusicList();
        Step("LoadEntityTables");
        LoadEntityTables(nullptr);
        Step("AtlasManager::Load");
        g_AtlasManager.Load();
        Step("TextManager::Load");
        g_TextManager.Load();
        Step("C_GfxEffects::cbOnInit");
        g_GameWorld.effects->cbOnInit();
        Step("C_Cars::LoadCarSetup");
        g_GameWorld.cars->LoadCarSetup();
        g_GameWorld.cars->LoadTuning();
        Step("S_Profile::Load");
        if (S_Profile* profile = GetCurrentProfile())
            profile->Load();
        Step("C_ArborColider::LoadFromAppInit");
        C_ArborColider::LoadFromAppInit();
        Step("C_ProfilesManager::Init");
        g_ProfilesManager.Init();
        Step("OverlayManager::Init");
        g_OverlayManager.Init();
        Step("ModelProps::Init");
        LogMessage("ModelProps::Init");
        // Clear runs only when the model-property cache was already started before.
        if (g_ModelPropsStarted)
            ModelProps::Clear();
        g_ModelPropsStarted = 1;
        Step("C_Sound::LoadSoundTable");
        sys::audio::C_Sound::LoadSoundTable();

        Step("InstallCallbacks");
        // Installed only once every table has been loaded, right before the loop starts.
        g_FrameCallback = GameFrameUpdate;
        g_KeyCallback = OnGlobalKey;

        Step("RenderLoop");
        RunRenderLoop();

        // The shutdown steps are logged, and they run only after the render loop has ended
        // normally.
        ShutdownStep("C_GameWorld::UnloadScene");
        g_GameWorld.UnloadScene();
        ShutdownStep("C_GfxEffects::Shutdown");
        g_GameWorld.effects->Shutdown();
        ShutdownStep("ModelProps::Clear");
        ModelProps::Clear();
        ShutdownStep("OverlayManager::DestroyLayers");
        g_OverlayManager.DestroyLayers();
        ShutdownStep("MusicShutdown");
        MusicShutdown();
        ShutdownStep("ShutdownEngine");
        ShutdownEngine();
    } catch (const Ogre::Exception& e) {
        LogMessage("%s", e.getFullDescription().c_str());
        return 1;
    }
    return 0;
}
