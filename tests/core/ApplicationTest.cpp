// The whole application run under a virtual X server: start-up order, the
// package choice by profile options, a failing loader, and the real game
// binary driven from outside (window found, screenshot, keys, close button).
// Each run happens in a child process, as the game runs once per process.
#include "core/Application.h"
#include "core/FramePump.h"
#include "core/Log.h"
#include "game/Profiles.h"
#include "platform/Keyboard.h"
#include "support/HeadlessEngine.h"
#include "tools/lib/SampleMedia.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// What a desktop's close button sends (WindowCloseRequest.cpp).
bool SendWindowCloseRequest(unsigned long window);
// True once an X server answers on the display (WindowCloseRequest.cpp).
bool DisplayAcceptsClients(const char* display);

namespace {

using namespace std::chrono_literals;

// A virtual X server of the test's own, so that tests running side by side
// never see each other's game windows. DISPLAY points at it while it lives.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        // Display numbers from the process id, so that parallel tests rarely
        // meet; a number in use (lock file or socket) is skipped.
        for (int attempt = 0; attempt < 20 && m_display.empty(); ++attempt) {
            const int number = 300 + (getpid() * 7 + attempt * 13) % 3000;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock))
                continue;
            std::fflush(nullptr);
            pid_t server = fork();
            if (server == 0) {
                const std::string name = ":" + std::to_string(number);
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            if (server < 0)
                break;
            const auto end = std::chrono::steady_clock::now() + 10s;
            bool up = false, died = false;
            while (!up && !died && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(20ms);
                died = waitpid(server, nullptr, WNOHANG) == server;
                up = !died && std::filesystem::exists(socket) && DisplayAcceptsClients((":" + std::to_string(number)).c_str());
            }
            // The socket may be another server's that took the number at the
            // same moment: ours then ends at once on the lock.
            if (up) {
                std::this_thread::sleep_for(300ms);
                died = waitpid(server, nullptr, WNOHANG) == server;
                up = !died;
            }
            if (!up) {
                if (!died) {
                    kill(server, SIGTERM);
                    waitpid(server, nullptr, 0);
                }
                continue;
            }
            m_server = server;
            m_display = ":" + std::to_string(number);
        }
        if (!m_display.empty()) {
            if (const char* old = std::getenv("DISPLAY"))
                m_oldDisplay = old;
            setenv("DISPLAY", m_display.c_str(), 1);
        }
    }
    ~PrivateDisplay()
    {
        if (!m_oldDisplay.empty())
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }
    bool ok() const { return !m_display.empty(); }

private:
    pid_t m_server = -1;
    std::string m_display;
    std::string m_oldDisplay;
};

#define REQUIRE_PRIVATE_DISPLAY(name)                                      \
    PrivateDisplay name;                                                   \
    if (!name.ok())                                                        \
        GTEST_SKIP() << "needs Xvfb for a virtual X server of its own"

// A folder with the sample media beside the run folder, and a data folder
// for the profiles.
struct S_RunFolders {
    tvtest::TempFolder temp;
    std::string run = temp / "run";
    std::string data = temp / "data";
    std::string log = temp / "run/_log.txt";

    S_RunFolders()
    {
        std::filesystem::create_directories(run);
        std::filesystem::create_directories(data + "/Trakvolt");
        std::vector<std::string> errors;
        EXPECT_TRUE(tooling::GenerateSampleMedia(temp / "media", &errors));
    }

    std::string Log() const { return tvtest::ReadWholeFile(log); }
};

// Writes a profile "player" whose graphics options are all 0 but the ones given.
void WriteProfile(const S_RunFolders& folders, bool lowTexture, bool shadersHi)
{
    std::string xml = "<profile version=\"1.5\">\n<options_category>\n";
    for (int i = 0; i < 13; ++i) {
        float value = 0.0f;
        if (i == 0)
            value = 99.0f; // a video mode the render system does not offer: left alone
        if (i == 4)
            value = lowTexture ? 1.0f : 0.0f;
        if (i == 5)
            value = shadersHi ? 1.0f : 0.0f;
        xml += "<option current_state=\"" + std::to_string(value) + "\" />\n";
    }
    xml += "</options_category>\n</profile>\n";
    const std::string path = folders.data + "/Trakvolt/player.xml";
    tvtest::WriteWholeFile(path, xml);
    const uint32_t hash = ComputeProfileHash(path);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
    tvtest::WriteWholeFile(folders.data + "/Trakvolt/player.hsx", bytes);
}

void LogGroupLocations(const char* group)
{
    std::string line = std::string("locations ") + group + ":";
    for (const auto& location : Ogre::ResourceGroupManager::getSingleton().getResourceLocationList(group))
        line += " " + location.archive->getName();
    LogMessage("%s", line.c_str());
}

