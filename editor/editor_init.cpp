// editor_init.cpp -- the editor's start: sound and music, the tile names, the
// graphics mode, the long-lived buffers, the font, palette and blending table,
// and the fixed screen layout (tile strip frame and menu bar).
#include <cstring>
#include <new>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"

namespace {

constexpr uint8_t FRAME_LIGHT = PC_WHITE;
constexpr uint8_t FRAME_DARK = PC_DARK_GREY;

// Allocation does not throw: a failure comes back as null, which editor_init turns into -1. The
// trailing parentheses zero the bytes.
uint8_t* allocate_bytes(size_t n) {
    return new (std::nothrow) uint8_t[n]();
}

// Columns count from the strip's own left edge, not the screen's, and nothing is clipped: callers
// keep to columns 0..31 and rows 0..199. Column 5 of row 14 is byte 14 * 32 + 5 = 453.
void strip_set(int column, int row, uint8_t colour) {
    strip_image[static_cast<size_t>(row) * STRIP.width + column] = colour;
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

    editor_sound(EFFECT_ZOOM);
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
    gfx_set_colour(PC_DARK_GREY);
    gfx_fill_box(0, 0, 16, 16);
    // The brush was filled as the draw target; the menu bar's text below goes to the current
    // target, so it must be the back buffer again.
    gfx_set_target(back_buffer);

    if (!tiles_load_blend_table(BLEND_FILE, blend_table, BLEND_TABLE_BYTES)) return -4;

    // Both painters write into buffers allocated above, and the menu bar also needs the font
    // loaded.
    app_paint_strip();
    app_paint_menu_bar();
    // Integer division: the default limiter of 10 gives 2, and one below 5 gives 0.
    editor.scroll_rate = static_cast<uint8_t>(editor.frame_limiter / 5);
    return 0;
}

void app_paint_strip() {
    std::memset(strip_image, PC_LIGHT_GREY, STRIP_IMAGE_BYTES);
    for (int row = 0; row < STRIP.rows; ++row) strip_set(0, row, FRAME_LIGHT);

    // Raised frames, one pixel up and left of each slot's tile.
    const int left = STRIP.frame_column, right = left + STRIP.frame_size - 1;
    // Slot 0's frame takes rows 14..31 and slot 6's rows 164..181, which ends just above the
    // strip's foot at row 183.
    for (int k = 0; k < STRIP.slots; ++k) {
        int t = STRIP.slot_top - 1 + STRIP.slot_step * k;
        int bottom = t + STRIP.frame_size - 1;
        for (int c = left; c <= right; ++c) strip_set(c, t, FRAME_LIGHT);
        for (int r = t; r <= bottom; ++r) strip_set(left, r, FRAME_LIGHT);
        // The dark edges start one pixel in, so the top right and bottom left corners stay light.
        for (int c = left + 1; c <= right; ++c) strip_set(c, bottom, FRAME_DARK);
        for (int r = t + 1; r <= bottom; ++r) strip_set(right, r, FRAME_DARK);
    }

    const ScreenBox& m = STRIP.marker;
    // The marker is kept in screen columns: 291 and 313 become strip columns 3 and 25, outside the
    // middle slot's frame at 5..22.
    const int m0 = m.x0 - STRIP.x, m1 = m.x1 - STRIP.x;
    for (int r = m.y0; r <= m.y1; ++r) {
        strip_set(m0, r, PC_LIGHT_RED);
        strip_set(m1, r, PC_LIGHT_RED);
    }
    // Stopping before m1 leaves no gap, as the loop above has already painted that column's
    // corners.
    for (int c = m0; c < m1; ++c) {
        strip_set(c, m.y0, PC_LIGHT_RED);
        strip_set(c, m.y1, PC_LIGHT_RED);
    }
}

void app_paint_menu_bar() {
    uint8_t* pixels = back_buffer->pixels();
    // Fills rows 0..6 in one run; the white line then takes row 7.
    std::memset(pixels, PC_LIGHT_GREY, BACK_BUFFER_WIDTH * (MENU_BAR_ROWS - 1));
    std::memset(pixels + BACK_BUFFER_WIDTH * (MENU_BAR_ROWS - 1), PC_WHITE, BACK_BUFFER_WIDTH);
    font_draw_string(1, 1, MENU_BAR_TEXT, PC_WHITE, PC_BLACK);
    // Copied last, so that the kept image includes the text.
    std::memcpy(menubar_image, pixels, MENUBAR_IMAGE_BYTES);
}
