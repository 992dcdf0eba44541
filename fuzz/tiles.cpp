// tiles.cpp -- the tile set file: load, save and load again, which must give
// the same bytes.
#include "tiles/tiles.h"
#include "fuzz/fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    static std::vector<uint8_t> buffer(TILESET_BUFFER_BYTES);
    tile_set = buffer.data();
    cga_tiles = false;
    fuzz_write_file(TILESET_FILE, {data, size});
    fuzz_run([] {
        std::fill(buffer.begin(), buffer.end(), 0);
        if (tiles_load(TILESET_FILE) != 0) return;
        std::vector<uint8_t> loaded = buffer;
        FUZZ_CHECK(tiles_save("out.v00") == 0);
        std::fill(buffer.begin(), buffer.end(), 0);
        FUZZ_CHECK(tiles_load("out.v00") == 0);
        FUZZ_CHECK(buffer == loaded);
    });
    return 0;
}
