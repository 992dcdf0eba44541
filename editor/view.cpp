// view.cpp -- drawing map tiles into the BackBuffer and showing the frame.
#include <cstring>

#include "app/app.h"
#include "editor/editor.h"
#include "tiles/tiles.h"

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