// Records every step; at the render loop it logs the package locations and
// raises the quit flag, so the loop ends at its first tick.
void RecordStepsAndQuit(const char* step)
{
    LogMessage("step %s", step);
    if (std::string(step) == "RenderLoop") {
        LogGroupLocations("texture");
        LogGroupLocations("sttexture");
        LogGroupLocations("shaders");
        g_QuitFlag = 1;
    }
}

void ThrowAtCarSetup(const char* step)
{
    LogMessage("step %s", step);
    if (std::string(step) == "C_Cars::LoadCarSetup")
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "car table missing", "ThrowAtCarSetup");
}

// Logs every key that reaches the key callback, then hands it on.
KeyCallback g_realKeyCallback = nullptr;
void LogKey(int keyCode)
{
    LogMessage("key %d", keyCode);
    g_realKeyCallback(keyCode);
}
// The menus' share of the keys, logged: what the global key handler passes on.
const S_KeyRoutes kLoggedRoutes = {
    [](int key) {
        LogMessage("menus %d", key);
        return false;
    },
    [](int index) { LogMessage("sound %d", index); },
    [](int page) { LogMessage("pda %d", page); },
    [](int key) { LogMessage("game %d", key); },
};

void RecordKeys(const char* step)
{
    if (std::string(step) == "RenderLoop") {
        g_realKeyCallback = g_KeyCallback;
        g_KeyCallback = LogKey;
        SetKeyRoutes(&kLoggedRoutes);
    }
}

pid_t StartChild(const S_RunFolders& folders, ApplicationStepHook hook)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folders.run.c_str()) != 0)
            _exit(3);
        setenv("XDG_DATA_HOME", folders.data.c_str(), 1);
        SetApplicationStepHook(hook);
        // The child ends here, without the test program's exit handlers;
        // the game binary's own run checks the end of a whole program.
        const int status = RunApplication();
        std::fflush(nullptr);
        _exit(status);
    }
    return child;
}

pid_t StartGameBinary(const S_RunFolders& folders)
{
    const std::string game =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "trakvolt").string();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folders.run.c_str()) != 0)
            _exit(3);
        setenv("XDG_DATA_HOME", folders.data.c_str(), 1);
        // Under the sanitizers: full stacks, so that the leak suppressions
        // recognise the GL driver's allocations through the engine's frames
        // after the driver has been unloaded.
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            setenv("ASAN_OPTIONS", (std::string(asan) + ":fast_unwind_on_malloc=0").c_str(), 1);
        execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    return child;
}

