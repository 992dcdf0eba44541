// gfx.h -- the 320 x 200 x 256 screen, bitmaps, the draw target with its clip
// rectangle, boxes, lines and the plain, scaled and colour-mapped blits.
//
// Nothing here reports errors: what falls outside the target is clipped away
// and a null Bitmap draws nothing.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// A Bitmap is a record of width * height + 5 bytes: 16-bit signed width (also
// the stride), 16-bit signed height, the pixels row by row, one spare byte.
// Code that keeps a Bitmap's pixels keeps the pointer 4 bytes into the record.
// gfx_create_bitmap places the record in its block so that the pixels start
// on a 64-byte boundary; only gfx_free_bitmap frees it.
struct Bitmap {
    int16_t width;
    int16_t height;
    uint8_t* pixels() { return reinterpret_cast<uint8_t*>(this) + 4; }
    const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(this) + 4; }
};

struct DrawTarget {
    uint8_t* pixels;
    int16_t width;
    int16_t height;
};

struct ClipRect {
    int16_t left, top, right, bottom; // all inclusive
};

enum MapMode : int {
    MAP_COPY = 0,
    MAP_KEYED = 1,
    MAP_RECOLOUR = 2,
    MAP_BLEND = 3,
    MAP_SOLID = 4,
};

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr int SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;

// The VGA frame buffer at linear 0xA0000, 320 x 200, stride 320.
extern uint8_t* const VIDEO_MEMORY;

extern int screen_width;       // 320 after gfx_init
extern int screen_height;      // 200 after gfx_init
extern int video_mode;         // 19 after gfx_init
extern uint8_t* direct_screen; // where gfx_zoom_to_screen draws
extern DrawTarget draw_target;
extern ClipRect clip_rect;
extern uint8_t current_colour;

void gfx_set_mode13(); // BIOS mode 13h; direct_screen = VIDEO_MEMORY
void gfx_init();       // mode 13h; target = screen; sizes and video_mode recorded
// A zero-filled width x height Bitmap (spare byte 0 too); null when the sizes
// are negative or the memory cannot be had.
Bitmap* gfx_create_bitmap(int16_t width, int16_t height);
void gfx_free_bitmap(Bitmap* bitmap);            // releases the block; null is fine
int16_t gfx_bitmap_width(const Bitmap* bitmap);  // 0 for null
int16_t gfx_bitmap_height(const Bitmap* bitmap); // 0 for null
void gfx_set_target(Bitmap* bitmap);             // null: the screen; clip = whole target
void gfx_set_colour(uint8_t colour);             // the colour of boxes, rectangles and lines
// Filled box, corners inclusive and in any order, clipped.
void gfx_fill_box(int x1, int y1, int x2, int y2);
// Outline: the lines (x1,y1)-(x2,y1), (x2,y2)-(x1,y2), (x1,y1)-(x1,y2), (x2,y1)-(x2,y2).
void gfx_rectangle(int x1, int y1, int x2, int y2);
// Both end points drawn; the error term starts at 0, so the pixels depend on
// the direction; clipped point by point.
void gfx_line(int x1, int y1, int x2, int y2);
// XORs every pixel of the box (corners inclusive, any order) with the colour.
void gfx_xor_box(int x1, int y1, int x2, int y2, uint8_t colour);
// Forward copy of n bytes. A copy into VIDEO_MEMORY shows a finished frame.
void* gfx_copy(void* destination, const void* source, size_t n);
// Unscaled blit with its top left corner at (x, y); keyed: colour 0 is skipped.
void gfx_put_bitmap(int x, int y, const Bitmap* bitmap, bool keyed);
// Unscaled blit through the table in a MapMode; other modes draw nothing.
void gfx_put_mapped(int x, int y, const Bitmap* bitmap, const uint8_t* table, int mode);
// The whole bitmap scaled onto the |x2 - x1| + 1 by |y2 - y1| + 1 rectangle
// that starts at (x1, y1); nothing when x2 or y2 lies on or before the left
// or top clip edge.
void gfx_stretch(int x1, int y1, int x2, int y2, const Bitmap* bitmap, bool keyed);
// The same scaled blit through the table in a MapMode.
void gfx_stretch_mapped(int x1, int y1, int x2, int y2, const Bitmap* bitmap, const uint8_t* table,
                        int mode);
