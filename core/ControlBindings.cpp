/*
 * Turns raw keyboard and joystick state into per-action control values. UpdateControls evaluates
 * every binding of every action once per frame through the devices set by SetControlDevices. The
 * readers then return the highest value among an action's bindings, or whether any of them was
 * pressed this frame. Without devices every input reads as released or zero.
 */
#include "core/ControlBindings.h"

#include "game/GameWorld.h"
#include "vehicles/Car.h"

// For hat bindings, a binding's detail is an index into this table; an index past its end never
// matches.
const int kHatDirections[kHatDirectionCount] = {1, 16, 256, 4096, 257, 272, 4097, 4112};

S_ControlBinding g_ControlBindings[kControlActionCount][kBindingsPerAction];
float g_AnalogSensitivity = 1.0f;
float g_AnalogDeadZone = 0.1f;
uint8_t g_AnalogInUse = 0;

namespace {

const I_ControlDevices* g_devices = nullptr;

bool IsValidAction(int action)
{
    return action >= 0 && action < kControlActionCount;
}

bool IsButtonDown(uint32_t button)
{
    uint32_t mask = 0;
    // Button codes wrap to the 32-bit mask, so button 33 tests the same bit as button 1.
    return g_devices && g_devices->ReadJoystickButtons(&mask) && (mask & (1u << (button % 32)));
}

bool IsHatInDirection(uint32_t hat, uint32_t directionIndex)
{
    int direction = 0;
    if (directionIndex >= kHatDirectionCount || !g_devices || !g_devices->ReadJoystickHat(hat, &direction))
        return false;
    return direction == kHatDirections[directionIndex];
}

// Keys, buttons and hats: on or off, pressed on the off-to-on edge.
void SetDigital(S_ControlBinding& binding, float old, bool down)
{
    // A press is counted only when the previous value was exactly 0, so holding the input down
    // yields a single press.
    if (old == 0.0f && down)
        binding.pressed = 1;
    binding.value = down ? 1.0f : 0.0f;
}

void EvaluateBinding(S_ControlBinding& binding)
{
    const float old = binding.value;
    // The press flag is cleared on every evaluation, so it lasts a single frame.
    binding.pressed = 0;
    binding.value = 0.0f;
    switch (binding.kind) {
    case BINDING_KEY:
        SetDigital(binding, old, IsKeyDown(binding.code));
        break;
    case BINDING_BUTTON:
        SetDigital(binding, old, IsButtonDown(binding.code));
        break;
    case BINDING_HALF_AXIS: {
        float v = GetJoystickAxisHalf(binding.code, binding.detail != 0);
        if (old < kAxisPressThreshold && v >= kAxisPressThreshold)
            binding.pressed = 1;
        if (v <= g_AnalogDeadZone) {
            binding.value = 0.0f;
        } else {
            // With dead zone 0.1 and sensitivity 1, an axis at 0.55 gives 0.45 / 0.9 = 0.5; with
            // sensitivity 2 it would be 1.0, the cap.
            float value = (v - g_AnalogDeadZone) / (1.0f - g_AnalogDeadZone) * g_AnalogSensitivity;
            binding.value = value > 1.0f ? 1.0f : value;
        }
        break;
    }
    case BINDING_HAT:
        SetDigital(binding, old, IsHatInDirection(binding.code, binding.detail));
        break;
    default:
        break;
    }
}

} // namespace

void SetControlDevices(const I_ControlDevices* devices)
{
    g_devices = devices;
}

bool IsKeyDown(uint32_t keyCode)
{
    return g_devices && g_devices->IsKeyDown(keyCode);
}

float GetJoystickAxisHalf(uint32_t axis, bool negativeHalf)
{
    int position = 0;
    if (!g_devices || !g_devices->ReadJoystickAxis(axis, &position))
        return 0.0f;
    // Full deflection of 32767 gives 1; on the negative half, -32768 gives just over 1.
    float v = static_cast<float>(position) / 32767.0f;
    if (negativeHalf)
        return v < 0.0f ? -v : 0.0f;
    return v > 0.0f ? v : 0.0f;
}

void InitControlBindings()
{
    for (auto& action : g_ControlBindings)
        for (S_ControlBinding& binding : action)
            binding = S_ControlBinding();
    g_AnalogSensitivity = 1.0f;
    g_AnalogDeadZone = 0.1f;
}

void UpdateControls()
{
    for (int action = kControlActionCount - 1; action >= 0; --action)
        for (S_ControlBinding& binding : g_ControlBindings[action])
            EvaluateBinding(binding);

    // The driving actions 0..3: a joystick half-axis at half its range turns
    // analogue driving on, any key among them turns it off again; the
    // keyboard wins when both are used in one frame.
    for (int action = CONTROL_THROTTLE; action <= CONTROL_STEER_RIGHT; ++action)
        if (GetControlValueOfKind(action, BINDING_HALF_AXIS) >= 0.5f)
            g_AnalogInUse = 1;
    for (int action = CONTROL_THROTTLE; action <= CONTROL_STEER_RIGHT; ++action)
        if (GetControlValueOfKind(action, BINDING_KEY) != 0.0f)
            g_AnalogInUse = 0;

    // The flag is copied only when there is a player car.
    if (C_Car* car = g_GameWorld.playerCar)
        car->analogInput = g_AnalogInUse;
}

bool IsControlActive(int action)
{
    if (!IsValidAction(action))
        return false;
    for (const S_ControlBinding& binding : g_ControlBindings[action])
        if (binding.pressed)
            return true;
    return false;
}

float GetControlValue(int action)
{
    if (!IsValidAction(action))
        return 0.0f;
    float best = 0.0f;
    // The result is never below 0, because best starts at 0.
    for (const S_ControlBinding& binding : g_ControlBindings[action])
        if (binding.value > best)
            best = binding.value;
    return best;
}

float GetControlValueOfKind(int action, uint32_t kind)
{
    if (!IsValidAction(action))
        return 0.0f;
    float best = 0.0f;
    for (const S_ControlBinding& binding : g_ControlBindings[action])
        if (binding.kind == kind && binding.value > best)
            best = binding.value;
    return best;
}

// This drops the current frame's presses of the action until the next UpdateControls sets them
// again.
void ClearControlPressed(int action)
{
    if (!IsValidAction(action))
        return;
    for (S_ControlBinding& binding : g_ControlBindings[action])
        binding.pressed = 0;
}
