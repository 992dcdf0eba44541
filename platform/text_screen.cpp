// text_screen.cpp -- the text mode screen and the BIOS's teletype output.
#include "platform/text_screen.h"
#include "platform/host.h"

#include <cstring>

namespace {

// Between characters col stays within 0..79 and row within 0..24, so the cursor always names a
// real cell.
struct TextCursor {
    int col = 0, row = 0;
};
TextCursor cursor;

// Cells are two bytes, character then attribute, row by row: column 3 of row 2 is at offset (2 *
// 80 + 3) * 2 = 326.
uint8_t* text_cell(int col, int row) {
    return host_linear(HOST_TEXT_ADDRESS) + (row * HOST_TEXT_COLS + col) * 2;
}

void scroll_up() {
    uint8_t* screen = host_linear(HOST_TEXT_ADDRESS);
    // Source and destination overlap, so this must be memmove; it moves 24 rows, 3840 bytes.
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
        // Only moves the cursor; the character stays, and column 0 does not back up to the
        // previous row.
        if (cursor.col > 0) cursor.col--;
        return;
    case '\a':
        return;
    case '\t':
        // Writes at least one space: from column 5 three, from column 8 eight. Past column 79 the
        // wrap to column 0 ends the loop.
        do put_text_char(' ');
        while (cursor.col % 8 != 0);
        return;
    }
    uint8_t* cell = text_cell(cursor.col, cursor.row);
    cell[0] = c;
    cell[1] = HOST_TEXT_ATTRIBUTE;
    // Wraps as soon as the last column is filled, so a full bottom row scrolls at once.
    if (++cursor.col == HOST_TEXT_COLS) new_line();
}

} // namespace

void host_text_write(std::string_view text) {
    for (char c : text) put_text_char(static_cast<uint8_t>(c));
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
