// editor.cpp -- the editor's main loop: the frame pass (grid, edge
// scrolling, painting, balloons, strip clicks, the open menu, status lines)
// and the keys.
#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_title.h"
#include "app/state.h"
#include "editor/commands.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/map.h"
#include "editor/menu.h"
#include "editor/status.h"
#include "editor/tools.h"
#include "editor/undo.h"
#include "editor/unsaved.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "tiles/tiles_choose.h"
#include "views/gem.h"

namespace {

constexpr int KEY_CTRL_Q = 17; // also the second code of Alt-W
constexpr int KEY_END = 255;   // what Ctrl-Q becomes: the loop ends

constexpr int BUTTON_RIGHT = 2;
constexpr uint8_t BALLOON_TEXT = PC_LIGHT_MAGENTA;
constexpr uint8_t BALLOON_SHADOW = PC_MAGENTA;

// Loop-local state of the main loop, kept from pass to pass.
struct LoopState {
    bool strip_armed = false;
    int pressed_item = 0;
};
LoopState loop;

// The map cell under the mouse, from the fixed origin (0, 8).
ViewCell mouse_cell() {
    return view_cell_at(editor.view_x, editor.view_y, editor.scroll_dx, editor.scroll_dy,
                        editor.mouse_x, editor.mouse_y);
}

// The box around the cell under the mouse; the grid's lines come with the
// map view.
void draw_grid_cursor() {
    if (!view_mouse_in(4, VIEW_TOP, VIEW_RIGHT, SCREEN_HEIGHT)) return;
    const ViewCell cell = mouse_cell();
    const int cx = cell.box_x, cy = cell.box_y;
    // Four boxes that share their corners: those pixels keep their colour.
    gfx_xor_box(cx + 1, cy + 1, cx + 15, cy + 1, GRID_COLOUR);
    gfx_xor_box(cx + 1, cy + 1, cx + 1, cy + 15, GRID_COLOUR);
    gfx_xor_box(cx + 15, cy + 1, cx + 15, cy + 15, GRID_COLOUR);
    gfx_xor_box(cx + 1, cy + 15, cx + 15, cy + 15, GRID_COLOUR);
}

void tile_balloon(int cx, int cy) {
    int t = map_cell(cx, cy);
    const char* name = t < TILE_NAME_COUNT ? tile_names[t].data() : "";
    std::snprintf(msg_buffer.data(), msg_buffer.size(), "%d: %s", t, name);
    int n = static_cast<int>(std::strlen(msg_buffer.data()));
    int bx = std::max(editor.mouse_x - 3 * n, 0);
    view_darken(bx - 2, editor.mouse_y - 8, bx + 6 * n - 8, editor.mouse_y - 1);
    font_draw_string(bx, editor.mouse_y - 3, msg_buffer.data(), BALLOON_TEXT, BALLOON_SHADOW);
}

// The map under the pointer: the tools follow the buttons (painting, the
// rectangle, the fill, the pick, copy and paste) and draw what follows the
// pointer; the left button alone shows the tile's name.
void map_area() {
    loop.strip_armed = false;
    const ViewCell cell = mouse_cell();
    if (tool_map_pass(cell)) tile_balloon(cell.x, cell.y);
}

struct TitleZone {
    int x0, x1, menu; // x inclusive, y 0..7
};
constexpr TitleZone MENU_TITLES[] = {{0, 29, 1}, {35, 84, 2}, {86, 117, 3}, {121, 156, 4}};

bool mouse_in_zone(const ScreenBox& b) {
    return view_mouse_in(b.x0, b.y0, b.x1 + 1, b.y1 + 1) != 0;
}

void rectangle(const ScreenBox& b) {
    gfx_rectangle(b.x0, b.y0, b.x1, b.y1);
}

// A tile chosen from the strip (a slot, an arrow, the chooser) drops the
// block the tools hold.
void strip_release() {
    loop.strip_armed = false;
    for (const StripStepZone& z : STRIP.arrows)
        if (mouse_in_zone(z.box)) {
            editor_sound(EFFECT_CLICK);
            editor_step_tile(z.tile_steps);
            tool_drop_block();
        }
    if (mouse_in_zone(STRIP.chooser)) {
        const int before = editor.current_tile;
        tiles_choose();
        if (editor.current_tile != before) tool_drop_block();
    }
    if (mouse_in_zone(STRIP.navigator)) gem_navigate();
    for (const StripStepZone& z : STRIP.slot_zones)
        if (mouse_in_zone(z.box)) {
            editor_sound(EFFECT_CLICK);
            editor_step_tile(z.tile_steps);
            tool_drop_block();
        }
    for (const TitleZone& z : MENU_TITLES)
        if (mouse_in_zone({z.x0, 0, z.x1, MENU_BAR_ROWS - 1})) {
            editor.open_menu = z.menu;
            menu_open(z.x0, 9);
        }
}

void strip_press() {
    gfx_set_colour(PC_LIGHT_GREY);
    for (const StripPressZone& z : STRIP.press_zones) rectangle(z.frame);
    for (const StripPressZone& z : STRIP.press_zones) {
        if (!mouse_in_zone(z.zone)) continue;
        gfx_set_colour(PC_LIGHT_RED);
        rectangle(STRIP.marker);
        gfx_set_colour(PC_LIGHT_GREEN);
        rectangle(z.frame);
    }
    loop.strip_armed = true;
}

// Plays "DROP" and runs the command of item `item` (1-based) of menu `menu`
// from the command table; items without a command show the "not yet
// supported" notice.
void menu_dispatch(int menu, int item) {
    editor_sound(EFFECT_DROP);
    if (!editor_command_item(menu, item)) app_show_not_supported(menu, item);
}

// The open menu's part of a frame pass: blits it, closes it on a press
// outside, moves the highlight and dispatches an item pressed and released
// on it. `pressed_item` is kept between frames.
void menu_track(int& pressed_item) {
    menu_blit();
    const bool inside = view_mouse_in(editor.menu_x, editor.menu_y, editor.menu_x + editor.menu_w,
                                      editor.menu_y + editor.menu_h);
    // Closed from the next frame on; this one still shows it.
    if (editor.mouse_buttons != 0 && !inside) editor.open_menu = 0;
    if (!inside) return;
    const int r = editor.mouse_y - editor.menu_y;
    // The count is read at every step: a command may open another menu.
    for (int i = 0; i < editor.menu_item_count; ++i) {
        if (MENU_ITEM_HEIGHT * i + 4 <= r && r <= MENU_ITEM_HEIGHT * i + 11 &&
            editor.menu_item != i + 1) {
            editor.menu_item = i + 1;
            menu_render();
        }
        const bool down = editor.mouse_buttons != 0;
        if (pressed_item == 0 && down) pressed_item = editor.menu_item;
        if (pressed_item > 0 && !down && pressed_item == editor.menu_item) {
            menu_dispatch(editor.open_menu, pressed_item);
            pressed_item = 0;
            if (menu_quit_chosen) return;
        }
        if (pressed_item > 0 && editor.mouse_buttons == 0 && pressed_item != editor.menu_item)
            pressed_item = 0;
    }
}

void opening_zoom() {
    for (int n = 97; n >= 1; n -= 3) {
        editor_compose_frame();
        gfx_zoom_to_screen(n, n, SCREEN_WIDTH - 2 * n, SCREEN_HEIGHT - 2 * n, SCREEN_WIDTH,
                           SCREEN_HEIGHT, back_buffer->pixels());
    }
}

} // namespace

