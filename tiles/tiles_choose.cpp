// tiles_choose.cpp -- the tile chooser: a page of the 80 map tiles over a
// grey frame, picked with one click.
#include "tiles/tiles_choose.h"

#include <cstring>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "input/input.h"
#include "sound/sound.h"
#include "tiles/tiles.h"

namespace {

constexpr int TILE_PAGE_LEFT = 60;
constexpr int TILE_PAGE_TOP = 40;
constexpr int TILE_PAGE_COLUMNS = 10;
constexpr int TILE_PAGE_ROWS = 8;
constexpr int TILE_PAGE_RIGHT = TILE_PAGE_LEFT + TILE_SIZE * TILE_PAGE_COLUMNS; // 220, exclusive
constexpr int TILE_PAGE_BOTTOM = TILE_PAGE_TOP + TILE_SIZE * TILE_PAGE_ROWS;    // 168, exclusive
static_assert(TILE_PAGE_COLUMNS * TILE_PAGE_ROWS == MAP_TILE_COUNT);

void read_mouse() {
    input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
}

// The prepared frame kept in snapshot_bitmap, back into the BackBuffer.
void restore_snapshot() {
    std::memcpy(back_buffer->pixels(), snapshot_bitmap->pixels(), SCREEN_BYTES);
}

} // namespace

void tiles_draw_page() {
    tiles_flow_step();
    uint8_t* pixels = back_buffer->pixels();
    for (int t = 0; t < MAP_TILE_COUNT; ++t) {
        int x = TILE_PAGE_LEFT + TILE_SIZE * (t % TILE_PAGE_COLUMNS);
        int y = TILE_PAGE_TOP + TILE_SIZE * (t / TILE_PAGE_COLUMNS);
        const uint8_t* source = tile_set + t * TILE_BYTES;
        for (int row = 0; row < TILE_SIZE; ++row)
            std::memcpy(pixels + (y + row) * BACK_BUFFER_WIDTH + x, source + row * TILE_SIZE,
                        TILE_SIZE);
    }
}

void tiles_choose() {
    uint8_t* pixels = back_buffer->pixels();

    // The frame without the page: the bare strip (no pointer on it), grey
    // below the menu bar and the two lines of help.
    for (int row = MENU_BAR_ROWS; row < SCREEN_HEIGHT; ++row)
        std::memcpy(pixels + row * BACK_BUFFER_WIDTH + STRIP.x, strip_image + row * STRIP.width,
                    STRIP.width);
    view_fill_rect(0, MENU_BAR_ROWS, STRIP.x, SCREEN_HEIGHT, PC_LIGHT_GREY);
    font_draw_string(-1, 180, "Choose the tile from the page:", PC_WHITE, 0);
    font_draw_string(-1, 190, "Click elsewhere to cancel", PC_WHITE, 8);
    std::memcpy(snapshot_bitmap->pixels(), pixels, SCREEN_BYTES);

    editor_sound(EFFECT_CLICK);
    tiles_draw_page();

    while (editor.mouse_buttons == 0) {
        restore_snapshot();
        // The menu titles are not shown while choosing.
        std::memset(pixels, PC_LIGHT_GREY, BACK_BUFFER_WIDTH * (MENU_BAR_ROWS - 1));
        std::memset(pixels + BACK_BUFFER_WIDTH * (MENU_BAR_ROWS - 1), PC_WHITE, BACK_BUFFER_WIDTH);
        tiles_draw_page();
        read_mouse();
        view_draw_pointer();
        view_present();
    }

    int x = editor.mouse_x, y = editor.mouse_y;
    if (x >= TILE_PAGE_LEFT && x < TILE_PAGE_RIGHT && y >= TILE_PAGE_TOP && y < TILE_PAGE_BOTTOM) {
        editor.current_tile = ((y - TILE_PAGE_TOP) / TILE_SIZE) * TILE_PAGE_COLUMNS +
                              (x - TILE_PAGE_LEFT) / TILE_SIZE;
        editor_sound(EFFECT_CLICK);
    } else {
        editor_sound(EFFECT_DROP);
    }

    // Until the release the chosen tile floats under the pointer over the
    // prepared frame.
    while (editor.mouse_buttons > 0) {
        read_mouse();
        restore_snapshot();
        tiles_flow_step();
        view_draw_floating_tile(editor.mouse_x, editor.mouse_y, editor.current_tile, FLOAT_BLENDED);
        view_present();
    }
}
