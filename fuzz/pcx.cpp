// pcx.cpp -- PCX pictures: load, and for a picture that loads, save it and
// load it again, which must give the same pixels and palette; the loader's
// and the coder's portable forms must agree with their vector forms.
#include "gfx/pcx.h"
#include "fuzz/fuzz.h"
#include "platform/host.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    // Pictures of more than 4 million pixels are sound but only slow the
    // fuzzer down: their header is all that differs.
    if (size >= 12) {
        long width = long{static_cast<uint16_t>(data[8] | data[9] << 8)} -
                     static_cast<uint16_t>(data[4] | data[5] << 8) + 1;
        long height = long{static_cast<uint16_t>(data[10] | data[11] << 8)} -
                      static_cast<uint16_t>(data[6] | data[7] << 8) + 1;
        if (width > 0 && height > 0 && width * height > 4L * 1024 * 1024) return 0;
    }
    fuzz_write_file("in.pcx", {data, size});
    fuzz_run([] {
        Palette palette{};
        Bitmap* picture = pcx_load("in.pcx", palette);
        if (!picture) return;
        size_t pixels = static_cast<size_t>(picture->width) * picture->height;
        // The portable forms of the loader and the coder give the same
        // pixels and the same file as the vector ones.
        host_allow_vector_code(false);
        Palette portable_palette{};
        Bitmap* portable = pcx_load("in.pcx", portable_palette);
        FUZZ_CHECK(portable != nullptr && portable_palette == palette);
        FUZZ_CHECK(std::memcmp(portable->pixels(), picture->pixels(), pixels) == 0);
        const std::span<const uint8_t> coded = pcx_encode(picture, palette);
        const std::vector<uint8_t> portable_file(coded.begin(), coded.end());
        host_allow_vector_code(true);
        const std::span<const uint8_t> file = pcx_encode(picture, palette);
        FUZZ_CHECK(file.size() == portable_file.size() &&
                   std::memcmp(file.data(), portable_file.data(), file.size()) == 0);
        gfx_free_bitmap(portable);
        FUZZ_CHECK(pcx_save("out.pcx", picture, palette) == 0);
        Palette again{};
        Bitmap* reloaded = pcx_load("out.pcx", again);
        FUZZ_CHECK(reloaded != nullptr);
        FUZZ_CHECK(reloaded->width == picture->width && reloaded->height == picture->height);
        FUZZ_CHECK(std::memcmp(reloaded->pixels(), picture->pixels(), pixels) == 0);
        // A component the file did not hold reads as 255, which no 6-bit
        // component can be saved as; every other one comes back as it was.
        for (size_t i = 0; i < palette.size(); ++i)
            FUZZ_CHECK(palette[i] > 63 || again[i] == palette[i]);
        gfx_free_bitmap(reloaded);
        gfx_free_bitmap(picture);
    });
    return 0;
}
