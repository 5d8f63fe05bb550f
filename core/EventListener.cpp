/*
 * Bridges the input library and the engine's frame loop: the listener creates a keyboard, a mouse
 * and an optional joystick on the window, registers for frame events, and after each rendered
 * frame captures the devices so their buffered events reach the callbacks before the game is
 * ticked. Key presses go to the global key callback and mouse motion to the global mouse-move
 * values. While a capture is armed, the next key, joystick button, strong enough axis move or
 * known hat direction goes once to the capture callback instead. The nested Devices object polls
 * the same devices for the control bindings.
 */
#include "core/EventListener.h"

#include "core/Application.h"
#include "core/FramePump.h"
#include "core/Log.h"
#include "core/ViewHelpers.h"

#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreTimer.h>

#include <cmath>
#include <string>

namespace {

// A joystick axis completes a capture only beyond a quarter of its range.
constexpr float kCaptureAxisThreshold = 0.25f;

uint32_t EngineMilliseconds()
{
    // Engine timer in milliseconds, cut to 32 bits; Pump compares it with its previous reading.
    return static_cast<uint32_t>(Ogre::Root::getSingleton().getTimer()->getMilliseconds());
}

} // namespace

uint32_t ClampFrameMilliseconds(float timeSinceLastFrame)
{
    const float ms = timeSinceLastFrame * 1000.0f;
    // Negative times, NaN and anything of 80 ms or more count as 79 ms.
    if (!(ms >= 0.0f) || ms >= 80.0f)
        return 79;
    // Truncation drops fractions: 0.0164 s gives 16, while 0.0004 s gives 0.4 ms, truncated to 0
    // and returned as 1.
    const uint32_t whole = static_cast<uint32_t>(ms);
    return whole == 0 ? 1 : whole;
}

C_EventListener::C_EventListener(Ogre::RenderWindow* window)
{
    if (window) {
        size_t handle = 0;
        // The window's native handle, passed to the input library as text.
        window->getCustomAttribute("WINDOW", &handle);
        OIS::ParamList params;
        params.insert(std::make_pair(std::string("WINDOW"), std::to_string(handle)));
        // The player's desktop keeps its keyboard and pointer.
        params.insert(std::make_pair(std::string("x11_keyboard_grab"), std::string("false")));
        params.insert(std::make_pair(std::string("x11_mouse_grab"), std::string("false")));
        params.insert(std::make_pair(std::string("x11_mouse_hide"), std::string("false")));
        m_inputSystem = OIS::InputManager::createInputSystem(params);
        // Devices are created buffered, so their events arrive through the listener callbacks when
        // they are captured.
        m_mouse = static_cast<OIS::Mouse*>(m_inputSystem->createInputObject(OIS::OISMouse, true));
        m_keyboard = static_cast<OIS::Keyboard*>(m_inputSystem->createInputObject(OIS::OISKeyboard, true));
        try {
            // Creating a joystick throws when none is attached; the catch leaves the listener
            // working with keyboard and mouse only.
            m_joystick = static_cast<OIS::JoyStick*>(m_inputSystem->createInputObject(OIS::OISJoyStick, true));
        } catch (const OIS::Exception&) {
            m_joystick = nullptr; // no joystick is no error
        }

        unsigned int width = 0, height = 0, depth = 0;
        int left = 0, top = 0;
        window->getMetrics(width, height, depth, left, top);
        // Setting the mouse state's width and height to the window size makes the input library
        // clip absolute mouse positions to the window.
        const OIS::MouseState& mouseState = m_mouse->getMouseState();
        mouseState.width = static_cast<int>(width);
        mouseState.height = static_cast<int>(height);

        m_mouse->setEventCallback(this);
        m_keyboard->setEventCallback(this);
        if (m_joystick)
            m_joystick->setEventCallback(this);
        m_keyboard->setTextTranslation(OIS::Keyboard::Ascii);
    }

    // Starts the millisecond clock now so the first Pump compares against a real reading; without
    // an engine root it stays 0.
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
        m_lastTime = static_cast<uint32_t>(root->getTimer()->getMilliseconds());
    m_active = true;
    m_frameRateCap = 0;
    m_capturePending = false;

    // Registration needs both a window and a root; m_registered tells the destructor whether to
    // unregister.
    if (window && Ogre::Root::getSingletonPtr()) {
        Ogre::Root::getSingleton().addFrameListener(this);
        m_registered = true;
    }
}

C_EventListener::~C_EventListener()
{
    if (m_registered && Ogre::Root::getSingletonPtr())
        Ogre::Root::getSingleton().removeFrameListener(this);
    // Input objects are destroyed before the input system that made them.
    if (m_inputSystem) {
        if (m_mouse)
            m_inputSystem->destroyInputObject(m_mouse);
        if (m_keyboard)
            m_inputSystem->destroyInputObject(m_keyboard);
        if (m_joystick)
            m_inputSystem->destroyInputObject(m_joystick);
        OIS::InputManager::destroyInputSystem(m_inputSystem);
    }
}

bool C_EventListener::frameEnded(const Ogre::FrameEvent& event)
{
    // Capturing fires the buffered callbacks below, so this frame's key, mouse and capture events
    // are handled before the tick.
    if (m_mouse)
        m_mouse->capture();
    if (m_keyboard)
        m_keyboard->capture();
    if (m_joystick)
        m_joystick->capture();
    return Pump(EngineMilliseconds(), event.timeSinceLastFrame);
}

