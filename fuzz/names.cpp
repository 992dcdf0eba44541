// names.cpp -- the tile name file tilename.dvn.
#include "fuzz/fuzz.h"
#include "tiles/tiles.h"

// Loads the input as the tile name file, which must succeed whatever the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_write_file(TILE_NAMES_FILE, {data, size});
    fuzz_run([] {
        FUZZ_CHECK(tiles_load_names() == 0);
        // A name may fill TILE_NAME_MAX bytes, but a zero must follow.
        for (const TileName& slot : tile_names)
            FUZZ_CHECK(std::memchr(slot.data(), 0, TILE_NAME_MAX + 1) != nullptr);
    });
    return 0;
}
