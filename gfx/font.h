// font.h -- the 6 x 6 screen font taken from the picture file font.v01, and
// the character and string drawing with drop shadow, darkened boxes and
// centring.
//
// Colour 255 as a text or shadow colour means that layer is not drawn. Text is
// drawn into a buffer of `stride`-byte rows; a glyph that crosses the right
// edge continues at the start of the next row, and pixels that fall outside
// the buffer's rows are dropped.
#pragma once

#include <array>
#include <cstdint>

inline constexpr char FONT_FILE[] = "font.v01";
inline constexpr int FONT_GLYPHS = 96; // codes 32..127
inline constexpr int FONT_FIRST_CODE = 32;
inline constexpr int FONT_CELL = 6;           // glyph width and height, advance
inline constexpr int FONT_CELLS_PER_ROW = 53; // glyphs in one picture row
inline constexpr int FONT_PICTURE_BYTES = 320 * 200;
inline constexpr uint8_t FONT_NO_COLOUR = 255;

// [glyph][column][row]: true where the glyph has ink.
using GlyphTable = std::array<std::array<std::array<bool, FONT_CELL>, FONT_CELL>, FONT_GLYPHS>;
extern GlyphTable font_glyphs;

// Reads font.v01 (through the data-file layer), decodes its picture into
// snapshot_bitmap, keeps its palette in font_palette and builds font_glyphs.
// Any failure ends the program through app_fail_on("font.v01").
void font_load();

// Draws character `code` (32..127; others draw nothing) with its top-left
// corner at (x, y) into the BackBuffer.
void font_draw_char(int code, int x, int y, uint8_t colour);
// The same into a buffer of `height` rows of `stride` bytes.
void font_draw_char_into(int code, int x, int y, uint8_t colour, uint8_t* buffer, int stride,
                         int height);
// Draws a text into the BackBuffer with a one-pixel drop shadow; a negative x
// centres it on the screen. Line breaks and 60-column wraps start new lines.
void font_draw_string(int x, int y, const char* text, uint8_t colour, uint8_t shadow);
// Darkens a box behind each line (shade_brush through shade_table with `mode`,
// into the current draw target), then draws the text like font_draw_string.
void font_draw_string_boxed(int x, int y, const char* text, uint8_t colour, uint8_t shadow,
                            int mode);
// font_draw_string into a buffer of `height` rows of `stride` bytes; centring
// and fitting still use the screen's width.
void font_draw_string_into(int x, int y, const char* text, uint8_t colour, uint8_t shadow,
                           uint8_t* buffer, int stride, int height);
