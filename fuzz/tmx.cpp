// tmx.cpp -- v3map's Tiled map reader: any bytes as a .tmx (XML, CSV, XML
// tiles, base64 plain, zlib and gzip layer data, the tail property). What it
// accepts must be what a map file holds; what it refuses must say why.
#include "tools/v3map/tmx.h"
#include "fuzz/fuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_run([size, data] {
        TmxMap map;
        std::string error;
        if (tmx_read({data, size}, map, error)) {
            for (uint8_t tile : map.cells) FUZZ_CHECK(tile < TMX_FILE_TILES);
            FUZZ_CHECK(error.empty());
        } else {
            FUZZ_CHECK(!error.empty());
        }
    });
    return 0;
}
