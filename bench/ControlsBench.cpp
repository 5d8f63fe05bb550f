// One frame of the control bindings: all 42 x 3 bindings evaluated against
// devices that answer from memory (keys, buttons, half-axes and hats mixed).
#include "core/ControlBindings.h"
#include "core/EventListener.h"

#include <benchmark/benchmark.h>

namespace {

// Devices that answer from plain fields the benchmark flips each frame; a key, axis or hat index
// outside its array reads as released or as a failed read.
class MemoryDevices : public I_ControlDevices {
public:
    bool keys[256] = {};
    int axes[8] = {};
    int hats[4] = {};
    uint32_t buttons = 0;

    bool IsKeyDown(uint32_t keyCode) const override { return keyCode < 256 && keys[keyCode]; }
    // Always succeeds, so every button binding sees the current mask.
    bool ReadJoystickButtons(uint32_t* mask) const override
    {
        *mask = buttons;
        return true;
    }
    bool ReadJoystickAxis(uint32_t axis, int* position) const override
    {
        if (axis >= 8)
            return false;
        *position = axes[axis];
        return true;
    }
    bool ReadJoystickHat(uint32_t hat, int* direction) const override
    {
        if (hat >= 4)
            return false;
        *direction = hats[hat];
        return true;
    }
};

void BM_UpdateControls(benchmark::State& state)
{
    MemoryDevices devices;
    InitControlBindings();
    for (int action = 0; action < kControlActionCount; ++action) {
        // Keys 2 to 43, one per action; the half-axis binding cycles through the eight axes and
        // takes its last field from the action's parity.
        g_ControlBindings[action][0] = {BINDING_KEY, uint32_t(2 + action), 0};
        g_ControlBindings[action][1] = {BINDING_HALF_AXIS, uint32_t(action % 8), uint32_t(action & 1)};
        // Odd actions bind button number action; even ones bind hat 0 with action % 8 in the last
        // field.
        g_ControlBindings[action][2] = action % 2 ? S_ControlBinding{BINDING_BUTTON, uint32_t(action), 0}
                                                  : S_ControlBinding{BINDING_HAT, 0, uint32_t(action % 8)};
    }
    SetControlDevices(&devices);
    int frame = 0;
    for (auto _ : state) {
        // Something changes every frame, as it does under a player's hands.
        devices.keys[2 + frame % kControlActionCount] ^= true;
        // For example, frame 1 writes 977 % 65535 - 32767 = -31790 to axis 1.
        devices.axes[frame % 8] = (frame * 977) % 65535 - 32767;
        // Each frame toggles the next of the 32 button bits.
        devices.buttons ^= 1u << (frame % 32);
        devices.hats[0] = kHatDirections[frame % kHatDirectionCount];
        UpdateControls();
        benchmark::DoNotOptimize(GetControlValue(CONTROL_STEER_LEFT));
        ++frame;
    }
    // Detach the stack-held devices before they go out of scope, then restore the default
    // bindings.
    SetControlDevices(nullptr);
    InitControlBindings();
}
BENCHMARK(BM_UpdateControls);

void BM_ClampFrameMilliseconds(benchmark::State& state)
{
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClampFrameMilliseconds(t));
        t += 0.0007f;
        if (t > 0.2f)
            t = -0.01f;
    }
}
BENCHMARK(BM_ClampFrameMilliseconds);

} // namespace
