// script.cpp -- the headless host's scripts: a whole file, and every line of
// it on its own.
#include "platform/script.h"
#include "fuzz/fuzz.h"

#include <string_view>

// Gives the same bytes to the file loader and then to the line parser; either may refuse them, but
// only with a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    fuzz_write_file("in.v3s", {data, size});
    fuzz_run([data, size] {
        std::vector<ScriptEvent> events;
        std::string error;
        if (!host_script_load("in.v3s", events, error)) FUZZ_CHECK(!error.empty());
        std::string_view text(reinterpret_cast<const char*>(data), size);
        while (!text.empty()) {
            size_t cut = text.find('\n');
            std::string_view line = text.substr(0, cut);
            ScriptEvent event;
            std::string message;
            if (host_script_parse_line(line, event, message) == ScriptLine::BAD)
                FUZZ_CHECK(!message.empty());
            // Without the npos case, cut + 1 would wrap to 0 and an unterminated last line would
            // be parsed forever. A final newline adds no empty line after it.
            text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        }
    });
    return 0;
}
