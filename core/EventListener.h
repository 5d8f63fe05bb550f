#pragma once
#include "core/ControlBindings.h"

#include <OgreFrameListener.h>
#include <OIS.h>

#include <cstdint>

namespace Ogre {
class RenderWindow;
}

// Receives one captured input for the controls options screen: device kind
// (0 key, 1 joystick axis, 2 joystick button, 3 joystick hat), code and detail.
using InputCaptureCallback = void (*)(int deviceKind, int code, int detail);

// Owns the keyboard, mouse and joystick and is the engine's frame listener:
// every rendered frame it captures the devices and ticks the game.
class C_EventListener : public Ogre::FrameListener,
                        public OIS::KeyListener,
                        public OIS::MouseListener,
                        public OIS::JoyStickListener {
public:
    // Creates the input devices on the window and registers with the engine
    // root as a frame listener. Without a window (tests) no device is made
    // and nothing is registered.
    explicit C_EventListener(Ogre::RenderWindow* window);
    ~C_EventListener() override;
    C_EventListener(const C_EventListener&) = delete;
    C_EventListener& operator=(const C_EventListener&) = delete;

    bool frameStarted(const Ogre::FrameEvent& event) override { return true; }
    bool frameEnded(const Ogre::FrameEvent& event) override;
    // The pump after the devices were captured: no tick while inactive or
    // when the engine timer has not moved; false ends the render loop.
    bool Pump(uint32_t nowMilliseconds, float timeSinceLastFrame);

    bool keyPressed(const OIS::KeyEvent& event) override;
    bool keyReleased(const OIS::KeyEvent& event) override { return true; }
    bool mouseMoved(const OIS::MouseEvent& event) override;
    bool mousePressed(const OIS::MouseEvent& event, OIS::MouseButtonID id) override { return true; }
    bool mouseReleased(const OIS::MouseEvent& event, OIS::MouseButtonID id) override { return true; }
    bool buttonPressed(const OIS::JoyStickEvent& event, int button) override;
    bool buttonReleased(const OIS::JoyStickEvent& event, int button) override { return true; }
    bool axisMoved(const OIS::JoyStickEvent& event, int axis) override;
    bool sliderMoved(const OIS::JoyStickEvent& event, int slider) override { return true; }
    bool povMoved(const OIS::JoyStickEvent& event, int pov) override;

    // Arms the one-shot capture: the next input event goes to the callback.
    void ArmCapture(InputCaptureCallback callback);
    bool IsCapturePending() const { return m_capturePending; }

    bool IsActive() const { return m_active; }
    // Loaders clear it during long operations and put the old value back.
    void SetActive(bool active) { m_active = active; }

    OIS::Keyboard* GetKeyboard() const { return m_keyboard; }
    OIS::JoyStick* GetJoystick() const { return m_joystick; }
    // The devices as the control bindings read them.
    const I_ControlDevices& GetControlDevices() const { return m_devices; }

private:
    class Devices : public I_ControlDevices {
    public:
        explicit Devices(const C_EventListener& owner) : m_owner(owner) {}
        bool IsKeyDown(uint32_t keyCode) const override;
        bool ReadJoystickButtons(uint32_t* mask) const override;
        bool ReadJoystickAxis(uint32_t axis, int* position) const override;
        bool ReadJoystickHat(uint32_t hat, int* direction) const override;

    private:
        const C_EventListener& m_owner;
    };

    void Capture(int deviceKind, int code, int detail);

    OIS::InputManager* m_inputSystem = nullptr;
    OIS::Mouse* m_mouse = nullptr;
    OIS::Keyboard* m_keyboard = nullptr;
    OIS::JoyStick* m_joystick = nullptr;
    uint32_t m_lastTime = 0;
    bool m_active = true;
    int32_t m_frameRateCap = 0; // nothing sets it: the pump never sleeps
    InputCaptureCallback m_captureCallback = nullptr;
    bool m_capturePending = false;
    bool m_registered = false;
    Devices m_devices{*this};
};

// The frame time handed to the game: whole milliseconds of the engine's
// frame time, 80 or more (or negative) as 79, 0 as 1.
uint32_t ClampFrameMilliseconds(float timeSinceLastFrame);

// The keyboard's text for a key (UTF-8); empty without a keyboard.
const char* KeyTextToUtf(int keyCode);
