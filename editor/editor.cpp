// editor.cpp -- the editor's state record and its main loop: the frame pass
// (grid, edge scrolling, painting, balloons, strip clicks, menus, status
// lines), the key commands and the failure line.
#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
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
#include "tiles/tiles_edit.h"
#include "views/flyby.h"
#include "views/gem.h"
#include "views/globe.h"

namespace {

constexpr int KEY_CTRL_Q = 17; // also the second code of Alt-W
constexpr int KEY_CTRL_Y = 25;
constexpr int KEY_CTRL_Z = 26;
constexpr int KEY_END = 255; // what Ctrl-Q becomes: the loop ends

constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_RIGHT = 2;
constexpr uint8_t GRID_COLOUR = 15;
constexpr uint8_t BALLOON_TEXT = 13;
constexpr uint8_t BALLOON_SHADOW = 5;
constexpr uint8_t STRIP_GREY = 7;
constexpr uint8_t MARKER_RED = 12;
constexpr uint8_t PRESS_GREEN = 10;
constexpr size_t CLEARED_BYTES = 68000; // what the view-geometry keys clear
constexpr int RATE_FRAMES = 900;        // frames of one frame-rate measurement

// The view-geometry keys keep the view where some of it can still be seen
// and the pointer inside the tile set buffer.
constexpr int MAX_VIEW_COLS = BACK_BUFFER_WIDTH / VIEW_TILE + 2;
constexpr int MAX_VIEW_ROWS = BACK_BUFFER_HEIGHT / VIEW_TILE + 2;
constexpr int LAST_POINTER_TILE = static_cast<int>(TILESET_BUFFER_BYTES / TILE_BYTES) - 1;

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

int wrap_once(int value, int size) {
    if (value < 0) return value + size;
    if (value >= size) return value - size;
    return value;
}

// current_tile changes one step at a time, 79 wrapping to 0 and 0 to 79.
void step_tile(int steps) {
    for (; steps > 0; --steps)
        editor.current_tile = editor.current_tile >= 79 ? 0 : editor.current_tile + 1;
    for (; steps < 0; ++steps)
        editor.current_tile = editor.current_tile <= 0 ? 79 : editor.current_tile - 1;
}

void paste_menu_bar() {
    gfx_copy(back_buffer->pixels(), menubar_image, MENUBAR_IMAGE_BYTES);
}

void end_stroke() {
    if (!loop.stroke) return;
    undo_stroke_end();
    loop.stroke = false;
}

void draw_grid() {
    for (int i = 0; i < 19; ++i) {
        int x = VIEW_TILE * i - editor.scroll_dx;
        gfx_xor_box(x, 8, x, 200, GRID_COLOUR);
    }
    for (int i = 0; i < 13; ++i) {
        int y = VIEW_TILE * i - editor.scroll_dy + 8;
        gfx_xor_box(0, y, 320, y, GRID_COLOUR);
    }
    if (!view_mouse_in(4, 8, 287, 200)) return;
    int cx = ((editor.mouse_x + editor.scroll_dx) / VIEW_TILE) * VIEW_TILE - editor.scroll_dx;
    int cy =
        ((editor.mouse_y + editor.scroll_dy - 8) / VIEW_TILE) * VIEW_TILE - editor.scroll_dy + 8;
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
    // The cell under the mouse, from the fixed origin (0, 8).
    int cx = wrap_once(editor.view_x + (editor.mouse_x + editor.scroll_dx) / VIEW_TILE, MAP_SIZE);
    int cy =
        wrap_once(editor.view_y + (editor.mouse_y - 8 + editor.scroll_dy) / VIEW_TILE, MAP_SIZE);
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

struct StripZone {
    int x0, y0, x1, y1; // inclusive
    int tile_steps;
};

// Zones acted on at the release, in the order they are tested (the chooser
// and the navigator come between the arrows and the slots).
constexpr StripZone RELEASE_ARROWS[] = {{296, 182, 303, 199, 1}, {288, 182, 295, 199, -1}};
constexpr StripZone RELEASE_SLOTS[] = {
    {294, 15, 309, 30, -3},  {294, 35, 309, 54, -2},  {294, 60, 309, 78, -1},
    {294, 85, 309, 104, 0},  {294, 110, 309, 128, 1}, {294, 135, 309, 155, 2},
    {294, 160, 309, 178, 3},
};
struct TitleZone {
    int x0, x1, menu; // x inclusive, y 0..7
};
constexpr TitleZone MENU_TITLES[] = {{0, 29, 1}, {35, 84, 2}, {86, 117, 3}, {121, 156, 4}};

bool mouse_in_zone(int x0, int y0, int x1, int y1) {
    return view_mouse_in(x0, y0, x1 + 1, y1 + 1) != 0;
}

void strip_release() {
    loop.strip_armed = false;
    for (const StripZone& z : RELEASE_ARROWS)
        if (mouse_in_zone(z.x0, z.y0, z.x1, z.y1)) {
            editor_sound(EFFECT_CLICK);
            step_tile(z.tile_steps);
        }
    if (mouse_in_zone(305, 182, 311, 199)) tiles_choose();
    if (mouse_in_zone(313, 182, 318, 199)) gem_navigate();
    for (const StripZone& z : RELEASE_SLOTS)
        if (mouse_in_zone(z.x0, z.y0, z.x1, z.y1)) {
            editor_sound(EFFECT_CLICK);
            step_tile(z.tile_steps);
        }
    for (const TitleZone& z : MENU_TITLES)
        if (mouse_in_zone(z.x0, 0, z.x1, 7)) {
            editor.open_menu = z.menu;
            menu_open(z.x0, 9);
        }
}

struct PressFrame {
    int top, bottom;             // the press zone's rows, x 291..312
    int frame_top, frame_bottom; // the frame's rows, x 291..313
};
constexpr PressFrame PRESS_FRAMES[] = {
    {13, 32, 13, 33},     {38, 57, 38, 58},     {63, 81, 63, 82},
    {113, 131, 113, 132}, {138, 158, 138, 158}, {163, 181, 163, 182},
};

void strip_press() {
    gfx_set_colour(STRIP_GREY);
    for (const PressFrame& f : PRESS_FRAMES) gfx_rectangle(291, f.frame_top, 313, f.frame_bottom);
    for (const PressFrame& f : PRESS_FRAMES) {
        if (!mouse_in_zone(291, f.top, 312, f.bottom)) continue;
        gfx_set_colour(MARKER_RED);
        gfx_rectangle(291, 87, 313, 108);
        gfx_set_colour(PRESS_GREEN);
        gfx_rectangle(291, f.frame_top, 313, f.frame_bottom);
    }
    loop.strip_armed = true;
}

void rates_line() {
    std::snprintf(msg_buffer.data(), msg_buffer.size(), " FL: %d SR: %d SS: %d",
                  editor.frame_limiter, editor.scroll_rate, editor.scroll_step);
    font_draw_string_boxed(-1, 160, msg_buffer.data(), 15, 8, MAP_RECOLOUR);
}

void mouse_line() {
    int cx = wrap_once(editor.view_x + editor.mouse_x / VIEW_TILE, MAP_SIZE);
    int cy = wrap_once(editor.view_y + (editor.mouse_y - 8) / VIEW_TILE, MAP_SIZE);
    std::snprintf(msg_buffer.data(), msg_buffer.size(), "Mouse: %d, %d, %d, %d, %d", editor.mouse_x,
                  editor.mouse_y, editor.mouse_buttons, cx, cy);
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
    font_draw_string_boxed(-1, FAILURE_LINE_Y, failure.text.c_str(), 15, 8, MAP_RECOLOUR);
}

void change_geometry(int& field, int delta, int low, int high) {
    field = std::clamp(field + delta, low, high);
    std::memset(back_buffer->pixels(), 0, CLEARED_BYTES);
}

void undo_key(int (*step)()) {
    end_stroke();
    if (step() > 0) editor_sound(EFFECT_DROP);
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
    editor.frame_count += 1;
    view_refresh_strip();
    view_draw_map(editor.view_cols, editor.view_rows, editor.view_left, editor.view_top);
    if (loop.stroke && (editor.mouse_buttons & BUTTON_RIGHT) == 0) end_stroke();
    if (editor.show_grid) draw_grid();
    view_paste_strip_and_menu_bar();
    view_edge_scroll();

    if (editor.open_menu == 0) {
        if (view_mouse_in(0, 8, 287, 200))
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
    switch (key) {
    case '\'':
        change_geometry(editor.view_left, 1, -BACK_BUFFER_WIDTH, BACK_BUFFER_WIDTH);
        break;
    case ';':
        change_geometry(editor.view_left, -1, -BACK_BUFFER_WIDTH, BACK_BUFFER_WIDTH);
        break;
    case '+':
        change_geometry(editor.view_cols, 1, 0, MAX_VIEW_COLS);
        break;
    case '-':
        change_geometry(editor.view_cols, -1, 0, MAX_VIEW_COLS);
        break;
    case '.':
        change_geometry(editor.view_top, 1, -BACK_BUFFER_HEIGHT, BACK_BUFFER_HEIGHT);
        break;
    case ',':
        change_geometry(editor.view_top, -1, -BACK_BUFFER_HEIGHT, BACK_BUFFER_HEIGHT);
        break;
    case ']':
        change_geometry(editor.view_rows, 1, 0, MAX_VIEW_ROWS);
        break;
    case '[':
        change_geometry(editor.view_rows, -1, 0, MAX_VIEW_ROWS);
        break;
    case '8':
        editor.view_y -= 1;
        break;
    case '2':
        editor.view_y += 1;
        break;
    case '4':
        editor.view_x -= 1;
        break;
    case '6':
        editor.view_x += 1;
        break;
    case '3':
        step_tile(1);
        break;
    case '9':
        step_tile(-1);
        break;
    case '?':
        tiles_draw_page();
        break;
    case '@':
        if (sound_on)
            for (int tag = EFFECT_CLICK; tag <= EFFECT_SFTBOOM; ++tag) snd_stop_tag(tag);
        break;
    case 'b':
        loop.show_rate_line = !loop.show_rate_line;
        break;
    case 'e':
        tiles_edit();
        break;
    case 'f':
        editor_sound(EFFECT_ZOOM);
        flyby_run();
        break;
    case 'g':
        globe_build_texture(256, 256);
        editor.current_effect = EFFECT_DROP;
        editor_play_effect(255, 0);
        globe_run(snapshot_bitmap, 0);
        break;
    case 'm':
        loop.show_mouse_line = !loop.show_mouse_line;
        break;
    case 'p':
        editor_effect_key(0);
        break;
    case 'r':
        editor_effect_key(1);
        break;
    case 'q':
        editor.frame_limiter = std::max(editor.frame_limiter - 1, 0);
        break;
    case 'w':
        editor.frame_limiter += 1;
        break;
    case 's':
        editor_save_tile_set();
        break;
    case 'v':
        gem_run();
        break;
    case 'x':
        editor.pointer_tile = std::min(editor.pointer_tile + 1, LAST_POINTER_TILE);
        break;
    case 'z':
        editor.pointer_tile = std::max(editor.pointer_tile - 1, 0);
        break;
    case KEY_CTRL_Z:
        undo_key(undo_undo);
        break;
    case KEY_CTRL_Y:
        undo_key(undo_redo);
        break;
    default:
        break;
    }
    if (editor.view_x >= MAP_SIZE) editor.view_x = 0;
    if (editor.view_x < 0) editor.view_x = MAP_SIZE - 1;
    if (editor.view_y >= MAP_SIZE) editor.view_y = 0;
    if (editor.view_y < 0) editor.view_y = MAP_SIZE - 1;
}

void editor_effect_key(int loop_flag) {
    if (!sound_on) return;
    int key = input_getch();
    if (key >= '0' && key <= '9') {
        editor.current_effect = key - '0';
        if (key <= '5') snd_play(key - '0', key - '0', 255, loop_flag);
    } else if (key == '+' || key == '=') {
        editor.effect_volume = static_cast<uint8_t>(std::min(editor.effect_volume + 4, 255));
        snd_set_volume(editor.effect_volume);
    } else if (key == '-' || key == '_') {
        editor.effect_volume = static_cast<uint8_t>(std::max(editor.effect_volume - 4, 0));
        snd_set_volume(editor.effect_volume);
    }
}

void editor_save_tile_set() {
    // The CGA shapes report their own result; tiles_save only says which
    // kind of save it made.
    if (cga_tiles) {
        if (!tiles_save_cga()) {
            std::string path = game_dir + CGA_FILE;
            editor_report_failure((std::string("Tile set not saved: ") + CGA_FILE).c_str(),
                                  ("Tile set not saved: " + path).c_str());
        }
        return;
    }
    if (tiles_save(TILESET_FILE) != 0) {
        std::string line = std::string("Tile set not saved: ") + TILESET_FILE;
        editor_report_failure(line.c_str(), line.c_str());
    }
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

    // The strip's foot: the chooser and navigator icons.
    for (int r = 0; r < TILE_SIZE; ++r) {
        std::memcpy(strip_image + (183 + r) * STRIP_WIDTH,
                    tile_set + 81 * TILE_BYTES + r * TILE_SIZE, TILE_SIZE);
        std::memcpy(strip_image + (183 + r) * STRIP_WIDTH + TILE_SIZE,
                    tile_set + 82 * TILE_BYTES + r * TILE_SIZE, TILE_SIZE);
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
    end_stroke();
    editor_sound(EFFECT_SFTBOOM);
}
