// app_rand.cpp -- the program's random generator.
#include "app/app_rand.h"

namespace {
uint32_t rand_seed = 1;
}

void app_srand(uint32_t seed) {
    rand_seed = seed;
}

int app_rand() {
    // Unsigned 32-bit arithmetic wraps exactly as the old 32-bit compilers did.
    rand_seed = rand_seed * 1103515245u + 12345u;
    return static_cast<int>((rand_seed >> 16) & APP_RAND_MAX);
}
