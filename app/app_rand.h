// app_rand.h -- the program's random generator: the classic linear
// congruence, the same on every host (not the C library's rand).
#pragma once

#include <cstdint>
#include <span>

inline constexpr int APP_RAND_MAX = 0x7FFF;

// Seeds the generator (1 before the first call, as the C library's).
void app_srand(uint32_t seed);

// seed = seed * 1103515245 + 12345; returns (seed >> 16) & 0x7FFF.
int app_rand();

// The next out.size() values of app_rand, in order, as that many calls would
// give them (and leaving the generator where they would).
void app_rand_fill(std::span<uint16_t> out);
