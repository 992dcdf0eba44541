// commands.cpp -- the editor's commands and their table: the keys of the main
// loop and the items of the menus.
#include "editor/commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/app_title.h"
#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/map.h"
#include "editor/menu.h"
#include "editor/status.h"
#include "editor/tools.h"
#include "editor/undo.h"
#include "editor/unsaved.h"
#include "editor/view.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "tiles/tiles_choose.h"
#include "tiles/tiles_edit.h"
#include "views/export.h"
#include "views/flyby.h"
#include "views/gem.h"
#include "views/globe.h"

namespace {

// The keys the menus print beside their items (Ctrl-I arrives as Tab's 9;
// Ctrl-H, Backspace's 8, stays free).
constexpr int KEY_CTRL_B = 2;
constexpr int KEY_CTRL_G = 7;
constexpr int KEY_CTRL_I = 9;
constexpr int KEY_CTRL_O = 15;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_CTRL_T = 20;
constexpr int KEY_CTRL_Y = 25;
constexpr int KEY_CTRL_Z = 26;
constexpr int KEY_ESC = 27;

constexpr size_t CLEARED_BYTES = 68000; // what the view-geometry keys clear
constexpr int MAX_SCROLL_STEP = 16;

// The view-geometry keys keep the view where some of it can still be seen
// and the pointer inside the tile set buffer.
constexpr int MAX_VIEW_COLS = BACK_BUFFER_WIDTH / VIEW_TILE + 2;
constexpr int MAX_VIEW_ROWS = BACK_BUFFER_HEIGHT / VIEW_TILE + 2;
constexpr int LAST_POINTER_TILE = static_cast<int>(TILESET_BUFFER_BYTES / TILE_BYTES) - 1;

// Where the menus that Options opens appear: a little left of and above the
// mouse, so the pointer lands on the first item.
constexpr int SUBMENU_DX = -15;
constexpr int SUBMENU_DY = -5;

// ------------------------------------------------------------------ the view

void change_geometry(int& field, int delta, int low, int high) {
    field = std::clamp(field + delta, low, high);
    std::memset(back_buffer->pixels(), 0, CLEARED_BYTES);
}

void view_left_by(int d) {
    change_geometry(editor.view_left, d, -BACK_BUFFER_WIDTH, BACK_BUFFER_WIDTH);
}
void view_top_by(int d) {
    change_geometry(editor.view_top, d, -BACK_BUFFER_HEIGHT, BACK_BUFFER_HEIGHT);
}
void view_cols_by(int d) {
    change_geometry(editor.view_cols, d, 0, MAX_VIEW_COLS);
}
void view_rows_by(int d) {
    change_geometry(editor.view_rows, d, 0, MAX_VIEW_ROWS);
}

// The main loop brings the view back onto the map after every key.
void view_x_by(int d) {
    editor.view_x += d;
}
void view_y_by(int d) {
    editor.view_y += d;
}

void toggle_grid(int) {
    editor.show_grid = !editor.show_grid;
}

// ------------------------------------------------------------------ tiles

} // namespace

void editor_step_tile(int steps) {
    for (; steps > 0; --steps)
        editor.current_tile = editor.current_tile >= LAST_MAP_TILE ? 0 : editor.current_tile + 1;
    for (; steps < 0; ++steps)
        editor.current_tile = editor.current_tile <= 0 ? LAST_MAP_TILE : editor.current_tile - 1;
}