// The child's exit status, or -1 when it had to be killed after the timeout.
int WaitForExit(pid_t child, std::chrono::seconds timeout = 60s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(50ms);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The game window, found by its title; 0 when it did not appear in time or
// the game ended first.
unsigned long WaitForGameWindow(pid_t game, std::chrono::seconds timeout = 30s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        siginfo_t ended = {};
        if (waitid(P_PID, game, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == game)
            return 0; // the game is gone; its status stays for WaitForExit

        std::string found = RunCommand("xdotool search --name '^TrakVolt$' 2>/dev/null");
        if (!found.empty())
            return std::stoul(found);
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

bool WaitForLogLine(const S_RunFolders& folders, const std::string& line, std::chrono::seconds timeout = 20s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (folders.Log().find(line) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Every needle appears in the text, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& needles)
{
    size_t at = 0;
    for (const std::string& needle : needles) {
        size_t found = text.find(needle, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << needle << "\" missing or out of order in:\n" << text;
        at = found + needle.size();
    }
    return ::testing::AssertionSuccess();
}

const std::string kPrefix = "### KORVANE : ";

TEST(ApplicationRun, StartupAndShutdownInOrder)
{
    REQUIRE_PRIVATE_DISPLAY(display);
    S_RunFolders folders;
    ASSERT_EQ(WaitForExit(StartChild(folders, RecordStepsAndQuit)), 0);
    std::vector<std::string> order;
    // (The hook's "step InitEngine" comes before the log exists.)
    for (const char* line :
         {"step ScanProfiles", "step SetupEngine", "step LoadTyreNames", "step LoadMusicList",
          "step LoadEntityTables", "step AtlasManager::Load", "AtlasManager::Load", "step TextManager::Load",
          "TextManager::Load", "step C_GfxEffects::cbOnInit", "C_GfxEffects::cbOnInit()", "step C_Cars::LoadCarSetup",
          "C_Cars::LoadCarSetup()", "C_Cars::LoadTuning()", "step S_Profile::Load",
          "step C_ArborColider::LoadFromAppInit", "C_ArborColider::LoadFromAppInit()", "step C_ProfilesManager::Init",
          "C_ProfilesManager::Init()", "step OverlayManager::Init", "OverlayManager::Init", "step ModelProps::Init",
          "ModelProps::Init", "step C_Sound::LoadSoundTable", "step InstallCallbacks", "step RenderLoop",
          "shutdown: C_GameWorld::UnloadScene", "shutdown: C_GfxEffects::Shutdown", "shutdown: ModelProps::Clear",
          "shutdown: OverlayManager::DestroyLayers", "shutdown: MusicShutdown", "shutdown: ShutdownEngine",
          "shutdown: engine closed"})
        order.push_back(kPrefix + line);
    EXPECT_TRUE(InOrder(folders.Log(), order));
}

TEST(ApplicationRun, PackagesChosenByTheProfileOptions)
{
    REQUIRE_PRIVATE_DISPLAY(display);
    const struct {
        const char* what;
        bool profile;
        bool lowTexture;
        bool shadersHi;
        const char* texture;
        const char* sttexture;
        const char* shaders;
    } cases[] = {
        {"no profile", false, false, false, "../media/texture_uni.dtf ../media/texture_norm.dtf",
         "../media/st_norm.dtf", "../media/shadersI.dtf"},
        {"options off", true, false, false, "../media/texture_uni.dtf ../media/texture_norm.dtf",
         "../media/st_norm.dtf", "../media/shadersI.dtf"},
        {"low textures, high shaders", true, true, true, "../media/texture_uni.dtf ../media/texture_low.dtf",
         "../media/st_low.dtf", "../media/shadersII.dtf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S_RunFolders folders;
        if (c.profile)
            WriteProfile(folders, c.lowTexture, c.shadersHi);
        ASSERT_EQ(WaitForExit(StartChild(folders, RecordStepsAndQuit)), 0);
        const std::string log = folders.Log();
        EXPECT_NE(log.find(kPrefix + "locations texture: " + c.texture + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find(kPrefix + "locations sttexture: " + c.sttexture + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find(kPrefix + "locations shaders: " + c.shaders + "\n"), std::string::npos) << log;
        // The profile's video mode does not exist: skipped with a line, the start-up goes on.
        EXPECT_EQ(log.find("render option 'Video Mode': profile has no value") != std::string::npos, c.profile);
    }
}

TEST(ApplicationRun, EngineExceptionInALoaderEndsTheRunWithItsDescription)
{
    REQUIRE_PRIVATE_DISPLAY(display);
    S_RunFolders folders;
    EXPECT_EQ(WaitForExit(StartChild(folders, ThrowAtCarSetup)), 1);
    const std::string log = folders.Log();
    EXPECT_TRUE(InOrder(log, {kPrefix + "step C_Cars::LoadCarSetup", kPrefix + "FileNotFoundException: car table missing in ThrowAtCarSetup"}));
    for (const char* skipped : {"C_Cars::LoadCarSetup()", "C_Cars::LoadTuning()", "C_ArborColider::LoadFromAppInit()",
                                "step RenderLoop", "shutdown:"})
        EXPECT_EQ(log.find(skipped), std::string::npos) << skipped;
}

TEST(ApplicationRun, InjectedKeysReachTheGlobalKeyHandler)
{
    REQUIRE_PRIVATE_DISPLAY(display);
    S_RunFolders folders;
    pid_t child = StartChild(folders, RecordKeys);
    unsigned long window = WaitForGameWindow(child);
    ASSERT_NE(window, 0u) << "no game window; exit status " << WaitForExit(child, 1s) << "; log:\n" << folders.Log();
    ASSERT_TRUE(WaitForLogLine(folders, kPrefix + "ModelProps::Init"));
    std::this_thread::sleep_for(500ms);
    const std::string id = std::to_string(window);
    RunCommand("xdotool key --window " + id + " F2 alt+Return Escape t Return 2>/dev/null");
    EXPECT_TRUE(WaitForLogLine(folders, kPrefix + "menus 28"));
    EXPECT_TRUE(SendWindowCloseRequest(window));
    EXPECT_EQ(WaitForExit(child), 0);
    // Alt+Return reaches the key handler and goes no further; Return alone goes to the menus.
    EXPECT_TRUE(InOrder(folders.Log(), {kPrefix + "key 60", kPrefix + "menus 60", kPrefix + "key 56",
                                        kPrefix + "menus 56", kPrefix + "key 28", kPrefix + "key 1",
                                        kPrefix + "menus 1", kPrefix + "key 20", kPrefix + "menus 20",
                                        kPrefix + "key 28", kPrefix + "menus 28",
                                        kPrefix + "shutdown: ShutdownEngine"}));
    // The menus see Return only after Escape: Alt+Return never reached them.
    const std::string log = folders.Log();
    EXPECT_LT(log.find(kPrefix + "key 1\n"), log.find(kPrefix + "menus 28"));
}

TEST(ApplicationRun, GameBinaryOpensItsWindowAndClosesOnRequest)
{
    REQUIRE_PRIVATE_DISPLAY(display);
    S_RunFolders folders;
    pid_t game = StartGameBinary(folders);
    unsigned long window = WaitForGameWindow(game);
    ASSERT_NE(window, 0u) << "no game window; exit status " << WaitForExit(game, 1s) << "; log:\n" << folders.Log();
    ASSERT_TRUE(WaitForLogLine(folders, kPrefix + "ModelProps::Init"));
    std::this_thread::sleep_for(500ms);
    const std::string id = std::to_string(window);
    const std::string shot = folders.temp / "window.png";
    RunCommand("timeout 20 import -window root " + shot + " 2>/dev/null");
    EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0u, 0u);
    RunCommand("xdotool key --window " + id + " Return F1 alt+Return 2>/dev/null");
    EXPECT_TRUE(SendWindowCloseRequest(window));
    EXPECT_EQ(WaitForExit(game), 0);
    EXPECT_TRUE(InOrder(folders.Log(), {kPrefix + "OverlayManager::Init", kPrefix + "ModelProps::Init",
                                        kPrefix + "shutdown: C_GameWorld::UnloadScene",
                                        kPrefix + "shutdown: ShutdownEngine", kPrefix + "shutdown: engine closed"}));
}

} // namespace

namespace {

void LogDetailAndQuit(const char* step)
{
    if (std::string(step) == "ScanProfiles")
        LogMessage("log detail %d", static_cast<int>(Ogre::LogManager::getSingleton().getDefaultLog()->getLogDetail()));
    if (std::string(step) == "RenderLoop")
        g_QuitFlag = 1;
}

bool ShiftHeld()
{
    return true;
}

void ShiftHeldThenLogDetail(const char* step)
{
    if (std::string(step) == "InitEngine")
        platform::SetShiftQuery(ShiftHeld);
    LogDetailAndQuit(step);
}

void ShiftUpThenLogDetail(const char* step)
{
    if (std::string(step) == "InitEngine")
        platform::SetShiftQuery([] { return false; });
    LogDetailAndQuit(step);
}

TEST(ApplicationRun, ShiftAtStartSelectsTheMostDetailedLog)
{
    REQUIRE_PRIVATE_DISPLAY(display);
    const struct {
        ApplicationStepHook hook;
        const char* line;
    } cases[] = {{ShiftHeldThenLogDetail, "log detail 3"}, {ShiftUpThenLogDetail, "log detail 1"}};
    for (const auto& c : cases) {
        S_RunFolders folders;
        ASSERT_EQ(WaitForExit(StartChild(folders, c.hook)), 0);
        EXPECT_NE(folders.Log().find(kPrefix + c.line), std::string::npos) << c.line;
    }
}

TEST(AddResourceLocationRecursive, VisibleFoldersOnlyNoLinksFollowed)
{
    tvtest::TempFolder temp;
    tvtest::HeadlessEngine engine(temp / "log.txt");
    const std::string root = temp / "texts";
    for (const char* folder : {"a", "a/deep", "b", ".hidden", ".hidden/inner"})
        std::filesystem::create_directories(root + "/" + folder);
    tvtest::WriteWholeFile(root + "/plain.xml", "<table/>");
    std::filesystem::create_directory_symlink(root, root + "/b/loop");
    AddResourceLocationRecursive(root, "FileSystem", "table");
    std::set<std::string> locations;
    for (const auto& location : Ogre::ResourceGroupManager::getSingleton().getResourceLocationList("table"))
        locations.insert(location.archive->getName());
    EXPECT_EQ(locations, (std::set<std::string>{root, root + "/a", root + "/a/deep", root + "/b"}));
}

} // namespace

namespace {

TEST(ApplicationSetup, NoRenderSystemEndsTheSetUp)
{
    tvtest::TempFolder temp;
    tvtest::HeadlessEngine engine(temp / "log.txt");
    g_Root = engine.root();
    EXPECT_FALSE(SetupEngine());
    g_Root = nullptr;
    EXPECT_NE(engine.LogText().find(kPrefix + "no render system"), std::string::npos);
}

TEST(AddResourceLocationRecursive, MissingFolderAddsOnlyItself)
{
    tvtest::TempFolder temp;
    tvtest::HeadlessEngine engine(temp / "log.txt");
    AddResourceLocationRecursive(temp / "missing", "FileSystem", "custom_music");
    EXPECT_EQ(Ogre::ResourceGroupManager::getSingleton().getResourceLocationList("custom_music").size(), 1u);
}

} // namespace
