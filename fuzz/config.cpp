// config.cpp -- the configuration file v3maped.cfg (a missing or empty one
// starts the setup, which finds no input and gives up).
#include "app/app.h"
#include "fuzz/fuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    // The driver line names a file that is copied: one outside the working
    // folder (a device that never ends, say) is not the reader's business.
    const uint8_t* end = data + size;
    const uint8_t* line = data;
    for (int i = 0; i < 2 && line < end; ++i) line = std::find(line, end, '\n') + (line < end);
    const uint8_t* line_end = std::find(line, end, '\n');
    for (const uint8_t* p = line; p < line_end; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') return 0;
    config_path = "v3maped.cfg";
    fuzz_write_file(config_path.c_str(), {data, size});
    fuzz_run([] { app_read_config(); });
    return 0;
}
