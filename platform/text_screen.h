// text_screen.h -- the text mode screen at B8000h: 80 x 25 cells of a
// character and an attribute, and the BIOS's teletype cursor on it.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr uint32_t HOST_TEXT_ADDRESS = 0xB8000;
inline constexpr int HOST_TEXT_COLS = 80;
inline constexpr int HOST_TEXT_ROWS = 25;
inline constexpr uint8_t HOST_TEXT_ATTRIBUTE = 0x07; // light grey on black

// Writes text at the cursor as the BIOS's teletype output does (line breaks,
// carriage return, backspace, tabs; the screen scrolls at its end).
void host_text_write(std::string_view text);
// The cursor, for rendering.
void host_text_cursor(int& col, int& row);
// Clears the screen and homes the cursor.
void host_text_clear();