void editor_frame_pass() {
    // Modal tools may leave another draw target behind.
    gfx_set_target(back_buffer);
    view_pass_begin();
    // Only the map, its tools and the balloon are followed by the kept frame.
    bool followed = editor.open_menu == 0;
    editor.frame_count += 1;
    view_refresh_strip();
    view_draw_map_before_strip(editor.view_cols, editor.view_rows, editor.view_left,
                               editor.view_top, editor.show_grid != 0);
    if (undo_stroke_open() && (editor.mouse_buttons & BUTTON_RIGHT) == 0) undo_stroke_end();
    tool_pass_begin();
    if (editor.show_grid) draw_grid_cursor();
    view_paste_strip_and_menu_bar();
    view_edge_scroll();

    const bool on_map =
        editor.open_menu == 0 && view_mouse_in(0, VIEW_TOP, VIEW_RIGHT, SCREEN_HEIGHT) != 0;
    if (!on_map) tool_off_map();
    if (editor.open_menu == 0) {
        if (on_map)
            map_area();
        else if (loop.strip_armed && editor.mouse_buttons == 0) {
            followed = false;
            strip_release();
        } else if (editor.mouse_buttons != 0)
            strip_press();
    }
    if (editor.open_menu > 0) {
        followed = false;
        menu_track(loop.pressed_item);
        if (menu_quit_chosen) return;
    }
    // A tool started by a click may have left another draw target behind.
    gfx_set_target(back_buffer);

    view_draw_pointer();
    editor_draw_status_lines();
    editor_update_title();
    view_pass_present(followed);
}

void editor_key(int key) {
    editor_command_key(key);
    if (editor.view_x >= MAP_SIZE) editor.view_x = 0;
    if (editor.view_x < 0) editor.view_x = MAP_SIZE - 1;
    if (editor.view_y >= MAP_SIZE) editor.view_y = 0;
    if (editor.view_y < 0) editor.view_y = MAP_SIZE - 1;
}

void editor_run() {
    tiles_load(TILESET_FILE);
    if (map_load(WORLD_MAP_FILE) != 0) {
        std::string line = std::string("Map not loaded: ") + WORLD_MAP_FILE;
        editor_report_failure(line.c_str(), ("Map not loaded: " + map_path).c_str());
    } else {
        editor_tell_recovery();
    }
    editor_tiles_touched();
    if (music_on) music_play(7);

    // The strip's foot: the arrows, the chooser and navigator icons.
    for (int r = 0; r < TILE_SIZE; ++r) {
        uint8_t* row = strip_image + (STRIP.foot_top + r) * STRIP.width;
        std::memcpy(row, tile_set + TILE_STRIP_ARROWS * TILE_BYTES + r * TILE_SIZE, TILE_SIZE);
        std::memcpy(row + TILE_SIZE, tile_set + TILE_STRIP_ICONS * TILE_BYTES + r * TILE_SIZE,
                    TILE_SIZE);
    }
    gfx_set_target(back_buffer);
    editor_sound(EFFECT_ZOOM);
    opening_zoom();
    editor.frame_count = 0;
    editor.fc_start_ticks = static_cast<int>(input_ticks());

    int key = 0;
    while (key != KEY_END && !menu_quit_chosen) {
        view_draw_map(editor.view_cols, editor.view_rows, editor.view_left, editor.view_top);
        while (!input_kbhit()) {
            editor_frame_pass();
            if (menu_quit_chosen) break;
        }
        if (menu_quit_chosen) break;
        key = input_getch();
        // Unsaved changes are asked about first; staying goes on as before.
        if (key == KEY_CTRL_Q) key = editor_settle_unsaved(true, true) ? KEY_END : 0;
        editor_key(key);
    }
    undo_stroke_end();
    editor_sound(EFFECT_SFTBOOM);
}
