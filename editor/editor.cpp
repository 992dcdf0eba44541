// editor.cpp -- the editor's state record and its main loop.
#include "editor/editor.h"

#include "app/app.h"
#include "editor/map.h"
#include "gfx/input.h"
#include "sound/sound.h"
#include "tiles/tiles.h"

EditorState editor;

namespace {

constexpr int KEY_CTRL_Q = 17; // also the second code of Alt-W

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

void editor_compose_frame() {
    // NOT YET: the strip slots, the tile animation and the pointer of the
    // full composition stand here.
    draw_view();
    paste_strip_and_menu_bar();
}

void editor_run() {
    tiles_load(TILESET_FILE);
    map_load(WORLD_MAP_FILE);
    if (music_on) music_play(7);
    // NOT YET: the strip icons, the opening zoom and the frame-rate window of
    // the main loop stand here.

    for (;;) {
        // NOT YET: the full frame pass (strip slots, animation, grid, edge
        // scrolling, painting, balloons, strip clicks, menus, pointer and
        // status lines) and the key commands stand here.
        editor_compose_frame();
        view_present();
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        while (input_kbhit()) {
            int key = input_getch();
            if (key == KEY_CTRL_Q || key == 255) return;
        }
    }
}
