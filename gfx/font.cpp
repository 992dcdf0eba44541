// font.cpp -- loading the 6 x 6 font from its picture file and drawing
// characters and strings with it.
#include "gfx/font.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/state.h"
#include "gfx/gfx.h"
#include "platform/host.h"
#include "vldb/vl_files.h"

GlyphTable font_glyphs{};

namespace {

constexpr long FONT_HEADER_READ = 144; // the loader reads this much at once
constexpr long FONT_PIXELS_OFFSET = 128;
constexpr long FONT_PALETTE_TAIL = 769; // marker byte and 768 palette bytes
constexpr int FONT_PALETTE_MARKER = 12;
constexpr int MEASURE_LIMIT = 1000; // characters the measuring looks at
constexpr int MEASURE_WRAP = 60;    // a measured line wraps after 61 characters
constexpr int DRAW_WRAP = 60;       // a drawn line wraps before its 61st character
constexpr int TEXT_LIFT = 3;        // multi-line text is drawn this much higher

// The picture is one run-length stream of 64000 bytes; rows play no part. A run
// that starts before the end is written whole (up to 62 bytes more), so writes
// are bounded by the destination's own size, not by the picture's.
void decode_picture(FILE* fp, uint8_t* dest, long dest_size) {
    auto next = [fp] {
        int c = fgetc(fp);
        return c == EOF ? 255 : c; // end of file reads as 255: a run of ink
    };
    long p = 0;
    while (p < FONT_PICTURE_BYTES) {
        int b = next();
        if ((b & 0xC0) == 0xC0) {
            int v = next();
            for (int n = b & 0x3F; n > 0; --n, ++p) {
                if (p < dest_size) dest[p] = static_cast<uint8_t>(v);
            }
        } else {
            if (p < dest_size) dest[p] = static_cast<uint8_t>(b);
            ++p;
        }
    }
}

void build_glyphs(const uint8_t* picture) {
    for (int g = 0; g < FONT_GLYPHS; ++g) {
        int left = FONT_CELL * (g % FONT_CELLS_PER_ROW);
        int top = FONT_CELL * (g / FONT_CELLS_PER_ROW);
        for (int c = 0; c < FONT_CELL; ++c) {
            for (int r = 0; r < FONT_CELL; ++r) {
                font_glyphs[g][c][r] = picture[(top + r) * SCREEN_WIDTH + left + c] != 0;
            }
        }
    }
}

// Where and how a text is drawn, after measuring, centring and fitting.
struct TextLayout {
    int x, y;
    int longest;
    int lift;
};

TextLayout layout_text(int x, int y, const char* text) {
    // Measuring counts a line break as the first character of the line after
    // it, and wraps a line in the count only from its 62nd character on.
    int current = 0, longest = 0, breaks = 0;
    for (int i = 0; i < MEASURE_LIMIT; ++i) {
        char ch = text[i];
        if (ch == '\0') {
            longest = std::max(longest, current);
            break;
        }
        if (ch == '\n') {
            longest = std::max(longest, current);
            ++breaks;
            current = 0;
        }
        if (current > MEASURE_WRAP) {
            ++breaks;
            longest = std::max(longest, current);
            current = 0;
        }
        ++current;
    }
    if (x < 0) x = SCREEN_WIDTH / 2 - (longest * FONT_CELL) / 2;
    --x;
    --y;
    // Fitting pulls the text left until it ends within the screen, counting
    // every character of every line as if it were one line.
    long long n = static_cast<long long>(std::strlen(text));
    while (x > 0 && x + FONT_CELL * n - FONT_CELL > SCREEN_WIDTH) --x;
    return TextLayout{x, y, longest, breaks > 0 ? TEXT_LIFT : 0};
}

// The glyphs by rows: bit c of glyph_rows[g][r] is set where glyph g has
// ink at column c of row r. Made from font_glyphs, and made again whenever
// font_glyphs no longer holds what they were made from.
std::array<std::array<uint8_t, FONT_CELL>, FONT_GLYPHS> glyph_rows{};
GlyphTable rows_made_from{};
bool rows_made = false;

void refresh_glyph_rows() {
    if (rows_made && std::memcmp(&rows_made_from, &font_glyphs, sizeof font_glyphs) == 0) return;
    for (int g = 0; g < FONT_GLYPHS; ++g)
        for (int r = 0; r < FONT_CELL; ++r) {
            uint8_t bits = 0;
            for (int c = 0; c < FONT_CELL; ++c)
                if (font_glyphs[g][c][r]) bits = static_cast<uint8_t>(bits | 1 << c);
            glyph_rows[g][r] = bits;
        }
    rows_made_from = font_glyphs;
    rows_made = true;
}

// For each row of ink bits, the bytes of an eight-pixel word that take ink
// (0xFF where the bit is set), in memory order.
constexpr std::array<uint64_t, 1 << FONT_CELL> INK_MASKS = [] {
    std::array<uint64_t, 1 << FONT_CELL> masks{};
    for (int bits = 0; bits < (1 << FONT_CELL); ++bits) {
        std::array<uint8_t, 8> bytes{};
        for (int c = 0; c < FONT_CELL; ++c) bytes[c] = (bits >> c & 1) ? 0xFF : 0;
        masks[bits] = std::bit_cast<uint64_t>(bytes);
    }
    return masks;
}();

// Draws a glyph (glyph_rows up to date, the arguments checked): each row of
// ink in one read, mask and write of the eight pixels from its first while
// they lie inside the buffer, pixel by pixel where they do not.
void draw_glyph(int glyph, int x, int y, uint8_t colour, uint8_t* buffer, int stride, int height) {
    // Pixels are addressed linearly, so a glyph past the right edge goes on at
    // the start of the next row; only what lies outside the buffer is dropped.
    const long long size = static_cast<long long>(stride) * height;
    const uint64_t ink = 0x0101010101010101ull * colour;
    for (int r = 0; r < FONT_CELL; ++r) {
        const int bits = glyph_rows[glyph][r];
        if (bits == 0) continue;
        const long long at = static_cast<long long>(y + r) * stride + x;
        if (at >= 0 && at + 8 <= size) {
            const uint64_t mask = INK_MASKS[bits];
            uint64_t word;
            std::memcpy(&word, buffer + at, 8);
            word = (word & ~mask) | (ink & mask);
            std::memcpy(buffer + at, &word, 8);
            continue;
        }
        for (int c = 0; c < FONT_CELL; ++c)
            if ((bits >> c & 1) && at + c >= 0 && at + c < size) buffer[at + c] = colour;
    }
}

void shade_box(int x1, int y1, int x2, int y2, int mode) {
    gfx_stretch_mapped(x1, y1, x2, y2, shade_brush, shade_table.data(), mode);
}

void draw_text(int x, int y, const char* text, uint8_t colour, uint8_t shadow, uint8_t* buffer,
               int stride, int height, bool boxed, int mode) {
    if (shadow == colour) shadow = colour == 0 ? 1 : 0;
    TextLayout at = layout_text(x, y, text);
    int box_right = at.x + FONT_CELL * at.longest + 1;
    if (boxed) shade_box(at.x - 1, at.y - 1, box_right, at.y + 7, mode);
    const bool drawable = buffer && stride > 0 && height > 0;
    if (drawable) refresh_glyph_rows();
    // The bytes the glyphs (and their shadows) may have written, for the
    // watched picture's marks.
    int64_t first = INT64_MAX, end = INT64_MIN;
    int line = 0, column = 0;
    for (const char* p = text;; ++p) {
        if (*p == '\n') {
            ++line;
            column = 0;
            if (boxed)
                shade_box(at.x - 1, at.y + 6 * (line - 1), box_right, at.y + 6 * line + 4, mode);
            continue;
        }
        // The automatic wrap leaves an empty line; it is checked before the end
        // of the text, as the boxes have always been drawn.
        if (column >= DRAW_WRAP) {
            line += 2;
            column = 0;
            if (boxed)
                shade_box(at.x - 1, at.y + 6 * (line - 1), box_right, at.y + 6 * line + 4, mode);
        }
        if (*p == '\0') break;
        int code = static_cast<unsigned char>(*p);
        int gx = at.x + FONT_CELL * column;
        int gy = at.y + FONT_CELL * line - at.lift;
        if (drawable && code >= FONT_FIRST_CODE && code < FONT_FIRST_CODE + FONT_GLYPHS) {
            const int glyph = code - FONT_FIRST_CODE;
            const int64_t at = int64_t{gy} * stride + gx;
            first = std::min(first, at);
            end = std::max(end, at + (FONT_CELL * int64_t{stride}) + 9);
            if (shadow != FONT_NO_COLOUR)
                draw_glyph(glyph, gx + 1, gy + 1, shadow, buffer, stride, height);
            if (colour != FONT_NO_COLOUR) draw_glyph(glyph, gx, gy, colour, buffer, stride, height);
        }
        ++column;
    }
    if (first < end) gfx_mark_written(buffer, first, end);
}

// Header, palette and picture of an open font file: false when any is wrong.
bool read_font(FILE* fp) {
    uint8_t header[FONT_HEADER_READ];
    if (fread(header, 1, sizeof header, fp) != sizeof header || header[0] != 10 || header[1] != 5)
        return false;
    if (fseek(fp, -FONT_PALETTE_TAIL, SEEK_END) != 0) return false;
    if (fgetc(fp) != FONT_PALETTE_MARKER) return false;
    if (fread(font_palette.data(), 1, font_palette.size(), fp) != font_palette.size()) return false;
    if (fseek(fp, FONT_PIXELS_OFFSET, SEEK_SET) != 0) return false;
    if (!snapshot_bitmap) return false;
    long size = static_cast<long>(snapshot_bitmap->width) * snapshot_bitmap->height;
    if (size < FONT_PICTURE_BYTES) return false;
    decode_picture(fp, snapshot_bitmap->pixels(), size);
    return true;
}

uint8_t* back_pixels() {
    return back_buffer ? back_buffer->pixels() : nullptr;
}
int back_rows() {
    return back_buffer ? back_buffer->height : 0;
}

} // namespace

