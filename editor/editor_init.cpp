// editor_init.cpp -- the editor's start: sound and music, the tile names, the
// graphics mode, the long-lived buffers, the font, palette and blending table,
// and the fixed screen layout (tile strip frame and menu bar).
#include <cstring>
#include <new>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/editor.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"

namespace {

constexpr uint8_t STRIP_GREY = 7;
constexpr uint8_t FRAME_LIGHT = 15;
constexpr uint8_t FRAME_DARK = 8;
constexpr uint8_t MARKER_RED = 12;
constexpr int SLOT_COUNT = 7;
constexpr int SLOT_FIRST_TOP = 14;
constexpr int SLOT_STEP = 25;
constexpr int SLOT_FRAME = 18; // outer size of a slot frame

uint8_t* allocate_bytes(size_t n) {
    return new (std::nothrow) uint8_t[n]();
}

void strip_set(int column, int row, uint8_t colour) {
    strip_image[static_cast<size_t>(row) * STRIP_WIDTH + column] = colour;
}

} // namespace

int editor_init() {
    // The view's geometry starts afresh (the geometry keys change it).
    const EditorState fresh;
    editor.view_cols = fresh.view_cols;
    editor.view_rows = fresh.view_rows;
    editor.view_left = fresh.view_left;
    editor.view_top = fresh.view_top;
    editor.scroll_dx = fresh.scroll_dx;
    editor.scroll_dy = fresh.scroll_dy;

    if (sound_on) snd_init();
    app_srand(static_cast<uint32_t>(host_time()));
    tiles_load_names();

    editor.current_effect = EFFECT_ZOOM;
    if (sound_on) snd_play(EFFECT_ZOOM, EFFECT_ZOOM, 255, 0);
    if (music_on) {
        music_init();
        music_play(0);
    }
    snd_started = 1;
    host_print("Initializing Map Editor...  Wait one moment...\n");

    gfx_set_mode13();
    host_set_video_mode(HOST_MODE_13H);
    gfx_init();

    back_buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    if (!back_buffer) return -1;
    tile_set = allocate_bytes(TILESET_BUFFER_BYTES);
    if (!tile_set) return -1;
    snapshot_bitmap = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    if (!snapshot_bitmap) return -1;
    // The font palette is a fixed record; there is nothing to allocate for it.
    menubar_image = allocate_bytes(MENUBAR_IMAGE_BYTES);
    strip_image = allocate_bytes(STRIP_IMAGE_BYTES);
    menu_image = allocate_bytes(MENU_IMAGE_BYTES);
    blend_table = allocate_bytes(BLEND_TABLE_BYTES);
    if (!menubar_image || !strip_image || !menu_image || !blend_table) return -1;

    font_load();
    input_mouse(MOUSE_RESET, nullptr, nullptr, nullptr);
    input_mouse(MOUSE_RESET, nullptr, nullptr, nullptr);
    std::memset(back_buffer->pixels(), 0, BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT);
    tiles_load_palette();

    gfx_set_target(back_buffer);
    shade_brush = gfx_create_bitmap(16, 16);
    pointer_scratch = gfx_create_bitmap(16, 16);
    if (!shade_brush || !pointer_scratch) return -1;
    gfx_set_target(shade_brush);
    gfx_set_colour(FRAME_DARK);
    gfx_fill_box(0, 0, 16, 16);
    gfx_set_target(back_buffer);

    if (!tiles_load_blend_table(BLEND_FILE, blend_table, BLEND_TABLE_BYTES)) return -4;

    app_paint_strip();
    app_paint_menu_bar();
    editor.scroll_rate = static_cast<uint8_t>(editor.frame_limiter / 5);
    return 0;
}

void app_paint_strip() {
    std::memset(strip_image, STRIP_GREY, STRIP_IMAGE_BYTES);
    for (int row = 0; row < 200; ++row) strip_set(0, row, FRAME_LIGHT);

    for (int k = 0; k < SLOT_COUNT; ++k) {
        int t = SLOT_FIRST_TOP + SLOT_STEP * k;
        int bottom = t + SLOT_FRAME - 1;
        for (int c = 5; c <= 22; ++c) strip_set(c, t, FRAME_LIGHT);
        for (int r = t; r <= bottom; ++r) strip_set(5, r, FRAME_LIGHT);
        for (int c = 6; c <= 22; ++c) strip_set(c, bottom, FRAME_DARK);
        for (int r = t + 1; r <= bottom; ++r) strip_set(22, r, FRAME_DARK);
    }

    for (int r = 87; r <= 108; ++r) {
        strip_set(3, r, MARKER_RED);
        strip_set(25, r, MARKER_RED);
    }
    for (int c = 3; c <= 24; ++c) {
        strip_set(c, 87, MARKER_RED);
        strip_set(c, 108, MARKER_RED);
    }
}

void app_paint_menu_bar() {
    uint8_t* pixels = back_buffer->pixels();
    std::memset(pixels, STRIP_GREY, BACK_BUFFER_WIDTH * 7);
    std::memset(pixels + BACK_BUFFER_WIDTH * 7, FRAME_LIGHT, BACK_BUFFER_WIDTH);
    font_draw_string(1, 1, MENU_BAR_TEXT, 15, 0);
    std::memcpy(menubar_image, pixels, MENUBAR_IMAGE_BYTES);
}
