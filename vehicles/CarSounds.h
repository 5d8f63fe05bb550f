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

    std::vector<uint8_t> setupBlock; // the block last configured from
    int configured = 0;              // how many times it was configured
};
