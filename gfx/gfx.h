// gfx.h -- the 320 x 200 x 256 screen, bitmaps, the draw target with its clip
// rectangle, boxes, lines and the plain, scaled and colour-mapped blits.
//
// Nothing here reports errors: what falls outside the target is clipped away
// and a null Bitmap draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// A Bitmap is one block of width * height + 5 bytes: 16-bit signed width (also
// the stride), 16-bit signed height, the pixels row by row, one spare byte.
// Code that keeps a Bitmap's pixels keeps the pointer 4 bytes into the block.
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

extern int screen_width;  // 320 after gfx_init
extern int screen_height; // 200 after gfx_init
extern int video_mode;    // 19 after gfx_init
extern uint8_t* direct_screen; // where gfx_zoom_to_screen draws
extern DrawTarget draw_target;
extern ClipRect clip_rect;
extern uint8_t current_colour;

void gfx_set_mode13();   // BIOS mode 13h; direct_screen = VIDEO_MEMORY
void gfx_init();         // mode 13h; target = screen; sizes and video_mode recorded
Bitmap* gfx_create_bitmap(int16_t width, int16_t height); // zero-filled; null on failure
void gfx_free_bitmap(Bitmap* bitmap);
int16_t gfx_bitmap_width(const Bitmap* bitmap);
int16_t gfx_bitmap_height(const Bitmap* bitmap);
void gfx_set_target(Bitmap* bitmap); // null: the screen; clip = whole target
void gfx_set_colour(uint8_t colour);
void gfx_fill_box(int x1, int y1, int x2, int y2);
void gfx_rectangle(int x1, int y1, int x2, int y2);
void gfx_line(int x1, int y1, int x2, int y2);
void gfx_xor_box(int x1, int y1, int x2, int y2, uint8_t colour);
// Forward copy of n bytes. A copy into VIDEO_MEMORY shows a finished frame.
void* gfx_copy(void* destination, const void* source, size_t n);
void gfx_put_bitmap(int x, int y, const Bitmap* bitmap, bool keyed);
void gfx_put_mapped(int x, int y, const Bitmap* bitmap, const uint8_t* table, int mode);
void gfx_stretch(int x1, int y1, int x2, int y2, const Bitmap* bitmap, bool keyed);
void gfx_stretch_mapped(int x1, int y1, int x2, int y2, const Bitmap* bitmap,
                        const uint8_t* table, int mode);
void gfx_zoom_to_screen(int x, int y, int w, int h, int sw, int sh, const uint8_t* src);
uint32_t gfx_free_memory();
