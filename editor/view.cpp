// view.cpp -- composing the editor's frame: map tiles, the tile strip and the
// menu bar in the BackBuffer, and showing the frame.
#include "editor/view.h"

#include <cstring>

#include "app/state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "tiles/tiles.h"

namespace {

// Brings a map coordinate that is at most one map size out of range back in.
int wrap_once(int value, int size) {
    if (value < 0) return value + size;
    if (value >= size) return value - size;
    return value;
}

// Draws the view's cells from the map at view_x, view_y.
void draw_view() {
    int ox = editor.view_left - editor.scroll_dx;
    int oy = editor.view_top - editor.scroll_dy;
    for (int i = 0; i < editor.view_cols; ++i) {
        for (int j = 0; j < editor.view_rows; ++j) {
            int x = wrap_once(editor.view_x + i, map_width);
            int y = wrap_once(editor.view_y + j, map_height);
            view_draw_tile(i, j, map_cell(x, y), ox, oy);
        }
    }
}

// Pastes the saved strip (rows 8..199) at x 288..319 and the menu bar.
void paste_strip_and_menu_bar() {
    uint8_t* pixels = back_buffer->pixels();
    for (int row = 8; row < SCREEN_HEIGHT; ++row)
        gfx_copy(pixels + row * BACK_BUFFER_WIDTH + STRIP_X, strip_image + row * STRIP_WIDTH,
                 STRIP_WIDTH);
    gfx_copy(pixels, menubar_image, MENUBAR_IMAGE_BYTES);
}

} // namespace

void view_draw_tile(int i, int j, int tile, int ox, int oy) {
    int px = ox + VIEW_TILE * i;
    int py = oy + VIEW_TILE * j;
    int first_row = py < 0 ? -py : 0;
    int first_col = px < 0 ? -px : 0;
    // Normally nothing reaches past the BackBuffer (the margin rows take the
    // bottom overhang), but the view-geometry keys move the view without
    // bounds, so the right and bottom edges are kept too.
    int last_row = BACK_BUFFER_HEIGHT - py < VIEW_TILE ? BACK_BUFFER_HEIGHT - py : VIEW_TILE;
    int last_col = BACK_BUFFER_WIDTH - px < VIEW_TILE ? BACK_BUFFER_WIDTH - px : VIEW_TILE;
    if (first_col >= last_col || tile < 0 || tile >= TILE_COUNT) return;
    const uint8_t* source = tile_set + tile * TILE_BYTES;
    uint8_t* pixels = back_buffer->pixels();
    if (first_col == 0 && last_col == TILE_SIZE) {
        // The usual whole row: a fixed-size copy the compiler makes inline.
        for (int r = first_row; r < last_row; ++r)
            std::memcpy(pixels + (py + r) * BACK_BUFFER_WIDTH + px, source + r * TILE_SIZE,
                        TILE_SIZE);
        return;
    }
    for (int r = first_row; r < last_row; ++r)
        std::memcpy(pixels + (py + r) * BACK_BUFFER_WIDTH + px + first_col,
                    source + r * TILE_SIZE + first_col, last_col - first_col);
}

void view_present() {
    gfx_copy(VIDEO_MEMORY, back_buffer->pixels(), SCREEN_BYTES);
}

void editor_compose_frame() {
    // NOT YET: the strip slots, the tile animation and the pointer of the
    // full composition stand here.
    draw_view();
    paste_strip_and_menu_bar();
}
