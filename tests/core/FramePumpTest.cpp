/*
 * Tests the frame pump, the per-frame tick and the routing of keyboard, mouse and joystick input
 * through C_EventListener, on a headless engine. A render window subclass with settable state lets
 * each test mark the window closed, hidden or inactive. Recorder functions are installed as the
 * frame, key-route and capture callbacks, so each test reads back what reached them. The fixtures
 * set these globals in SetUp and clear them in TearDown, because the code under test reads the
 * window, callbacks and flags from globals and a value left over would leak into the next test.
 */
#include "core/Application.h"
#include "core/ControlBindings.h"
#include "core/EventListener.h"
#include "core/FramePump.h"
#include "core/ViewHelpers.h"
#include "core/audio/Sound.h"
#include "game/GameWorld.h"
#include "support/HeadlessEngine.h"

#include <OgreRenderWindow.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// A render window without a window system: the tests set whether it is
// closed, visible and active.
class FakeRenderWindow : public Ogre::RenderWindow {
public:
    // The values isClosed and isVisible report; destroy also sets closed.
    bool closed = false;
    bool visible = true;

    void create(const Ogre::String&, unsigned int, unsigned int, bool, const Ogre::NameValuePairList*) override {}
    void destroy() override { closed = true; }
    void resize(unsigned int, unsigned int) override {}
    void reposition(int, int) override {}
    bool isClosed() const override { return closed; }
    bool isVisible() const override { return visible; }
    void copyContentsToMemory(const Ogre::Box&, const Ogre::PixelBox&, FrameBuffer) override {}
    bool requiresTextureFlipping() const override { return false; }
};

std::vector<float> g_ticks;
void RecordTick(float seconds)
{
    g_ticks.push_back(seconds);
}

class FramePump : public ::testing::Test {
protected:
    // Installs the window and the tick recorder before the listener is made, and clears the quit
    // flag and the recorded ticks so no earlier test shows through.
    void SetUp() override
    {
        window = new FakeRenderWindow();
        g_RenderWindow = window;
        g_FrameCallback = RecordTick;
        g_QuitFlag = 0;
        g_ticks.clear();
        listener = new C_EventListener(nullptr);
    }
    void TearDown() override
    {
        // The listener goes first, while the globals still point at the window; the window is
        // freed last, after no global refers to it.
        delete listener;
        g_RenderWindow = nullptr;
        g_FrameCallback = nullptr;
        g_QuitFlag = 0;
        delete window;
    }

    // Each test its own log: tests run side by side in one folder.
    tvtest::TempFolder temp;
    tvtest::HeadlessEngine engine{temp / "log.txt"};
    FakeRenderWindow* window = nullptr;
    C_EventListener* listener = nullptr;
};

TEST(FrameClamp, WholeMillisecondsBetweenOneAndSeventyNine)
{
    const struct {
        float seconds;
        uint32_t ms;
    } cases[] = {
        {0.2f, 79},     {0.0004f, 1},  {0.0f, 1},     {0.0015f, 1},  {0.05f, 50},
        {0.0795f, 79},  {0.08f, 79},   {10.0f, 79},   {-0.01f, 79},  {std::numeric_limits<float>::quiet_NaN(), 79},
    };
    // Traced: 0.0015 s is 1.5 ms and 0.0795 s is 79.5 ms, both cut down to whole milliseconds
    // rather than rounded; 0.2 s and 10 s hit the ceiling of 79, 0.0004 s and zero are lifted to
    // 1, and negative or NaN input also gives 79.
    for (const auto& c : cases)
        EXPECT_EQ(ClampFrameMilliseconds(c.seconds), c.ms) << "seconds " << c.seconds;
}

TEST_F(FramePump, TicksWithTheClampedFrameTime)
{
    // The first argument is an engine time in milliseconds and the second the frame length in
    // seconds; the recorder gets the clamped milliseconds back as seconds, so 0.2 s arrives as
    // 0.079 and 0.0004 s as 0.001, while Pump returns true as long as the loop should go on.
    EXPECT_TRUE(listener->Pump(100000, 0.2f));
    EXPECT_TRUE(listener->Pump(100001, 0.0004f));
    EXPECT_TRUE(listener->Pump(100030, 0.03f));
    ASSERT_EQ(g_ticks.size(), 3u);
    EXPECT_FLOAT_EQ(g_ticks[0], 0.079f);
    EXPECT_FLOAT_EQ(g_ticks[1], 0.001f);
    EXPECT_FLOAT_EQ(g_ticks[2], 0.030f);
}

