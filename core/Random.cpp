/*
 * One shared seed, stepped by GameRand and reset by GameSrand.
 */
#include "core/Random.h"

namespace {
uint32_t g_seed = 1;
}

int GameRand()
{
    g_seed = g_seed * 214013u + 2531011u;
    return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

void GameSrand(uint32_t seed)
{
    g_seed = seed;
}
