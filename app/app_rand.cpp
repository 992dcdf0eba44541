// app_rand.cpp -- the program's random generator.
#include "app/app_rand.h"

namespace {

constexpr uint32_t RAND_MUL = 1103515245u;
constexpr uint32_t RAND_ADD = 12345u;

uint32_t rand_seed = 1;

} // namespace

void app_srand(uint32_t seed) {
    rand_seed = seed;
}

int app_rand() {
    // Unsigned 32-bit arithmetic wraps exactly as the old 32-bit compilers did.
    rand_seed = rand_seed * RAND_MUL + RAND_ADD;
    return static_cast<int>((rand_seed >> 16) & APP_RAND_MAX);
}

void app_rand_fill(std::span<uint16_t> out) {
    // Four interleaved runs of the same congruence, each stepping four values
    // at once (seed * a^4 + c * (a^3 + a^2 + a + 1)), so that the
    // multiplications do not wait for one another.
    constexpr uint32_t a2 = RAND_MUL * RAND_MUL, a4 = a2 * a2;
    constexpr uint32_t c4 = RAND_ADD * (a2 * RAND_MUL + a2 + RAND_MUL + 1u);
    size_t i = 0;
    if (out.size() >= 4) {
        uint32_t s0 = rand_seed * RAND_MUL + RAND_ADD;
        uint32_t s1 = s0 * RAND_MUL + RAND_ADD;
        uint32_t s2 = s1 * RAND_MUL + RAND_ADD;
        uint32_t s3 = s2 * RAND_MUL + RAND_ADD;
        for (;;) {
            out[i] = static_cast<uint16_t>((s0 >> 16) & APP_RAND_MAX);
            out[i + 1] = static_cast<uint16_t>((s1 >> 16) & APP_RAND_MAX);
            out[i + 2] = static_cast<uint16_t>((s2 >> 16) & APP_RAND_MAX);
            out[i + 3] = static_cast<uint16_t>((s3 >> 16) & APP_RAND_MAX);
            rand_seed = s3;
            i += 4;
            if (i + 4 > out.size()) break;
            s0 = s0 * a4 + c4;
            s1 = s1 * a4 + c4;
            s2 = s2 * a4 + c4;
            s3 = s3 * a4 + c4;
        }
    }
    for (; i < out.size(); ++i) out[i] = static_cast<uint16_t>(app_rand());
}
