#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The car's sound set, in the form the set-up needs so far: it is configured
// from the sound block of the car's set-up record (the block's layout is the
// sound set's).
class C_CarSounds {
public:
    void Configure(const uint8_t* block, size_t size);
    static constexpr int kLevels = 4;
    // The levels of the set (engine, load, tyres, wind).
    void SetLevels(const float* levels);
    // The default mode: the set plays on its own (not driven by the player).
    void StartDefault() { modeFlag = 1; }
    // The engine sound stops.
    void StopEngine() { ++engineStops; }

    float levels[kLevels] = {};
    uint8_t modeFlag = 0;
    int engineStops = 0;

    std::vector<uint8_t> setupBlock; // the block last configured from
    int configured = 0;              // how many times it was configured
};
