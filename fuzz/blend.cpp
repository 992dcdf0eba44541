// blend.cpp -- the blending table trans.dat.
#include "fuzz/fuzz.h"
#include "tiles/tiles.h"

#include <vector>

// Loads the input as the blend table file: one that is too short must be refused, a longer one
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    static std::vector<uint8_t> table(BLEND_TABLE_BYTES);
    fuzz_write_file(BLEND_FILE, {data, size});
    fuzz_run([size, data] {
        int loaded = tiles_load_blend_table(BLEND_FILE, table.data(), table.size());
        FUZZ_CHECK(loaded == (size >= BLEND_TABLE_BYTES ? 1 : 0));
        // The check above ties loading to size, so this comparison stays inside the input.
        if (loaded) FUZZ_CHECK(std::memcmp(table.data(), data, table.size()) == 0);
    });
    return 0;
}