TEST_F(FramePump, TwoFramesInOneEngineMillisecondTickOnce)
{
    EXPECT_TRUE(listener->Pump(200000, 0.0001f));
    // The same engine millisecond as the frame before, so this call ticks nothing but still keeps
    // the loop running.
    EXPECT_TRUE(listener->Pump(200000, 0.0001f));
    EXPECT_EQ(g_ticks.size(), 1u);
}

TEST_F(FramePump, NoTickWhileInactive)
{
    // An inactive listener keeps the loop going without a tick, and ticking resumes once it is
    // active again.
    listener->SetActive(false);
    EXPECT_TRUE(listener->Pump(300000, 0.02f));
    EXPECT_TRUE(g_ticks.empty());
    listener->SetActive(true);
    EXPECT_TRUE(listener->Pump(300001, 0.02f));
    EXPECT_EQ(g_ticks.size(), 1u);
}

TEST_F(FramePump, QuitFlagAndClosedWindowEndTheLoop)
{
    // The quit flag, a closed window and a missing window each end the loop, and none of them
    // reaches a tick.
    g_QuitFlag = 1;
    EXPECT_FALSE(listener->Pump(400000, 0.02f));
    g_QuitFlag = 0;
    window->closed = true;
    EXPECT_FALSE(listener->Pump(400001, 0.02f));
    g_RenderWindow = nullptr;
    EXPECT_FALSE(GameTick(0.02f));
    EXPECT_TRUE(g_ticks.empty());
}

TEST_F(FramePump, HiddenWindowKeepsTheLoopWithoutAFrame)
{
    window->visible = false;
    // A hidden window skips the frame callback, yet GameTick still returns true.
    EXPECT_TRUE(GameTick(0.02f));
    EXPECT_TRUE(g_ticks.empty());
}

TEST_F(FramePump, TickZeroesTheMouseMovement)
{
    g_MouseMove[0] = 0.5f;
    g_MouseMove[1] = -0.25f;
    g_MouseMove[2] = 0.1f;
    // GameTick clears the mouse movement gathered since the last frame.
    EXPECT_TRUE(GameTick(0.02f));
    EXPECT_EQ(g_MouseMove[0], 0.0f);
    EXPECT_EQ(g_MouseMove[1], 0.0f);
    EXPECT_EQ(g_MouseMove[2], 0.0f);
}

TEST_F(FramePump, InactiveWindowLowersTheSoundLevel)
{
    SetSoundLevelTarget(1.0f);
    // This is the render window's own active flag, not the listener's; losing it lowers the sound
    // target to 0.15, and the target is set back to 1 because it outlives the test.
    window->setActive(false);
    GameFrameUpdate(0.02f);
    EXPECT_FLOAT_EQ(GetSoundLevelTarget(), 0.15f);
    SetSoundLevelTarget(1.0f);
}

TEST_F(FramePump, MouseMovementAsFractionsOfTheScreen)
{
    g_ScreenWidth = 800;
    g_ScreenHeight = 600;
    OIS::MouseState state;
    state.X.rel = 80;
    state.Y.rel = -60;
    state.Z.rel = 120;
    // Relative movement is divided by the screen size, 80 / 800 = 0.1 and -60 / 600 = -0.1, while
    // the wheel's 120 comes out as 0.12; the globals are reset after the checks.
    listener->mouseMoved(OIS::MouseEvent(nullptr, state));
    EXPECT_FLOAT_EQ(g_MouseMove[0], 0.1f);
    EXPECT_FLOAT_EQ(g_MouseMove[1], -0.1f);
    EXPECT_FLOAT_EQ(g_MouseMove[2], 0.12f);
    g_ScreenWidth = g_ScreenHeight = 0;
    g_MouseMove[0] = g_MouseMove[1] = g_MouseMove[2] = 0.0f;
}

// ---- key routing ----

struct S_Routed {
    // Every handler call in order, as the route name followed by its argument.
    std::vector<std::string> calls;
    std::set<int> menuKeys; // keys the menus take
};
S_Routed g_routed;