bool C_EventListener::Pump(uint32_t nowMilliseconds, float timeSinceLastFrame)
{
    if (!m_active)
        return true;
    // Two frames within one engine millisecond: the second one does no tick.
    if (nowMilliseconds == m_lastTime)
        return true;
    m_lastTime = nowMilliseconds;
    // Ticks with the clamped frame time in seconds, e.g. 16 ms gives 0.016; GameTick's result
    // decides whether rendering continues.
    return GameTick(static_cast<float>(ClampFrameMilliseconds(timeSinceLastFrame)) * 0.001f);
}

void C_EventListener::ArmCapture(InputCaptureCallback callback)
{
    m_captureCallback = callback;
    m_capturePending = true;
}

void C_EventListener::Capture(int deviceKind, int code, int detail)
{
    // The flag is cleared before the callback runs, so the capture fires once and the callback may
    // arm a new one.
    m_capturePending = false;
    if (m_captureCallback)
        m_captureCallback(deviceKind, code, detail);
}

bool C_EventListener::keyPressed(const OIS::KeyEvent& event)
{
    if (!m_active)
        return true;
    // While a capture is armed, the key goes to the capture as device kind 0 and not to the key
    // callback.
    if (m_capturePending)
        Capture(0, event.key, 0);
    else if (g_KeyCallback)
        g_KeyCallback(event.key);
    return true;
}

bool C_EventListener::mouseMoved(const OIS::MouseEvent& event)
{
    if (!m_active)
        return true;
    // The last event of a frame wins; the tick zeroes them.
    g_MouseMove[0] = g_ScreenWidth > 0 ? static_cast<float>(event.state.X.rel) / g_ScreenWidth : 0.0f;
    g_MouseMove[1] = g_ScreenHeight > 0 ? static_cast<float>(event.state.Y.rel) / g_ScreenHeight : 0.0f;
    // Wheel movement is scaled by 0.001, not by screen size.
    g_MouseMove[2] = static_cast<float>(event.state.Z.rel) * 0.001f;
    return true;
}

bool C_EventListener::buttonPressed(const OIS::JoyStickEvent& event, int button)
{
    // Button presses matter here only for capture, as kind 2; the bindings read buttons by polling
    // instead.
    if (m_active && m_capturePending)
        Capture(2, button, 0);
    return true;
}

bool C_EventListener::axisMoved(const OIS::JoyStickEvent& event, int axis)
{
    if (!m_active || !m_capturePending || axis < 0 || static_cast<size_t>(axis) >= event.state.mAxes.size())
        return true;
    const int value = event.state.mAxes[axis].abs;
    // Only a move beyond a quarter of full range captures: 16000 gives about 0.49 and captures the
    // positive half (detail 0), while -5000 gives about 0.15 and is ignored; any position at or
    // below zero selects the negative half (detail 1).
    if (std::fabs(static_cast<float>(value)) / 32767.0f > kCaptureAxisThreshold)
        Capture(1, axis, value <= 0 ? 1 : 0);
    return true;
}

bool C_EventListener::povMoved(const OIS::JoyStickEvent& event, int pov)
{
    if (!m_active || !m_capturePending || pov < 0 || pov >= 4)
        return true;
    const int direction = event.state.mPOV[pov].direction;
    // The raw direction is looked up in kHatDirections and the capture carries its index; a
    // direction not in the table, such as centred, captures nothing.
    for (int index = kHatDirectionCount - 1; index >= 0; --index) {
        if (direction == kHatDirections[index]) {
            Capture(3, pov, index);
            break;
        }
    }
    return true;
}

bool C_EventListener::Devices::IsKeyDown(uint32_t keyCode) const
{
    return m_owner.m_keyboard && m_owner.m_keyboard->isKeyDown(static_cast<OIS::KeyCode>(keyCode));
}

bool C_EventListener::Devices::ReadJoystickButtons(uint32_t* mask) const
{
    if (!m_owner.m_joystick)
        return false;
    const std::vector<bool>& buttons = m_owner.m_joystick->getJoyStickState().mButtons;
    uint32_t bits = 0;
    // Only the first 32 buttons fit the mask; higher buttons are dropped.
    for (size_t i = 0; i < buttons.size() && i < 32; ++i)
        if (buttons[i])
            bits |= 1u << i;
    *mask = bits;
    return true;
}

bool C_EventListener::Devices::ReadJoystickAxis(uint32_t axis, int* position) const
{
    if (!m_owner.m_joystick)
        return false;
    const std::vector<OIS::Axis>& axes = m_owner.m_joystick->getJoyStickState().mAxes;
    if (axis >= axes.size())
        return false;
    *position = axes[axis].abs;
    return true;
}

bool C_EventListener::Devices::ReadJoystickHat(uint32_t hat, int* direction) const
{
    // Hats beyond index 3 or beyond the joystick's reported hat count read as missing.
    if (!m_owner.m_joystick || hat >= 4 || static_cast<int>(hat) >= m_owner.m_joystick->getNumberOfComponents(OIS::OIS_POV))
        return false;
    *direction = m_owner.m_joystick->getJoyStickState().mPOV[hat].direction;
    return true;
}

const char* KeyTextToUtf(int keyCode)
{
    // The text lives in a static string, so the returned pointer stays valid only until the next
    // call.
    static std::string text;
    text.clear();
    if (g_EventListener && g_EventListener->GetKeyboard()) {
        // The input library's key names are UTF-8 already; keep at most 64 characters.
        text = g_EventListener->GetKeyboard()->getAsString(static_cast<OIS::KeyCode>(keyCode));
        size_t characters = 0, end = 0;
        // Counts characters, not bytes: each step passes one lead byte and its continuation bytes
        // (top bits 10), so a 70-character name is cut after its 64th character without splitting
        // a multi-byte sequence.
        while (end < text.size() && characters < 64) {
            ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
            ++characters;
        }
        text.resize(end);
    }
    return text.c_str();
}
