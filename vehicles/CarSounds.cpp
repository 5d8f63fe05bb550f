#include "vehicles/CarSounds.h"

void C_CarSounds::Configure(const uint8_t* block, size_t size)
{
    setupBlock.assign(block, block + size);
    ++configured;
}
