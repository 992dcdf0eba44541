// console.cpp -- the DOS console: printing to standard output and the text
// screen, the key buffer, and line input with echo.
#include "platform/core.h"

#include <cstdio>
#include <cstring>

namespace {

// The console's key buffer. A PC's BIOS holds 15 keys and drops the rest; a
// script types whole lines at once, so this one is deeper.
struct KeyBuffer {
    std::array<uint8_t, 1024> codes{};
    size_t head = 0, count = 0;
};
KeyBuffer keys;

struct TextCursor {
    int col = 0, row = 0;
};
TextCursor cursor;

uint8_t* text_cell(int col, int row) {
    return host_linear(HOST_TEXT_ADDRESS) + (row * HOST_TEXT_COLS + col) * 2;
}

void scroll_up() {
    uint8_t* screen = host_linear(HOST_TEXT_ADDRESS);
    std::memmove(screen, screen + HOST_TEXT_COLS * 2, (HOST_TEXT_ROWS - 1) * HOST_TEXT_COLS * 2);
    for (int c = 0; c < HOST_TEXT_COLS; c++) {
        uint8_t* cell = text_cell(c, HOST_TEXT_ROWS - 1);
        cell[0] = ' ';
        cell[1] = HOST_TEXT_ATTRIBUTE;
    }
}

void new_line() {
    cursor.col = 0;
    if (++cursor.row == HOST_TEXT_ROWS) {
        scroll_up();
        cursor.row = HOST_TEXT_ROWS - 1;
    }
}

// The BIOS teletype output of one character onto the text screen.
void put_text_char(uint8_t c) {
    switch (c) {
    case '\n':
        new_line(); // the C library's text mode sends CR LF
        return;
    case '\r':
        cursor.col = 0;
        return;
    case '\b':
        if (cursor.col > 0) cursor.col--;
        return;
    case '\a':
        return;
    case '\t':
        do put_text_char(' ');
        while (cursor.col % 8 != 0);
        return;
    }
    uint8_t* cell = text_cell(cursor.col, cursor.row);
    cell[0] = c;
    cell[1] = HOST_TEXT_ATTRIBUTE;
    if (++cursor.col == HOST_TEXT_COLS) new_line();
}

} // namespace

void host_push_key_code(uint8_t code) {
    if (keys.count == keys.codes.size()) return; // full: the key is lost, as on a PC
    keys.codes[(keys.head + keys.count) % keys.codes.size()] = code;
    keys.count++;
}

void host_clear_keys() {
    keys.head = keys.count = 0;
}

bool host_keys_waiting() {
    return keys.count > 0;
}

// Takes the next code from the buffer (the caller has checked there is one).
int host_pop_key_code() {
    uint8_t c = keys.codes[keys.head];
    keys.head = (keys.head + 1) % keys.codes.size();
    keys.count--;
    return c;
}

void host_text_cursor(int& col, int& row) {
    col = cursor.col;
    row = cursor.row;
}

void host_text_clear() {
    for (int r = 0; r < HOST_TEXT_ROWS; r++) {
        for (int c = 0; c < HOST_TEXT_COLS; c++) {
            uint8_t* cell = text_cell(c, r);
            cell[0] = ' ';
            cell[1] = HOST_TEXT_ATTRIBUTE;
        }
    }
    cursor = TextCursor{};
}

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
    for (size_t i = 0; i < length; i++) put_text_char(static_cast<uint8_t>(text[i]));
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

void host_text_write(const char* text) {
    for (const char* p = text; *p != 0; ++p) put_text_char(static_cast<uint8_t>(*p));
}