void font_load() {
    char name[sizeof FONT_FILE];
    std::memcpy(name, FONT_FILE, sizeof FONT_FILE); // the data-file layer may lower-case it
    bool loaded = false;
    {
        HostFile in(vl_fopen(name, "rb"));
        loaded = in.fp && read_font(in.fp);
    }
    if (!loaded) app_fail_on(FONT_FILE);
    build_glyphs(snapshot_bitmap->pixels());
}

void font_draw_char(int code, int x, int y, uint8_t colour) {
    font_draw_char_into(code, x, y, colour, back_pixels(), SCREEN_WIDTH, back_rows());
}

void font_draw_char_into(int code, int x, int y, uint8_t colour, uint8_t* buffer, int stride,
                         int height) {
    if (code < FONT_FIRST_CODE || code >= FONT_FIRST_CODE + FONT_GLYPHS) return;
    if (colour == FONT_NO_COLOUR || !buffer || stride <= 0 || height <= 0) return;
    refresh_glyph_rows();
    draw_glyph(code - FONT_FIRST_CODE, x, y, colour, buffer, stride, height);
    const int64_t at = int64_t{y} * stride + x;
    gfx_mark_written(buffer, at, at + (FONT_CELL - 1) * int64_t{stride} + 8);
}

void font_draw_string(int x, int y, const char* text, uint8_t colour, uint8_t shadow) {
    draw_text(x, y, text, colour, shadow, back_pixels(), SCREEN_WIDTH, back_rows(), false, 0);
}

void font_draw_string_boxed(int x, int y, const char* text, uint8_t colour, uint8_t shadow,
                            int mode) {
    draw_text(x, y, text, colour, shadow, back_pixels(), SCREEN_WIDTH, back_rows(), true, mode);
}

void font_draw_string_into(int x, int y, const char* text, uint8_t colour, uint8_t shadow,
                           uint8_t* buffer, int stride, int height) {
    draw_text(x, y, text, colour, shadow, buffer, stride, height, false, 0);
}
