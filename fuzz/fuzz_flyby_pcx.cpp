// fuzz_flyby_pcx.cpp -- the fly-by's own PCX reader (libFuzzer): with and
// without a maximum, into a new block and into a buffer of the caller's; a
// picture it accepts keeps to the maximum and its data fill it exactly.
//
// Built with the other targets (tools/build.sh --asan); tools/fuzz.sh flyby_pcx SECONDS.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz.h"
#include "views/flyby.h"

namespace {

void check_reader(const char* name) {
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_write_file("in.pcx", {data, size});
    fuzz_run([] { check_reader("in.pcx"); });
    return 0;
}