// One recorder per route in the field order of S_KeyRoutes; the menu recorder returns true for
// keys in menuKeys, which is how a case makes the menus take a key.
const S_KeyRoutes kRecorders = {
    [](int key) {
        g_routed.calls.push_back("menus " + std::to_string(key));
        return g_routed.menuKeys.count(key) != 0;
    },
    [](int index) { g_routed.calls.push_back("sound " + std::to_string(index)); },
    [](int page) { g_routed.calls.push_back("pda " + std::to_string(page)); },
    [](int key) { g_routed.calls.push_back("game " + std::to_string(key)); },
};

// Key state comes from the set so a case can hold Alt, and every joystick read reports failure.
class HeldKeys : public I_ControlDevices {
public:
    std::set<uint32_t> keys;
    bool IsKeyDown(uint32_t keyCode) const override { return keys.count(keyCode) != 0; }
    bool ReadJoystickButtons(uint32_t*) const override { return false; }
    bool ReadJoystickAxis(uint32_t, int*) const override { return false; }
    bool ReadJoystickHat(uint32_t, int*) const override { return false; }
};

std::vector<std::string> g_captured;
void RecordCapture(int kind, int code, int detail)
{
    g_captured.push_back(std::to_string(kind) + " " + std::to_string(code) + " " + std::to_string(detail));
}

class KeyRouting : public FramePump {
protected:
    void SetUp() override
    {
        // The base SetUp makes the listener first; then the routes and devices are installed and
        // g_KeyCallback is pointed at OnGlobalKey, the function the table exercises.
        FramePump::SetUp();
        SetKeyRoutes(&kRecorders);
        SetControlDevices(&held);
        g_routed = S_Routed();
        g_captured.clear();
        g_KeyCallback = OnGlobalKey;
    }
    void TearDown() override
    {
        // The routing globals and game-world flags are undone first, then the base TearDown
        // deletes the listener and the window.
        SetKeyRoutes(nullptr);
        SetControlDevices(nullptr);
        g_KeyCallback = nullptr;
        g_GameWorld.inGame = 0;
        *g_GameWorld.busyFlag = 0;
        FramePump::TearDown();
    }
    std::vector<std::string> Route(int key)
    {
        // Clears the record, sends one key press with no text, and returns the handler calls it
        // caused.
        g_routed.calls.clear();
        listener->keyPressed(OIS::KeyEvent(nullptr, static_cast<OIS::KeyCode>(key), 0));
        return g_routed.calls;
    }
    HeldKeys held;
};

using Calls = std::vector<std::string>;

TEST_F(KeyRouting, GlobalKeyTable)
{
    const struct {
        const char* what;
        bool inGame;
        bool busy;
        std::set<uint32_t> held;
        std::set<int> menuKeys;
        int key;
        Calls expected;
    } cases[] = {
        {"Alt+Return ignored", true, false, {OIS::KC_LMENU}, {}, OIS::KC_RETURN, {}},
        {"right Alt+Return ignored", false, false, {OIS::KC_RMENU}, {}, OIS::KC_RETURN, {}},
        {"Return to the menus first", true, false, {}, {}, OIS::KC_RETURN, {"menus 28", "game 28"}},
        {"menus take Return", true, false, {}, {OIS::KC_RETURN}, OIS::KC_RETURN, {"menus 28"}},
        {"F2 in a game", true, false, {}, {}, OIS::KC_F2, {"menus 60", "sound 8", "pda 2"}},
        {"F1 in a game", true, false, {}, {}, OIS::KC_F1, {"menus 59", "sound 8", "pda 1"}},
        {"F3 while busy", true, true, {}, {}, OIS::KC_F3, {"menus 61"}},
        {"F2 in the main menu", false, false, {}, {}, OIS::KC_F2, {"menus 60"}},
        {"Escape in the main menu", false, false, {}, {}, OIS::KC_ESCAPE, {"menus 1"}},
        {"T ignored", true, false, {}, {}, OIS::KC_T, {"menus 20"}},
        {"O ignored", true, false, {}, {}, OIS::KC_O, {"menus 24"}},
        {"Scroll Lock ignored", true, false, {}, {}, OIS::KC_SCROLL, {"menus 70"}},
        {"Pause ignored", true, false, {}, {}, OIS::KC_PAUSE, {"menus 197"}},
        {"Escape to the game", true, false, {}, {}, OIS::KC_ESCAPE, {"menus 1", "game 1"}},
        {"F4 to the game", true, true, {}, {}, OIS::KC_F4, {"menus 62", "game 62"}},
    };
    // The numbers in the expected strings are OIS key codes, such as 28 for Return, 1 for Escape
    // and 59 to 62 for F1 to F4. With either Alt held, Return reaches no handler at all; in every
    // other case the menus see the key first. F1 and F2 in a game that is not busy add sound 8 and
    // the pda page of the same number.
    for (const auto& c : cases) {
        g_GameWorld.inGame = c.inGame;
        *g_GameWorld.busyFlag = c.busy;
        held.keys = c.held;
        g_routed.menuKeys = c.menuKeys;
        EXPECT_EQ(Route(c.key), c.expected) << c.what;
    }
}

