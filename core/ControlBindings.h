#pragma once
#include <cstdint>

// The game reads its controls through 42 numbered actions, each bound to up
// to three inputs: a keyboard key, a joystick button, one half of a joystick
// axis or one direction of a joystick hat. UpdateControls evaluates every
// binding once per frame; the game then asks for press edges and strengths.

// Action indices (the options screen captions them "OptionControl00".."41").
enum E_ControlAction : int {
    CONTROL_THROTTLE = 0,
    CONTROL_BRAKE = 1,
    CONTROL_STEER_LEFT = 2,
    CONTROL_STEER_RIGHT = 3,
    CONTROL_HANDBRAKE = 4,
    CONTROL_GET_IN_OUT = 6,
    CONTROL_SHIFT_UP = 7,
    CONTROL_SHIFT_DOWN = 8,
    CONTROL_REDUCTION = 9,
    CONTROL_ALL_WHEEL_DRIVE = 10,
    CONTROL_FRONT_DIFF_LOCK = 11,
    CONTROL_REAR_DIFF_LOCK = 12,
    CONTROL_MANUAL_GEARBOX = 13,
    CONTROL_AUTOMATIC_GEARBOX = 14,
    CONTROL_NEXT_CAMERA = 15,
    CONTROL_NEUTRAL = 23,
    CONTROL_REVERSE = 24,
    CONTROL_GEAR_1 = 25,
    CONTROL_GEAR_5 = 29,
    CONTROL_INCLINOMETER = 30,
    CONTROL_MENU_LEFT = 34,
    CONTROL_MENU_RIGHT = 35,
    CONTROL_MENU_UP = 36,
    CONTROL_MENU_DOWN = 37,
    CONTROL_MENU_CONFIRM = 38,
    CONTROL_MENU_BACK = 39,
    CONTROL_MUSIC_NEXT = 40,
    CONTROL_MUSIC_PAUSE = 41,
};

constexpr int kControlActionCount = 42;
constexpr int kBindingsPerAction = 3;

// Binding kinds; any other value is treated as none.
enum E_BindingKind : uint32_t {
    BINDING_NONE = 0,
    BINDING_KEY = 1,        // code = input-library key code
    BINDING_BUTTON = 2,     // code = joystick button 0..31
    BINDING_HALF_AXIS = 3,  // code = axis index; detail 0 positive half, other negative half
    BINDING_HAT = 4,        // code = hat index; detail = direction index 0..7
};

struct S_ControlBinding {
    uint32_t kind = BINDING_NONE;
    uint32_t code = 0;
    uint32_t detail = 0;
    uint8_t pressed = 0; // went active in the last update
    float value = 0.0f;  // 0..1 strength after the last update
};

// The eight hat directions of the input library (North, South, East, West,
// North-east, South-east, North-west, South-west), by direction index.
constexpr int kHatDirectionCount = 8;
extern const int kHatDirections[kHatDirectionCount];

// A half-axis counts as pressed from a quarter of its range.
constexpr float kAxisPressThreshold = 0.25f;

// Global control table and its analogue settings. Set up before program
// entry with every binding empty, sensitivity 1.0 and dead zone 0.1.
extern S_ControlBinding g_ControlBindings[kControlActionCount][kBindingsPerAction];
extern float g_AnalogSensitivity;
extern float g_AnalogDeadZone;
extern uint8_t g_AnalogInUse;

// What the bindings read of the input devices. The frame pump provides the
// real keyboard and joystick; tests feed their own. A device that does not
// exist answers false.
class I_ControlDevices {
public:
    virtual ~I_ControlDevices() = default;
    virtual bool IsKeyDown(uint32_t keyCode) const = 0;
    // Bit n set while button n is held.
    virtual bool ReadJoystickButtons(uint32_t* mask) const = 0;
    // Raw axis position -32768..32767; false for a missing axis.
    virtual bool ReadJoystickAxis(uint32_t axis, int* position) const = 0;
    // Raw hat direction (0 centred, else one of kHatDirections); false for a missing hat.
    virtual bool ReadJoystickHat(uint32_t hat, int* direction) const = 0;
};

// The devices UpdateControls reads; null reads every input as up and 0.
void SetControlDevices(const I_ControlDevices* devices);

void InitControlBindings();
void UpdateControls();
bool IsControlActive(int action);
float GetControlValue(int action);
float GetControlValueOfKind(int action, uint32_t kind);

// Clears the press marks of an action the menus have consumed.
void ClearControlPressed(int action);

// The input readings behind the bindings (no device reads as up and 0).
bool IsKeyDown(uint32_t keyCode);
// The axis position over 32767, kept only inside the selected half and given
// as a positive number.
float GetJoystickAxisHalf(uint32_t axis, bool negativeHalf);
