// editor.cpp -- the editor's main loop.
#include "editor/editor.h"

#include "app/state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "input/input.h"
#include "sound/sound.h"
#include "tiles/tiles.h"

namespace {

constexpr int KEY_CTRL_Q = 17; // also the second code of Alt-W

} // namespace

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
