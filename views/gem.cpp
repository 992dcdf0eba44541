// gem.cpp -- the gem peer map and the map overview.
#include "views/gem.h"

#include <algorithm>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/view.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "views/globe.h"

namespace {

constexpr int ZOOM_FIRST = 97; // the first inset of the zoom, falling by 3 to 1
constexpr int ZOOM_STEP = 3;
constexpr int OVERVIEW_COLOUR = 12;
constexpr uint8_t OVERVIEW_ZERO = 31; // stands in for colour 0, which blending skips

} // namespace

// Runs 33 steps, from a 126 x 6 strip at n = 97 to 318 x 198 at n = 1; the last step still leaves
// a one-pixel border undrawn.
void gem_zoom(int sw, int sh, const uint8_t* picture, bool compose) {
    for (int n = ZOOM_FIRST; n >= 1; n -= ZOOM_STEP) {
        if (compose) {
            // Composing at each step replaces the passed picture, so null is fine here, but sw and
            // sh must then match the back buffer.
            editor_compose_frame();
            picture = back_buffer->pixels();
        }
        gfx_zoom_to_screen(n, n, SCREEN_WIDTH - 2 * n, SCREEN_HEIGHT - 2 * n, sw, sh, picture);
    }
}

void gem_run() {
    editor_sound(EFFECT_DROP);
    globe_build_texture(MAP_TEXTURE_SIZE, MAP_TEXTURE_SIZE);
    editor_sound(EFFECT_ZOOM);
    const uint8_t* texture = snapshot_bitmap->pixels();
    gem_zoom(MAP_TEXTURE_SIZE, MAP_TEXTURE_SIZE, texture, false);
    for (;;) {
        if (input_kbhit()) break;
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        if (editor.mouse_buttons > 0) break;
        // Each rebuild draws new random samples into the same bitmap, so the gems shimmer while
        // the texture pointer taken before the loop stays valid.
        globe_build_texture(MAP_TEXTURE_SIZE, MAP_TEXTURE_SIZE);
        gfx_zoom_to_screen(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, MAP_TEXTURE_SIZE, MAP_TEXTURE_SIZE,
                           texture);
    }
    // Takes the key that ended the loop off the queue, so the editor does not receive it as a
    // command.
    if (input_kbhit()) input_getch();
    editor_sound(EFFECT_ZOOM);
    gem_zoom(SCREEN_WIDTH, SCREEN_HEIGHT, nullptr, true);
}

void gem_navigate() {
    Bitmap* overview = gfx_create_bitmap(MAP_TEXTURE_SIZE, MAP_TEXTURE_SIZE);
    if (!overview) return;
    globe_build_texture(MAP_TEXTURE_SIZE, MAP_TEXTURE_SIZE);
    uint8_t* pixels = overview->pixels();
    const uint8_t* texture = snapshot_bitmap->pixels();
    // Copied once, so unlike in gem_run the samples stay still while the pointer moves.
    std::transform(texture, texture + MAP_TEXTURE_SIZE * MAP_TEXTURE_SIZE, pixels,
                   [](uint8_t c) { return c == 0 ? OVERVIEW_ZERO : c; });
    gfx_set_target(back_buffer);
    bool pressed = false;
    for (;;) {
        if (input_kbhit()) break;
        editor_compose_frame();
        gfx_set_colour(OVERVIEW_COLOUR);
        // Blended twice, the overview is more opaque than once.
        gfx_stretch_mapped(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, overview, blend_table, MAP_BLEND);
        gfx_stretch_mapped(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, overview, blend_table, MAP_BLEND);
        gfx_rectangle(editor.mouse_x, editor.mouse_y, editor.mouse_x + 5 * editor.view_cols,
                      editor.mouse_y + (5 * editor.view_rows) / 2);
        // Four texels a cell, stretched from 256 to 320, make five screen pixels a column: pointer
        // x 160 gives view_x 32. The frame behind follows on the next pass, as it is composed
        // before this.
        editor.view_x = editor.mouse_x / 5;
        editor.view_y = editor.mouse_y / 4;
        view_present();
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        // Remembers the press so that the loop ends on the release; a button already held on entry
        // counts as pressed.
        if (editor.mouse_buttons > 0) pressed = true;
        if (editor.mouse_buttons == 0 && pressed) break;
    }
    if (input_kbhit()) input_getch();
    gfx_free_bitmap(overview);
}
