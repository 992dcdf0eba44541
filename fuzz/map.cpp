// map.cpp -- map files: whether the map tool takes them for maps, load, and
// for a map that loads, save it over itself and load it again, which must
// give the same cells and keep the file's tail.
#include "editor/map.h"
#include "app/state.h"
#include "fuzz/fuzz.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    game_dir.clear();
    fuzz_write_file("in.vrw", {data, size});
    fuzz_run([size, data] {
        // What the map tool refuses without --force: a size other than a
        // map's, or a cell byte that is no tile times 4.
        bool map = size == MAP_FILE_BYTES;
        for (size_t i = 0; map && i < MAP_CELL_BYTES; ++i) map = (data[i] & 3) == 0;
        const std::string problem =
            map_file_problem({data, std::min(size, MAP_FILE_BYTES)}, static_cast<long>(size));
        FUZZ_CHECK(problem.empty() == map);
        if (map_load("in.vrw") != 0) return;
        MapGrid loaded = map_grid;
        if (map_save("in.vrw") != 0) return; // a file too short for its tail
        map_grid.fill(0);
        FUZZ_CHECK(map_load("in.vrw") == 0);
        FUZZ_CHECK(map_grid == loaded);
        std::vector<uint8_t> saved(MAP_FILE_BYTES + 1);
        FILE* fp = std::fopen("in.vrw", "rb");
        FUZZ_CHECK(fp != nullptr);
        size_t got = std::fread(saved.data(), 1, saved.size(), fp);
        std::fclose(fp);
        FUZZ_CHECK(got >= MAP_CELL_BYTES);
        // What lies past the cells is the game's and stays as it was.
        if (size > MAP_CELL_BYTES) {
            size_t tail = std::min(size, MAP_FILE_BYTES) - MAP_CELL_BYTES;
            FUZZ_CHECK(got >= MAP_CELL_BYTES + tail);
            FUZZ_CHECK(std::memcmp(saved.data() + MAP_CELL_BYTES, data + MAP_CELL_BYTES, tail) ==
                       0);
        }
    });
    return 0;
}
