// fuzz_tmx.cpp -- libFuzzer target: any bytes as a Tiled map for v3map's
// reader (XML, CSV, base64, zlib and gzip layer data, the tail property).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/v3map/tmx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TmxMap map;
    std::string error;
    if (tmx_read({data, size}, map, error)) {
        // What it accepts is what a map file holds.
        for (uint8_t tile : map.cells)
            if (tile >= TMX_FILE_TILES) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap(); // every refusal says why
    }
    return 0;
}