TEST_F(KeyRouting, CaptureTakesExactlyTheNextKey)
{
    g_GameWorld.inGame = 1;
    // The armed capture takes F2 ahead of every route, records kind 0 with code 60 and detail 0,
    // and disarms, so the next F2 is routed as usual.
    listener->ArmCapture(RecordCapture);
    EXPECT_TRUE(Route(OIS::KC_F2).empty());
    EXPECT_EQ(g_captured, (std::vector<std::string>{"0 60 0"}));
    EXPECT_FALSE(listener->IsCapturePending());
    EXPECT_EQ(Route(OIS::KC_F2), (Calls{"menus 60", "sound 8", "pda 2"}));
    EXPECT_EQ(g_captured.size(), 1u);
}

TEST_F(KeyRouting, NoKeysWhileInactive)
{
    // An inactive listener drops the key before even the menus see it.
    listener->SetActive(false);
    EXPECT_TRUE(Route(OIS::KC_ESCAPE).empty());
}

TEST_F(KeyRouting, JoystickCaptureTable)
{
    const struct {
        const char* what;
        int kind; // 1 axis, 2 button, 3 hat
        int index;
        int value;
        const char* expected; // null: no capture
    } cases[] = {
        {"axis at a quarter", 1, 0, 8191, nullptr},        // 8191/32767 = 0.24997
        {"axis at exactly 0.25 of the range", 1, 0, 8192, "1 0 0"}, // 0.250008 is above
        {"axis at 0.26", 1, 2, 8520, "1 2 0"},
        {"negative axis at 0.26", 1, 1, -8520, "1 1 1"},
        {"negative axis at 0.25", 1, 1, -8191, nullptr},
        {"button", 2, 5, 0, "2 5 0"},
        {"hat North", 3, 0, 1, "3 0 0"},
        {"hat South", 3, 1, 16, "3 1 1"},
        {"hat East", 3, 0, 256, "3 0 2"},
        {"hat West", 3, 0, 4096, "3 0 3"},
        {"hat North-east", 3, 0, 257, "3 0 4"},
        {"hat South-east", 3, 0, 272, "3 0 5"},
        {"hat North-west", 3, 0, 4097, "3 0 6"},
        {"hat South-west", 3, 0, 4112, "3 0 7"},
        {"hat centred", 3, 0, 0, nullptr},
    };
    // Axis detail 0 means the positive side and 1 the negative; hat details run 0 to 7 as North,
    // South, East, West, then North-east, South-east, North-west, South-west; a case that captures
    // nothing must leave the capture armed.
    for (const auto& c : cases) {
        g_captured.clear();
        // Armed again for each case, since a capture disarms itself once it fires.
        listener->ArmCapture(RecordCapture);
        OIS::JoyStickState state;
        // A default state has no axes, so four are made to cover the indexes up to 2.
        state.mAxes.resize(4);
        if (c.kind == 1)
            state.mAxes[c.index].abs = c.value;
        if (c.kind == 3)
            state.mPOV[c.index].direction = c.value;
        OIS::JoyStickEvent event(nullptr, state);
        if (c.kind == 1)
            listener->axisMoved(event, c.index);
        else if (c.kind == 2)
            listener->buttonPressed(event, c.index);
        else
            listener->povMoved(event, c.index);
        if (c.expected) {
            EXPECT_EQ(g_captured, (std::vector<std::string>{c.expected})) << c.what;
            EXPECT_FALSE(listener->IsCapturePending()) << c.what;
        } else {
            EXPECT_TRUE(g_captured.empty()) << c.what;
            EXPECT_TRUE(listener->IsCapturePending()) << c.what;
        }
    }
}

TEST(KeyText, EmptyWithoutAKeyboard)
{
    // With no keyboard device the text lookup gives an empty string, not null.
    EXPECT_STREQ(KeyTextToUtf(OIS::KC_A), "");
}

} // namespace
