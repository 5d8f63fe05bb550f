#pragma once
#include <cstdint>

// The car actor. Only what the application core touches so far: the flag
// that tells the driving code the player steers with a joystick axis
// (copied from the control table every frame).
class C_Car {
public:
    uint8_t analogInput = 0;
};
