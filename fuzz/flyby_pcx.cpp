// flyby_pcx.cpp -- the fly-by's own PCX reader: with and without a maximum,
// into a new block and into a buffer of the caller's; a picture it accepts
// keeps to the maximum and its data fill it exactly.
#include "fuzz/fuzz.h"
#include "views/flyby.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_write_file("in.pcx", {data, size});
    fuzz_run([] {
        // Any size, into a block of its own.
        int w = 0, h = 0;
        uint8_t* pixels = nullptr;
        int result = flyby_load_pcx("in.pcx", nullptr, &w, &h, &pixels);
        FUZZ_CHECK(result >= FLYBY_PCX_OK && result <= FLYBY_PCX_TOO_LARGE);
        FUZZ_CHECK((result == FLYBY_PCX_OK) == (pixels != nullptr));
        if (pixels) {
            FUZZ_CHECK(w > 0 && h > 0);
            // Every pixel read, so a short block shows.
            unsigned sum = 0;
            for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) sum += pixels[i];
            FUZZ_CHECK(sum <= 255u * static_cast<unsigned>(w) * static_cast<unsigned>(h));
            std::free(pixels);
        }

        // The height map's way: at most 512 x 512, filled in place, with the
        // palette read.
        static std::vector<uint8_t> field(512 * 512);
        uint8_t palette[768];
        w = 512;
        h = 512;
        pixels = field.data();
        result = flyby_load_pcx("in.pcx", palette, &w, &h, &pixels);
        FUZZ_CHECK(pixels == field.data());
        if (result == FLYBY_PCX_OK) FUZZ_CHECK(w <= 512 && h <= 512 && w > 0 && h > 0);

        // The header and palette alone.
        w = 320;
        h = 200;
        result = flyby_load_pcx("in.pcx", palette, &w, &h, nullptr);
        FUZZ_CHECK(result != FLYBY_PCX_NO_MEMORY && result != FLYBY_PCX_BAD_DATA);
    });
    return 0;
}
