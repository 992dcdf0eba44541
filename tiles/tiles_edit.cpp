// tiles_edit.cpp -- the tile editor: the current tile magnified eight times,
// painted pixel by pixel with two colours picked from a palette. It draws
// straight onto the screen and uses the mouse driver's own pointer.
#include "tiles/tiles_edit.h"

#include <array>
#include <cstring>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "input/input.h"
#include "tiles/tiles.h"

namespace {

constexpr int KEY_ESC = 27;
constexpr int CELL = 8;                     // screen pixels a tile pixel takes in the grid
constexpr int GRID_SIZE = CELL * TILE_SIZE; // 128
constexpr int PREVIEW_X = 280, PREVIEW_Y = 20;
constexpr int PALETTE_LEFT = 130, PALETTE_TOP = 40;
constexpr int PALETTE_RIGHT = 210, PALETTE_BOTTOM = 120; // exclusive
constexpr int SWATCH = 5;
constexpr uint8_t EMPTY_CELL_EDGE = 1; // the edge of a cell whose pixel is 0
constexpr const char EDITOR_TITLE[] = "Temporary Editor: Use S to Save, ESC to exit";
constexpr size_t CLEARED_BYTES = 68000; // of the BackBuffer, before the title goes in

// The CGA palette: four bars, colour and rows (inclusive).
struct CgaBar {
    uint8_t colour;
    int top, bottom;
};
constexpr std::array<CgaBar, 4> CGA_BARS = {
    {{0, 40, 56}, {11, 57, 72}, {13, 73, 88}, {15, 89, 104}}};
constexpr int CGA_BAR_RIGHT = 194;

// The working copy [x][y] (byte x * 16 + y) and the colour of each button.
std::array<uint8_t, TILE_BYTES> edit_pixels{};
uint8_t edit_left_colour = 0;
uint8_t edit_right_colour = 15;

// The mouse driver keeps a show count: its pointer is seen only while the
// count is 0, and after the start-up's reset it stands at -1. Show and hide
// are therefore called in pairs only, so the pointer is seen while the editor
// waits for input and the count is back at -1 when the editor is left.
bool pointer_shown = false;

void show_pointer() {
    if (pointer_shown) return;
    input_mouse(MOUSE_SHOW, nullptr, nullptr, nullptr);
    pointer_shown = true;
}

void hide_pointer() {
    if (!pointer_shown) return;
    input_mouse(MOUSE_HIDE, nullptr, nullptr, nullptr);
    pointer_shown = false;
}

void fill(int x1, int y1, int x2, int y2, uint8_t colour) {
    gfx_set_colour(colour);
    gfx_fill_box(x1, y1, x2, y2);
}

void set_pixel(int x, int y, uint8_t colour) {
    fill(x, y, x, y, colour);
}

// The screen's pixel as the graphics library reads it back.
uint8_t get_pixel(int x, int y) {
    return VIDEO_MEMORY[y * SCREEN_WIDTH + x];
}

uint8_t& edit_pixel(int x, int y) {
    return edit_pixels[x * TILE_SIZE + y];
}

void draw_palette() {
    if (cga_tiles) {
        for (const CgaBar& bar : CGA_BARS)
            fill(PALETTE_LEFT, bar.top, CGA_BAR_RIGHT, bar.bottom, bar.colour);
        return;
    }
    for (int c = 0; c < 256; ++c) {
        int x = PALETTE_LEFT + SWATCH * (c / 16), y = PALETTE_TOP + SWATCH * (c % 16);
        fill(x, y, x + SWATCH - 1, y + SWATCH - 1, static_cast<uint8_t>(c));
    }
}

void draw_colour_boxes() {
    fill(50, 180, 90, 190, edit_left_colour);
    fill(100, 180, 140, 190, edit_right_colour);
}

// Every cell column by column, so each cell's outer box overdraws the
// shared edge of those drawn before it, and the 1:1 preview beside.
void draw_grid() {
    for (int x = 0; x < TILE_SIZE; ++x) {
        for (int y = 0; y < TILE_SIZE; ++y) {
            uint8_t colour = edit_pixel(x, y);
            int cx = CELL * x, cy = CELL * y;
            fill(cx, cy, cx + CELL, cy + CELL, colour == 0 ? EMPTY_CELL_EDGE : 0);
            fill(cx + 1, cy + 1, cx + CELL - 1, cy + CELL - 1, colour);
            set_pixel(PREVIEW_X + x, PREVIEW_Y + y, colour);
        }
    }
}

} // namespace

void tiles_edit() {
    uint8_t* back = back_buffer->pixels();
    std::memset(back, 0, CLEARED_BYTES);
    font_draw_string(0, 130, EDITOR_TITLE, 15, 8);
    gfx_copy(VIDEO_MEMORY, back, SCREEN_BYTES);

    gfx_set_target(nullptr);
    uint8_t* tile = tile_set + editor.current_tile * TILE_BYTES;
    for (int x = 0; x < TILE_SIZE; ++x)
        for (int y = 0; y < TILE_SIZE; ++y) edit_pixel(x, y) = tile[y * TILE_SIZE + x];
    edit_left_colour = 0;
    edit_right_colour = 15;
    draw_palette();
    draw_colour_boxes();

    bool redraw = true;
    for (;;) {
        if (redraw) {
            hide_pointer();
            draw_grid();
        }
        redraw = false;

        show_pointer();
        editor.mouse_buttons = 0;
        while (editor.mouse_buttons == 0) {
            input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
            if (!input_kbhit()) continue;
            int key = input_getch();
            if (key == KEY_ESC) {
                hide_pointer();
                gfx_set_target(back_buffer);
                return;
            }
            if (key == 'i') {
                // Shown from the next redraw on, as the grid is not drawn here.
                for (uint8_t& p : edit_pixels) p = static_cast<uint8_t>(~p);
            } else if (key == 's') {
                for (int x = 0; x < TILE_SIZE; ++x)
                    for (int y = 0; y < TILE_SIZE; ++y) tile[y * TILE_SIZE + x] = edit_pixel(x, y);
                tiles_mark_changed(editor.current_tile, 1);
                hide_pointer();
                gfx_set_target(back_buffer);
                return;
            }
        }

        int mx = editor.mouse_x, my = editor.mouse_y, buttons = editor.mouse_buttons;
        if (mx >= 0 && mx < GRID_SIZE && my >= 0 && my < GRID_SIZE) {
            if (buttons == 1) edit_pixel(mx / CELL, my / CELL) = edit_left_colour;
            if (buttons == 2) edit_pixel(mx / CELL, my / CELL) = edit_right_colour;
            redraw = true;
        } else if (mx >= PALETTE_LEFT && mx < PALETTE_RIGHT && my >= PALETTE_TOP &&
                   my < PALETTE_BOTTOM) {
            // The pointer is hidden first, so the colour read back is the
            // palette's and never the pointer's.
            hide_pointer();
            if (buttons == 1) edit_left_colour = get_pixel(mx, my);
            if (buttons == 2) edit_right_colour = get_pixel(mx, my);
            draw_colour_boxes();
        }
    }
}
