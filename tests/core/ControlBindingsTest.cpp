/*
 * Tests the control-binding layer by handing a fake device set to SetControlDevices and checking
 * what UpdateControls leaves for each action. Each test writes kind, code and detail into a slot
 * of g_ControlBindings, sets keys, buttons, axes or hats on the fake, calls UpdateControls, then
 * reads IsControlActive, GetControlValue or GetControlValueOfKind. The fixture resets the table
 * and the analogue flag before each test. Afterwards it detaches the devices, resets again and
 * clears the player car, so the next test starts from the defaults the first test checks.
 */
#include "core/ControlBindings.h"
#include "game/GameWorld.h"
#include "vehicles/Car.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Devices fed by the test: held keys, held buttons, axis positions, hat directions.
class FakeDevices : public I_ControlDevices {
public:
    std::set<uint32_t> keys;
    // When false, every joystick read fails as if no joystick were attached; IsKeyDown ignores it,
    // so keys still answer.
    bool joystick = true;
    uint32_t buttons = 0;
    // Axis positions and hat directions by index; an index with no entry reads as absent, so a
    // binding to it contributes nothing.
    std::map<uint32_t, int> axes;
    std::map<uint32_t, int> hats;

    bool IsKeyDown(uint32_t keyCode) const override { return keys.count(keyCode) != 0; }
    // On failure *mask is left untouched, so the caller must not use it unless this returned true.
    bool ReadJoystickButtons(uint32_t* mask) const override
    {
        if (!joystick)
            return false;
        *mask = buttons;
        return true;
    }
    bool ReadJoystickAxis(uint32_t axis, int* position) const override
    {
        auto it = axes.find(axis);
        if (!joystick || it == axes.end())
            return false;
        *position = it->second;
        return true;
    }
    bool ReadJoystickHat(uint32_t hat, int* direction) const override
    {
        auto it = hats.find(hat);
        if (!joystick || it == hats.end())
            return false;
        *direction = it->second;
        return true;
    }
};

class ControlBindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitControlBindings();
        // The analogue flag keeps its value across updates when no input decides it, so each test
        // starts it at 0 explicitly.
        g_AnalogInUse = 0;
        SetControlDevices(&devices);
    }
    void TearDown() override
    {
        SetControlDevices(nullptr);
        InitControlBindings();
        // One test points playerCar at a car on its own stack; clearing it keeps that pointer from
        // outliving the test.
        g_GameWorld.playerCar = nullptr;
    }
    void Bind(int action, int slot, uint32_t kind, uint32_t code, uint32_t detail = 0)
    {
        g_ControlBindings[action][slot].kind = kind;
        g_ControlBindings[action][slot].code = code;
        g_ControlBindings[action][slot].detail = detail;
    }
    // Rounds half away from zero to a raw axis value: 0.55 gives 18021.85 + 0.5, so 18022; -0.8
    // gives -26213.6 - 0.5, so -26214.
    static int AxisAt(float fraction) { return static_cast<int>(fraction * 32767.0f + (fraction < 0 ? -0.5f : 0.5f)); }

    FakeDevices devices;
};

TEST_F(ControlBindings, StartEmptyWithDefaultAnalogueSettings)
{
    EXPECT_FLOAT_EQ(g_AnalogSensitivity, 1.0f);
    EXPECT_FLOAT_EQ(g_AnalogDeadZone, 0.1f);
    for (int action = 0; action < kControlActionCount; ++action)
        for (const S_ControlBinding& binding : g_ControlBindings[action]) {
            EXPECT_EQ(binding.kind, 0u);
            EXPECT_EQ(binding.code, 0u);
            EXPECT_EQ(binding.pressed, 0);
            EXPECT_EQ(binding.value, 0.0f);
        }
}

TEST_F(ControlBindings, HeldKeyIsPressedOnlyInTheFirstUpdate)
{
    Bind(CONTROL_THROTTLE, 0, BINDING_KEY, 200);
    devices.keys = {200};
    const bool expectedActive[] = {true, false, false, false};
    for (bool active : expectedActive) {
        UpdateControls();
        EXPECT_EQ(IsControlActive(CONTROL_THROTTLE), active);
        EXPECT_FLOAT_EQ(GetControlValue(CONTROL_THROTTLE), 1.0f);
    }
    // Releasing the key drops both value and press; holding it again in a later update makes a new
    // press edge.
    devices.keys.clear();
    UpdateControls();
    EXPECT_FALSE(IsControlActive(CONTROL_THROTTLE));
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_THROTTLE), 0.0f);
    devices.keys = {200};
    UpdateControls();
    EXPECT_TRUE(IsControlActive(CONTROL_THROTTLE));
}

