// gif.cpp -- the colour table of a GIF87a file, read into the DAC.
#include "gfx/gif.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_write_file("in.gif", {data, size});
    fuzz_run([] { FUZZ_CHECK(gif_load_palette("in.gif") == 0); });
    return 0;
}