namespace {

void pointer_tile_by(int d) {
    const int p = editor.pointer_tile + d;
    editor.pointer_tile = d > 0 ? std::min(p, LAST_POINTER_TILE) : std::max(p, 0);
}

void draw_tile_page(int) {
    tiles_draw_page();
}
void choose_tile(int) {
    tiles_choose();
}
void edit_tile(int) {
    tiles_edit();
}

void toggle_cga_tiles(int) {
    // The other mode's tiles replace the set: its unsaved changes are asked
    // about first.
    if (!editor_settle_unsaved(false, true)) return;
    cga_tiles = !cga_tiles;
    tiles_load(TILESET_FILE);
}

// Saves the tile set in its current mode (surface.v00 or the game's CGA
// shapes).
void save_tile_set(int) {
    editor_save_tile_set();
}

// ------------------------------------------------------------------ files

void report(const char* what, const std::string& path) {
    std::string line = std::string(what) + ": " + editor_file_name(path);
    editor_report_failure(line.c_str(), (std::string(what) + ": " + path).c_str());
}

void save_map(int) {
    editor_save_map();
}

void load_map(int index) {
    // The map's unsaved changes are asked about first; staying loads nothing.
    if (!editor_settle_unsaved(true, false)) return;
    const MapInfo& info = map_table[index];
    if (map_load(info.file) == 0) {
        undo_clear();
        editor_tell_recovery();
    } else {
        report("Map not loaded", map_path);
    }
    // The music follows the chosen map even when it could not be loaded.
    if (music_on) music_play(map_music_track(index));
}

void export_map(int) {
    export_pcx_map();
}

void quit(int) {
    // Once unsaved changes are settled, the main loop ends at once; the
    // start-up sequence then shuts the program down as after Ctrl-Q
    // ("SFTBOOM" sounds there).
    if (editor_settle_unsaved(true, true)) menu_quit_chosen = true;
}

void show_title(int) {
    app_show_title();
}

// An item's (menu, item) pair as one argument, for the notice.
constexpr int notice_of(int menu, int item) {
    return menu * 100 + item;
}

// The "not yet supported" notice of an item, chosen from its menu or by its
// key: it names the item's text, taken from the item's own menu whichever
// menu is open.
void not_supported(int pair) {
    const int menu = pair / 100, item = pair % 100;
    const auto open_items = editor.menu_items;
    editor.menu_items = menu_defs[static_cast<size_t>(menu - 1)].items;
    app_show_not_supported(menu, item);
    editor.menu_items = open_items;
}

// ------------------------------------------------------------------ views

void globe(int) {
    globe_build_texture(256, 256);
    editor_sound(EFFECT_DROP);
    globe_run(snapshot_bitmap, 0);
}

void gem(int) {
    gem_run();
}

void flyby(int) {
    editor_sound(EFFECT_ZOOM);
    flyby_run();
}

// ------------------------------------------------------------------ undo

// Both end the stroke that is open first.
void undo(int) {
    if (undo_undo() > 0) editor_sound(EFFECT_DROP);
}
void redo(int) {
    if (undo_redo() > 0) editor_sound(EFFECT_DROP);
}

// ------------------------------------------------------------------ sound and music

void stop_effects(int) {
    if (sound_on)
        for (int tag = EFFECT_CLICK; tag <= EFFECT_SFTBOOM; ++tag) snd_stop_tag(tag);
}

// The p (once) and r (looping) commands: with sound on, reads one more key:
// a digit picks the current effect (0..5 also play it), + or = and - or _
// step the effect volume by 4. Nothing, and no key read, with sound off.
void effect_key(int loop_flag) {
    if (!sound_on) return;
    int key = input_getch();
    if (key >= '0' && key <= '9') {
        editor.current_effect = key - '0';
        if (key <= '5') snd_play(key - '0', key - '0', 255, loop_flag);
    } else if (key == '+' || key == '=') {
        snd_set_volume(snd_volume() + 4); // at most 255
    } else if (key == '-' || key == '_') {
        snd_set_volume(snd_volume() - 4); // at least 0
    }
}

void play_track(int track) {
    if (music_on) music_play(track);
}

// ------------------------------------------------------------------ rates

void frame_limiter_by(int d) {
    editor.frame_limiter = std::max(editor.frame_limiter + d, 0);
}

void increase_frame_rate(int) {
    editor.frame_limiter -= 1;
    if (editor.frame_limiter < 0) {
        editor.frame_limiter = 0;
        editor_sound(EFFECT_SFTBOOM);
    }
}
void decrease_frame_rate(int) {
    editor.frame_limiter += 1;
}
void increase_scroll_speed(int) {
    editor.scroll_rate -= 1; // 0 becomes 255, the slowest
}
void decrease_scroll_speed(int) {
    editor.scroll_rate += 1;
}
void increase_scroll_steps(int) {
    editor.scroll_step += 1;
    if (editor.scroll_step > MAX_SCROLL_STEP) {
        editor.scroll_step = MAX_SCROLL_STEP;
        editor_sound(EFFECT_SFTBOOM);
    }
}
void decrease_scroll_steps(int) {
    editor.scroll_step -= 1;
    if (editor.scroll_step == 0 || editor.scroll_step > MAX_SCROLL_STEP) {
        editor.scroll_step = 1;
        editor_sound(EFFECT_SFTBOOM);
    }
}

void open_at_mouse(int menu) {
    editor.open_menu = menu;
    menu_open(editor.mouse_x + SUBMENU_DX, editor.mouse_y + SUBMENU_DY);
}

// The menu texts (menu_defs) print keys beside their items; those that the
// keys below leave free run the item (Ctrl-O, Ctrl-S, Ctrl-T, Ctrl-I, Ctrl-G,
// l, t, Ctrl-B). Where a key has another command here (b, s), that one
// holds; Ctrl-H stays free, as it arrives as Backspace.
constexpr EditorCommand COMMANDS[] = {
    // File
    {.menu = 1, .item = 1, .keys = {KEY_CTRL_O}, .run = not_supported, .arg = notice_of(1, 1)},
    {.menu = 1, .item = 2, .keys = {KEY_CTRL_S}, .run = save_map},
    {.menu = 1, .item = 4, .closes_menu = true, .run = export_map},
    {.menu = 1, .item = 5, .keys = {KEY_CTRL_T}, .run = not_supported, .arg = notice_of(1, 5)},
    {.menu = 1, .item = 6, .keys = {'s', KEY_CTRL_I}, .closes_menu = true, .run = save_tile_set},
    {.menu = 1, .item = 8, .run = quit},
    {.menu = 1, .item = 9, .run = show_title},
    // Options
    {.menu = 2, .item = 1, .closes_menu = true, .run = toggle_cga_tiles},
    {.menu = 2, .item = 3, .keys = {KEY_CTRL_G}, .closes_menu = true, .run = toggle_grid},
    {.menu = 2, .item = 4, .keys = {'l'}, .run = not_supported, .arg = notice_of(2, 4)},
    {.menu = 2, .item = 5, .keys = {'e'}, .run = edit_tile},
    {.menu = 2, .item = 6, .run = open_at_mouse, .arg = 5},
    {.menu = 2, .item = 7, .run = open_at_mouse, .arg = 7},
    {.menu = 2, .item = 8, .run = open_at_mouse, .arg = 6},
    // View
    {.menu = 3, .item = 1, .keys = {'t'}, .closes_menu = true, .run = choose_tile},
    {.menu = 3, .item = 2, .keys = {'g'}, .closes_menu = true, .run = globe},
    {.menu = 3, .item = 3, .keys = {'v'}, .closes_menu = true, .run = gem},
    {.menu = 3, .item = 4, .keys = {'f'}, .closes_menu = true, .run = flyby},
    {.menu = 3, .item = 6, .keys = {KEY_CTRL_B}, .run = not_supported, .arg = notice_of(3, 6)},
    // Maps: the twelve maps from item 3 on
    {.menu = 4, .item = 3, .items = MAP_COUNT, .run = load_map},
    // Frame/Scroll Rates
    {.menu = 5, .item = 1, .run = increase_frame_rate},
    {.menu = 5, .item = 2, .run = decrease_frame_rate},
    {.menu = 5, .item = 3, .run = increase_scroll_speed},
    {.menu = 5, .item = 4, .run = decrease_scroll_speed},
    {.menu = 5, .item = 5, .run = increase_scroll_steps},
    {.menu = 5, .item = 6, .run = decrease_scroll_steps},
    // Play sound effect...: the six effects; Play Music...: the tracks and silence
    {.menu = 6, .item = 1, .items = EFFECT_SFTBOOM + 1, .run = editor_sound},
    {.menu = 7, .item = 1, .items = MUSIC_TRACKS + 1, .run = play_track},
    // Keys only
    {.keys = {'\''}, .run = view_left_by, .arg = 1},
    {.keys = {';'}, .run = view_left_by, .arg = -1},
    {.keys = {'+'}, .run = view_cols_by, .arg = 1},
    {.keys = {'-'}, .run = view_cols_by, .arg = -1},
    {.keys = {'.'}, .run = view_top_by, .arg = 1},
    {.keys = {','}, .run = view_top_by, .arg = -1},
    {.keys = {']'}, .run = view_rows_by, .arg = 1},
    {.keys = {'['}, .run = view_rows_by, .arg = -1},
    {.keys = {'8'}, .run = view_y_by, .arg = -1},
    {.keys = {'2'}, .run = view_y_by, .arg = 1},
    {.keys = {'4'}, .run = view_x_by, .arg = -1},
    {.keys = {'6'}, .run = view_x_by, .arg = 1},
    {.keys = {'3'}, .run = editor_step_tile, .arg = 1},
    {.keys = {'9'}, .run = editor_step_tile, .arg = -1},
    {.keys = {'?'}, .run = draw_tile_page},
    {.keys = {'@'}, .run = stop_effects},
    {.keys = {'b'}, .run = editor_toggle_rate_line},
    {.keys = {'m'}, .run = editor_toggle_mouse_line},
    {.keys = {'p'}, .run = effect_key, .arg = 0},
    {.keys = {'r'}, .run = effect_key, .arg = 1},
    {.keys = {'q'}, .run = frame_limiter_by, .arg = -1},
    {.keys = {'w'}, .run = frame_limiter_by, .arg = 1},
    {.keys = {'x'}, .run = pointer_tile_by, .arg = 1},
    {.keys = {'z'}, .run = pointer_tile_by, .arg = -1},
    {.keys = {KEY_CTRL_Z}, .run = undo},
    {.keys = {KEY_CTRL_Y}, .run = redo},
    // The map tools' keys
    {.keys = {'k'}, .run = tool_pick_at_pointer},
    {.keys = {KEY_ESC}, .run = tool_escape},
};

} // namespace

std::span<const EditorCommand> editor_commands() {
    return COMMANDS;
}

bool editor_command_key(int key) {
    if (key == 0) return false; // the first code of an extended key
    for (const EditorCommand& c : COMMANDS)
        if (std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) {
            c.run(c.arg);
            editor_tiles_touched();
            return true;
        }
    return false;
}

bool editor_command_item(int menu, int item) {
    for (const EditorCommand& c : COMMANDS) {
        if (c.menu == 0 || c.menu != menu || item < c.item || item >= c.item + c.items) continue;
        if (c.closes_menu) editor.open_menu = 0;
        c.run(c.arg + item - c.item);
        editor_tiles_touched();
        return true;
    }
    return false;
}
