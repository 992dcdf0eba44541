// editor.cpp -- the editor's main loop: the frame pass (grid, edge
// scrolling, painting, balloons, strip clicks, menus, status lines), the
// keys and the failure line.
#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
#include "editor/commands.h"
#include "editor/geometry.h"
#include "editor/map.h"
#include "editor/menu.h"
#include "editor/undo.h"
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

constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_RIGHT = 2;
constexpr uint8_t GRID_COLOUR = PC_WHITE;
constexpr uint8_t BALLOON_TEXT = PC_LIGHT_MAGENTA;
constexpr uint8_t BALLOON_SHADOW = PC_MAGENTA;
constexpr int RATE_FRAMES = 900; // frames of one frame-rate measurement

// About two seconds of BIOS ticks for the failure line.
constexpr uint32_t FAILURE_TICKS = 37;
constexpr int FAILURE_LINE_Y = 96;
constexpr size_t SCREEN_LINE_CHARS = SCREEN_WIDTH / FONT_CELL;

// Loop-local state of the main loop, kept from pass to pass.
struct LoopState {
    bool strip_armed = false;
    int pressed_item = 0;
    bool show_rate_line = false;
    bool show_mouse_line = false;
    int frame_rate = 0;
    bool stroke = false; // a painting stroke is open for undo
};
LoopState loop;

struct FailureLine {
    std::string text;
    uint32_t since = 0;
    bool shown = false;
};
FailureLine failure;

void paste_menu_bar() {
    gfx_copy(back_buffer->pixels(), menubar_image, MENUBAR_IMAGE_BYTES);
}

// The map cell under the mouse, from the fixed origin (0, 8).
ViewCell mouse_cell() {
    return view_cell_at(editor.view_x, editor.view_y, editor.scroll_dx, editor.scroll_dy,
                        editor.mouse_x, editor.mouse_y);
}

