// fuzz_flyby_pcx.cpp -- the fly-by's own PCX reader (libFuzzer): with and
// without a maximum, into a new block and into a buffer of the caller's; a
// picture it accepts keeps to the maximum and its data fill it exactly.
//
// clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. -Ibuild/layers/tools
//     fuzz/fuzz_flyby_pcx.cpp views/flyby.cpp ... (the program's libraries)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "views/flyby.h"

namespace {

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (line %d)\n", #condition, __LINE__);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The input as a file in a folder of this process's own.
const std::string& input_file(const uint8_t* data, size_t size) {
    static std::string path;
    if (path.empty()) {
        std::string folder = "/tmp/v3fuzz-flyby.XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) std::abort();
        path = folder + "/in.pcx";
    }
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, fp) != size) std::abort();
    if (std::fclose(fp) != 0) std::abort();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = input_file(data, size).c_str();

    // Any size, into a block of its own.
    int w = 0, h = 0;
    uint8_t* pixels = nullptr;
    int result = flyby_load_pcx(name, nullptr, &w, &h, &pixels);
    FUZZ_CHECK(result >= FLYBY_PCX_OK && result <= FLYBY_PCX_TOO_LARGE);
    FUZZ_CHECK((result == FLYBY_PCX_OK) == (pixels != nullptr));
    if (pixels) {
        FUZZ_CHECK(w > 0 && h > 0);
        unsigned sum = 0; // every pixel read, so a short block shows
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) sum += pixels[i];
        FUZZ_CHECK(sum < 256u * static_cast<unsigned>(w) * static_cast<unsigned>(h) + 1);
        std::free(pixels);
    }

    // The height map's way: at most 512 x 512, filled in place, the palette read.
    static std::vector<uint8_t> field(512 * 512);
    uint8_t palette[768];
    w = 512;
    h = 512;
    pixels = field.data();
    result = flyby_load_pcx(name, palette, &w, &h, &pixels);
    FUZZ_CHECK(pixels == field.data());
    if (result == FLYBY_PCX_OK) FUZZ_CHECK(w > 0 && h > 0 && w <= 512 && h <= 512);

    // The header and palette alone.
    w = 320;
    h = 200;
    result = flyby_load_pcx(name, palette, &w, &h, nullptr);
    FUZZ_CHECK(result != FLYBY_PCX_NO_MEMORY && result != FLYBY_PCX_BAD_DATA);
    return 0;
}