struct AxisCase {
    float position;     // fraction of the axis range, signed
    uint32_t detail;    // 0 positive half, else negative half
    float sensitivity;
    float expected;
};

TEST_F(ControlBindings, HalfAxisValueTable)
{
    // Expected values follow the 0.1 dead zone rescaled to the rest of the half: 0.55 gives (0.55
    // - 0.1) / 0.9 = 0.5. With sensitivity 2, 0.6 gives 0.5 / 0.9 * 2 = 1.11, clamped to 1.
    const AxisCase cases[] = {
        {0.55f, 0, 1.0f, 0.5f},
        {0.1f, 0, 1.0f, 0.0f},
        {1.0f, 0, 1.0f, 1.0f},
        {0.6f, 0, 2.0f, 1.0f},             // clamped
        {-0.8f, 1, 1.0f, (0.8f - 0.1f) / 0.9f},
        {-0.8f, 0, 1.0f, 0.0f},            // the positive half ignores negative positions
        {0.8f, 1, 1.0f, 0.0f},             // and the negative half positive ones
        {0.0f, 1, 1.0f, 0.0f},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " detail " << c.detail);
        // Reset for each case so the previous case's binding, value and sensitivity do not carry
        // into this one.
        InitControlBindings();
        g_AnalogSensitivity = c.sensitivity;
        Bind(CONTROL_STEER_LEFT, 1, BINDING_HALF_AXIS, 0, c.detail);
        devices.axes[0] = AxisAt(c.position);
        UpdateControls();
        EXPECT_NEAR(GetControlValue(CONTROL_STEER_LEFT), c.expected, 1e-4f);
    }
}

TEST_F(ControlBindings, HalfAxisPressEdgeAtAQuarter)
{
    Bind(CONTROL_BRAKE, 0, BINDING_HALF_AXIS, 2, 0);
    devices.axes[2] = AxisAt(0.2f);
    UpdateControls();
    EXPECT_FALSE(IsControlActive(CONTROL_BRAKE));
    // The last value (0.111 after the dead zone) is below a quarter and the
    // axis is now past it: a press.
    devices.axes[2] = AxisAt(0.5f);
    UpdateControls();
    EXPECT_TRUE(IsControlActive(CONTROL_BRAKE));
    // 0.9 gives 0.889, but the last value 0.444 was already past a quarter, so there is no new
    // press.
    devices.axes[2] = AxisAt(0.9f);
    UpdateControls();
    EXPECT_FALSE(IsControlActive(CONTROL_BRAKE));
}

TEST_F(ControlBindings, ButtonsAndHats)
{
    Bind(CONTROL_SHIFT_UP, 0, BINDING_BUTTON, 3);
    Bind(CONTROL_SHIFT_DOWN, 2, BINDING_BUTTON, 35);  // button numbers wrap at 32
    Bind(CONTROL_MENU_UP, 0, BINDING_HAT, 0, 0);      // North
    Bind(CONTROL_MENU_DOWN, 0, BINDING_HAT, 0, 1);    // South
    Bind(CONTROL_MENU_RIGHT, 0, BINDING_HAT, 0, 4);   // North-east
    devices.buttons = 1u << 3;
    devices.hats[0] = 257;
    UpdateControls();
    EXPECT_TRUE(IsControlActive(CONTROL_SHIFT_UP));
    EXPECT_TRUE(IsControlActive(CONTROL_SHIFT_DOWN));
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_SHIFT_UP), 1.0f);
    EXPECT_FALSE(IsControlActive(CONTROL_MENU_UP));   // North-east is not North
    EXPECT_FALSE(IsControlActive(CONTROL_MENU_DOWN));
    EXPECT_TRUE(IsControlActive(CONTROL_MENU_RIGHT));
    devices.hats[0] = 16;
    UpdateControls();
    EXPECT_TRUE(IsControlActive(CONTROL_MENU_DOWN));
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_MENU_RIGHT), 0.0f);
}

