// gfx.h -- the 320 x 200 x 256 screen, bitmaps, the draw target with its clip
// rectangle, boxes, lines and the plain, scaled and colour-mapped blits.
//
// Nothing here reports errors: what falls outside the target is clipped away
// and a null Bitmap draws nothing.
#pragma once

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
// The largest block the host can still allocate, in bytes.
uint32_t gfx_free_memory();
