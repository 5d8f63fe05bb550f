#pragma once
#include <cstdint>

// The game's one random generator. Its formulas were tuned for results in
// 0..32767, so every random draw in the game goes through here, never rand().
constexpr int kGameRandMax = 0x7FFF;

// Next value in 0..32767.
int GameRand();

// Restarts the sequence. Tests seed it to make results repeatable.
void GameSrand(uint32_t seed);