TEST_F(ControlBindings, MissingDevicesAndUnknownKindsGiveNothing)
{
    Bind(CONTROL_THROTTLE, 0, 7, 200);
    Bind(CONTROL_BRAKE, 0, BINDING_BUTTON, 1);
    Bind(CONTROL_BRAKE, 1, BINDING_HALF_AXIS, 0);
    Bind(CONTROL_BRAKE, 2, BINDING_HAT, 0, 9);        // direction index out of the table
    devices.keys = {200};
    devices.buttons = ~0u;
    devices.axes[0] = 32767;
    devices.hats[0] = 1;
    // With the joystick off, button, axis and hat reads all fail, and the key binding has kind 7,
    // which no kind handles; nothing should report a value.
    devices.joystick = false;
    UpdateControls();
    EXPECT_FALSE(IsControlActive(CONTROL_THROTTLE));
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_THROTTLE), 0.0f);
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_BRAKE), 0.0f);
    // With no devices at all, a valid key binding reads 0 even though the fake still holds key
    // 200.
    SetControlDevices(nullptr);
    Bind(CONTROL_THROTTLE, 0, BINDING_KEY, 200);
    UpdateControls();
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_THROTTLE), 0.0f);
    // Action indices outside the table give false and 0.
    EXPECT_FALSE(IsControlActive(-1));
    EXPECT_FLOAT_EQ(GetControlValue(kControlActionCount), 0.0f);
}

TEST_F(ControlBindings, ValueOfKindTakesTheLargestOfThatKind)
{
    Bind(CONTROL_STEER_RIGHT, 0, BINDING_KEY, 30);
    Bind(CONTROL_STEER_RIGHT, 1, BINDING_HALF_AXIS, 1, 0);
    devices.axes[1] = AxisAt(0.55f);
    UpdateControls();
    // The key is not held, so only the half-axis slot has a value: 0.55 gives 0.5 after the dead
    // zone.
    EXPECT_FLOAT_EQ(GetControlValueOfKind(CONTROL_STEER_RIGHT, BINDING_KEY), 0.0f);
    EXPECT_NEAR(GetControlValueOfKind(CONTROL_STEER_RIGHT, BINDING_HALF_AXIS), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(GetControlValueOfKind(CONTROL_STEER_RIGHT, BINDING_HAT), 0.0f);
    devices.keys = {30};
    UpdateControls();
    // GetControlValue takes the largest over every kind: the held key's 1.0 beats the axis's 0.5.
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_STEER_RIGHT), 1.0f);
}

TEST_F(ControlBindings, AnalogueFlagJoystickSetsKeyboardClearsKeyboardWins)
{
    C_Car car;
    g_GameWorld.playerCar = &car;
    Bind(CONTROL_STEER_LEFT, 0, BINDING_HALF_AXIS, 0, 1);
    Bind(CONTROL_THROTTLE, 0, BINDING_KEY, 200);

    devices.axes[0] = AxisAt(-0.4f);     // value 0.33: not enough
    UpdateControls();
    EXPECT_EQ(g_AnalogInUse, 0);
    devices.axes[0] = AxisAt(-0.6f);     // value 0.56
    UpdateControls();
    // With a player car set, its analogInput follows the global flag.
    EXPECT_EQ(g_AnalogInUse, 1);
    EXPECT_EQ(car.analogInput, 1);
    devices.axes[0] = 0;                 // neither: the flag keeps its value
    UpdateControls();
    EXPECT_EQ(g_AnalogInUse, 1);
    devices.keys = {200};
    devices.axes[0] = AxisAt(-1.0f);     // both in one frame: the keyboard wins
    UpdateControls();
    EXPECT_EQ(g_AnalogInUse, 0);
    EXPECT_EQ(car.analogInput, 0);
}

TEST_F(ControlBindings, MenusClearAConsumedPress)
{
    Bind(CONTROL_MENU_CONFIRM, 0, BINDING_KEY, 28);
    devices.keys = {28};
    UpdateControls();
    ASSERT_TRUE(IsControlActive(CONTROL_MENU_CONFIRM));
    // Clearing takes away only the press edge; the value stays 1 because the key is still held.
    ClearControlPressed(CONTROL_MENU_CONFIRM);
    EXPECT_FALSE(IsControlActive(CONTROL_MENU_CONFIRM));
    EXPECT_FLOAT_EQ(GetControlValue(CONTROL_MENU_CONFIRM), 1.0f);
}

} // namespace