void draw_grid() {
    for (int i = 0; i < 19; ++i) {
        int x = VIEW_TILE * i - editor.scroll_dx;
        gfx_xor_box(x, VIEW_TOP, x, SCREEN_HEIGHT, GRID_COLOUR);
    }
    for (int i = 0; i < 13; ++i) {
        int y = VIEW_TILE * i - editor.scroll_dy + VIEW_TOP;
        gfx_xor_box(0, y, SCREEN_WIDTH, y, GRID_COLOUR);
    }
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

void paint(int cx, int cy) {
    uint8_t& cell = map_cell(cx, cy);
    if (cell == editor.current_tile) return;
    undo_cell_changed(cx, cy, cell, editor.current_tile);
    cell = static_cast<uint8_t>(editor.current_tile);
    editor_sound(EFFECT_DROP);
}

void map_area() {
    loop.strip_armed = false;
    if (editor.mouse_buttons != BUTTON_LEFT) {
        view_draw_floating_tile(editor.mouse_x - 8, editor.mouse_y - 8, editor.current_tile);
    }
    paste_menu_bar(); // the cursor may reach into the menu bar
    const ViewCell cell = mouse_cell();
    const int cx = cell.x, cy = cell.y;
    if (editor.mouse_buttons == BUTTON_LEFT) tile_balloon(cx, cy);
    if (editor.mouse_buttons == BUTTON_RIGHT) {
        // The right button went down over the map: one stroke until it is
        // released, wherever the pointer is then.
        if (!loop.stroke) {
            undo_stroke_begin();
            loop.stroke = true;
        }
        paint(cx, cy);
    }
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

void strip_release() {
    loop.strip_armed = false;
    for (const StripStepZone& z : STRIP.arrows)
        if (mouse_in_zone(z.box)) {
            editor_sound(EFFECT_CLICK);
            editor_step_tile(z.tile_steps);
        }
    if (mouse_in_zone(STRIP.chooser)) tiles_choose();
    if (mouse_in_zone(STRIP.navigator)) gem_navigate();
    for (const StripStepZone& z : STRIP.slot_zones)
        if (mouse_in_zone(z.box)) {
            editor_sound(EFFECT_CLICK);
            editor_step_tile(z.tile_steps);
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

void rates_line() {
    std::snprintf(msg_buffer.data(), msg_buffer.size(), " FL: %d SR: %d SS: %d",
                  editor.frame_limiter, editor.scroll_rate, editor.scroll_step);
    font_draw_string_boxed(-1, 160, msg_buffer.data(), PC_WHITE, PC_DARK_GREY, MAP_RECOLOUR);
}

void mouse_line() {
    // The line counts cells without the view's pixel offsets.
    const ViewCell cell =
        view_cell_at(editor.view_x, editor.view_y, 0, 0, editor.mouse_x, editor.mouse_y);
    std::snprintf(msg_buffer.data(), msg_buffer.size(), "Mouse: %d, %d, %d, %d, %d", editor.mouse_x,
                  editor.mouse_y, editor.mouse_buttons, cell.x, cell.y);
    int n = static_cast<int>(std::strlen(msg_buffer.data()));
    view_darken(0, 178, 6 * n + 3, 185);
    font_draw_string(1, 180, msg_buffer.data(), BALLOON_TEXT, BALLOON_SHADOW);
}

void rate_line() {
    const uint32_t now = input_ticks();
    const uint32_t elapsed = now - static_cast<uint32_t>(editor.fc_start_ticks);
    // A machine fast enough to show the frames within one tick keeps
    // counting instead of dividing by zero.
    const bool measured = editor.frame_count > RATE_FRAMES && elapsed > 0;
    if (measured)
        loop.frame_rate =
            static_cast<int>(static_cast<uint32_t>(editor.frame_count) * 182u / elapsed);
    if (loop.frame_rate > 0)
        std::snprintf(msg_buffer.data(), msg_buffer.size(), "FR: %d FL:%d LC:%d FC:%d Mem:%u",
                      loop.frame_rate, editor.frame_limiter, editor.loop_count, editor.frame_count,
                      gfx_free_memory());
    else
        std::snprintf(msg_buffer.data(), msg_buffer.size(), "FR: (Calculating) FL:%d LC:%d FC: %d",
                      editor.frame_limiter, editor.loop_count, editor.frame_count);
    int n = static_cast<int>(std::strlen(msg_buffer.data()));
    view_darken(0, 188, 6 * n + 3, 195);
    font_draw_string(0, 190, msg_buffer.data(), BALLOON_TEXT, FONT_NO_COLOUR);
    if (measured) {
        editor.frame_count = 0;
        editor.fc_start_ticks = static_cast<int>(now);
    }
}

void failure_line() {
    if (!failure.shown) return;
    if (input_ticks() - failure.since >= FAILURE_TICKS) {
        failure.shown = false;
        return;
    }
    font_draw_string_boxed(-1, FAILURE_LINE_Y, failure.text.c_str(), PC_WHITE, PC_DARK_GREY,
                           MAP_RECOLOUR);
}

void opening_zoom() {
    for (int n = 97; n >= 1; n -= 3) {
        editor_compose_frame();
        gfx_zoom_to_screen(n, n, SCREEN_WIDTH - 2 * n, SCREEN_HEIGHT - 2 * n, SCREEN_WIDTH,
                           SCREEN_HEIGHT, back_buffer->pixels());
    }
}

} // namespace

void editor_step_tile(int steps) {
    for (; steps > 0; --steps)
        editor.current_tile = editor.current_tile >= LAST_MAP_TILE ? 0 : editor.current_tile + 1;
    for (; steps < 0; ++steps)
        editor.current_tile = editor.current_tile <= 0 ? LAST_MAP_TILE : editor.current_tile - 1;
}

void editor_end_stroke() {
    if (!loop.stroke) return;
    undo_stroke_end();
    loop.stroke = false;
}

void editor_toggle_rate_line(int) {
    loop.show_rate_line = !loop.show_rate_line;
}

void editor_toggle_mouse_line(int) {
    loop.show_mouse_line = !loop.show_mouse_line;
}

void editor_frame_pass() {
    // Modal tools may leave another draw target behind.
    gfx_set_target(back_buffer);
    editor.frame_count += 1;
    view_refresh_strip();
    view_draw_map_before_strip(editor.view_cols, editor.view_rows, editor.view_left,
                               editor.view_top);
    if (loop.stroke && (editor.mouse_buttons & BUTTON_RIGHT) == 0) editor_end_stroke();
    if (editor.show_grid) draw_grid();
    view_paste_strip_and_menu_bar();
    view_edge_scroll();

    if (editor.open_menu == 0) {
        if (view_mouse_in(0, VIEW_TOP, VIEW_RIGHT, SCREEN_HEIGHT))
            map_area();
        else if (loop.strip_armed && editor.mouse_buttons == 0)
            strip_release();
        else if (editor.mouse_buttons != 0)
            strip_press();
    }
    if (editor.open_menu > 0) {
        menu_track(loop.pressed_item);
        if (menu_quit_chosen) return;
    }
    // A tool started by a click may have left another draw target behind.
    gfx_set_target(back_buffer);

    view_draw_pointer();
    if (editor.open_menu == 5) rates_line();
    if (loop.show_mouse_line) mouse_line();
    if (loop.show_rate_line) rate_line();
    failure_line();
    view_present();
}

void editor_key(int key) {
    editor_command_key(key);
    if (editor.view_x >= MAP_SIZE) editor.view_x = 0;
    if (editor.view_x < 0) editor.view_x = MAP_SIZE - 1;
    if (editor.view_y >= MAP_SIZE) editor.view_y = 0;
    if (editor.view_y < 0) editor.view_y = MAP_SIZE - 1;
}

void editor_report_failure(const char* line, const char* detail) {
    failure.text = line;
    if (failure.text.size() > SCREEN_LINE_CHARS) failure.text.resize(SCREEN_LINE_CHARS);
    failure.since = input_ticks();
    failure.shown = true;
    host_print_error((std::string("v3maped: ") + detail + "\n").c_str());
}

void editor_run() {
    tiles_load(TILESET_FILE);
    if (map_load(WORLD_MAP_FILE) != 0) {
        std::string line = std::string("Map not loaded: ") + WORLD_MAP_FILE;
        editor_report_failure(line.c_str(), ("Map not loaded: " + map_path).c_str());
    }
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
        if (key == KEY_CTRL_Q) key = KEY_END;
        editor_key(key);
    }
    editor_end_stroke();
    editor_sound(EFFECT_SFTBOOM);
}