// Scales a plain sw x sh array onto the w x h rectangle at (x, y) straight
// into direct_screen (stride 320, cut to the 320 x 200 screen, every pixel
// written), then shows the frame. Draws nothing when w or h is below 3.
void gfx_zoom_to_screen(int x, int y, int w, int h, int sw, int sh, const uint8_t* src);
// A set of rows 0..ROW_SET_SIZE - 1, a bit each.
inline constexpr int ROW_SET_SIZE = 256;
struct RowSet {
    std::array<uint64_t, ROW_SET_SIZE / 64> bits{};

    bool has(int y) const { return (bits[static_cast<size_t>(y) >> 6] >> (y & 63) & 1) != 0; }
    // Adds the rows y0 <= y < y1 (cut to the set's range).
    void add(int64_t y0, int64_t y1) {
        y0 = std::max<int64_t>(y0, 0);
        y1 = std::min<int64_t>(y1, ROW_SET_SIZE);
        for (int64_t y = y0; y < y1;) {
            const int64_t word = y >> 6, end = std::min<int64_t>(y1, (word + 1) * 64);
            const int64_t n = end - y;
            const uint64_t run = n == 64 ? ~0ull : ((1ull << n) - 1);
            bits[static_cast<size_t>(word)] |= run << (y & 63);
            y = end;
        }
    }
    void add(const RowSet& other) {
        for (size_t w = 0; w < bits.size(); ++w) bits[w] |= other.bits[w];
    }
    void clear() { bits = {}; }
    // Calls f(lo, hi) for each run lo <= y < hi of rows in the set, cut at
    // row `end`, from the top.
    template <typename F> void for_each_run(int end, F f) const {
        end = std::min(end, ROW_SET_SIZE);
        for (int y = 0; y < end;) {
            const int lo = next(y, false);
            if (lo >= end) return;
            const int hi = std::min(next(lo, true), end);
            f(lo, hi);
            y = hi;
        }
    }

  private:
    // The first row from y on that is in the set (or, with absent, is not);
    // ROW_SET_SIZE when there is none.
    int next(int y, bool absent) const {
        for (size_t w = static_cast<size_t>(y) >> 6; w < bits.size(); ++w) {
            uint64_t word = absent ? ~bits[w] : bits[w];
            if (w == static_cast<size_t>(y) >> 6) word &= ~0ull << (y & 63);
            if (word) return static_cast<int>(w * 64) + std::countr_zero(word);
        }
        return ROW_SET_SIZE;
    }
};

// Copies the rows of a 320-wide frame that are in `rows` (those of the
// screen's 200) into VIDEO_MEMORY, then shows the frame, as a gfx_copy of
// the whole does: for a caller that knows the screen shows the other rows.
void gfx_show_rows(const uint8_t* frame, const RowSet& rows);

// The rows written in one watched picture (the frame the editor composes,
// which keeps the frame it showed and brings up to date only what was drawn
// since). Every drawing call here whose target is that picture marks the
// rows it may have written (a target that lies only partly in it, the rows
// of the bytes those rows span), gfx_copy into it the rows of its bytes; and
// so do the writers of its pixels elsewhere, through gfx_mark_written.
inline constexpr int WATCHED_ROWS_MAX = ROW_SET_SIZE;
struct RowMarks {
    const uint8_t* pixels = nullptr; // the watched picture's first pixel; null: none
    int64_t width = 0, height = 0;
    RowSet written; // since last cleared
};
extern RowMarks row_marks;
// Every change to the screen's pixels made here counts one: frames shown
// (gfx_copy into VIDEO_MEMORY, gfx_show_rows, gfx_zoom_to_screen), drawing
// with the screen as target, a mode set.
extern uint64_t gfx_screen_changes;

// Watches the bitmap's rows, all marked written; null (or a bitmap of more
// than WATCHED_ROWS_MAX rows) watches none.
void gfx_watch_rows(const Bitmap* bitmap);
// Marks as written the bytes first..end-1 (offsets from `pixels`; they may
// reach outside it): the watched picture's rows they lie in, and a screen
// change when they reach the screen.
void gfx_mark_written(const uint8_t* pixels, int64_t first, int64_t end);

// The largest block the host can still allocate, in bytes.
uint32_t gfx_free_memory();
