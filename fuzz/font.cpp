// font.cpp -- the font picture font.v01 and the glyphs made from it.
#include "gfx/font.h"
#include "app/state.h"
#include "fuzz/fuzz.h"
#include "gfx/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    if (!snapshot_bitmap) snapshot_bitmap = gfx_create_bitmap(320, 220);
    fuzz_write_file(FONT_FILE, {data, size});
    fuzz_run([] { font_load(); });
    return 0;
}
