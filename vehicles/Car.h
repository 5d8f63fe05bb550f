#pragma once
#include <cstdint>

class C_Actor;

// The car actor. Only what the application core touches so far: the flag
// that tells the driving code the player steers with a joystick axis
// (copied from the control table every frame), and what the sound listener
// reads of the player's car.
class C_Car {
public:
    // The actor in a seat; null for an empty seat or an index out of range.
    // No car has seats yet.
    C_Actor* GetSeatOccupant(int seat) const { return nullptr; }

    uint8_t analogInput = 0;
    float velocity[3] = {0.0f, 0.0f, 0.0f}; // game axes, m/s
};
