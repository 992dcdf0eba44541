// console.cpp -- the DOS console: printing to standard output and the text
// screen, and line input with echo.
#include "platform/core.h"
#include "platform/text_screen.h"

#include <cstdio>
#include <cstring>

namespace {
// Set by host_console_to_stderr: the console's text goes to standard error.
bool console_on_stderr = false;
} // namespace

void host_console_to_stderr() {
    std::fflush(stdout);
    console_on_stderr = true;
}

void host_write(const char* text, size_t length) {
    if (length == 0) return;
    FILE* out = console_on_stderr ? stderr : stdout;
    std::fwrite(text, 1, length, out);
    std::fflush(out);
    // In graphics mode the text would land on the picture and vanish with the
    // next mode set; only the console's standard output keeps it.
    if (host_video_mode() != HOST_MODE_TEXT) return;
    host_text_write(std::string_view(text, length));
    // Messages printed before a long pause (loading) show in the window too.
    host_show_if_due();
}

void host_print(const char* text) {
    host_write(text, std::strlen(text));
}

int host_vprintf(const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return n;
    if (static_cast<size_t>(n) < sizeof small) {
        host_write(small, static_cast<size_t>(n));
        return n;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    host_write(big.data(), static_cast<size_t>(n));
    return n;
}

int host_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = host_vprintf(format, args);
    va_end(args);
    return n;
}

bool host_read_line(std::string& line) {
    line.clear();
    for (;;) {
        int c = 0;
        if (!host_getch_or_end(c)) {
            // Input ended: a line typed so far still counts.
            if (line.empty()) return false;
            host_print("\n");
            return true;
        }
        if (c == 0) {
            // A key without a character: its scan code follows; not part of a line.
            host_getch_or_end(c);
            continue;
        }
        if (c == 13) {
            host_print("\n");
            return true;
        }
        if (c == 8) {
            if (!line.empty()) {
                line.pop_back();
                host_print("\b \b");
            }
            continue;
        }
        if (c < 32) continue;
        char ch = static_cast<char>(c);
        line += ch;
        host_write(&ch, 1);
    }
}

void host_print_error(const char* text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

FILE* host_standard_output() {
    std::fflush(stdout);
    return stdout;
}
