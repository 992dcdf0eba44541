// cga.cpp -- the game's CGA shapes file: load, save and load again, which
// must give the same tiles.
#include "app/state.h"
#include "fuzz/fuzz.h"
#include "tiles/tiles.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    static std::vector<uint8_t> buffer(TILESET_BUFFER_BYTES);
    tile_set = buffer.data();
    game_dir.clear();
    fuzz_write_file(CGA_FILE, {data, size});
    fuzz_run([] {
        std::fill(buffer.begin(), buffer.end(), 0);
        tiles_load_cga();
        std::vector<uint8_t> loaded = buffer;
        FUZZ_CHECK(tiles_save_cga());
        FUZZ_CHECK(buffer == loaded);
        std::fill(buffer.begin(), buffer.end(), 0);
        tiles_load_cga();
        FUZZ_CHECK(buffer == loaded);
    });
    return 0;
}
