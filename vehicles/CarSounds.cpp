/*
 * Configure keeps a copy of the given block and counts calls; SetLevels copies kLevels floats.
 */
#include "vehicles/CarSounds.h"

void C_CarSounds::Configure(const uint8_t* block, size_t size)
{
    setupBlock.assign(block, block + size);
    ++configured;
}

void C_CarSounds::SetLevels(const float* newLevels)
{
    for (int i = 0; i < kLevels; ++i)
        levels[i] = newLevels[i];
}
