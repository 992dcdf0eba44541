// menu.cpp -- the pull-down menus: contents, drawing, following the mouse
// and the command dispatcher.
#include "editor/menu.h"

#include <algorithm>
#include <cstring>

#include "app/app_title.h"
#include "app/state.h"
#include "editor/editor.h"
#include "editor/map.h"
#include "editor/undo.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "tiles/tiles_choose.h"
#include "tiles/tiles_edit.h"
#include "views/export.h"
#include "views/flyby.h"
#include "views/gem.h"
#include "views/globe.h"

const std::array<MenuDef, MENU_COUNT> menu_defs = {{
    {126,
     75,
     9,
     {"Open Map      Ctrl-O", "Save Map      Ctrl-S", "Save Map As...", "Save PCX Map...",
      "Open Tileset  Ctrl-T", "Save Tileset  Ctrl-I", "Save Tileset As...", "Quit          Ctrl-Q",
      "About Map Editor"}},
    {155,
     75,
     9,
     {"Base Tile Mode         b", "Special Object Mode    s", "Show Tile Grid    ctrl-G",
      "Browse Special Objects l", "Edit Current Tile      e", "Frame/Scroll Rates", "Play Music...",
      "Play sound effect...", "Enter TEST (game) mode"}},
    {174,
     60,
     7,
     {"View Tiles                t", "View map as globe         g", "View gem peer map         v",
      "Pseudo Fly-by mode        f", "View Special Objects      l", "View Miscellanious...Ctrl-b",
      "View Eggs...         Ctrl-h"}},
    {137,
     120,
     14,
     {"->Dungeons Mode", "->Others Mode", "Aldmere", "Oscalun", "Castle of the Regent",
      "Castle of Ruin", "Harrowgate", "Ember", "Gallows Gulch", "Fiendhold", "Willow", "Ashen",
      "Watch East", "Watch West"}},
    {139,
     52,
     6,
     {"Increase Frame Rate", "Decrease Frame Rate", "Increase Scroll Speed",
      "Decrease Scroll Speed", "Increase Scroll Steps", "Decrease Scroll Steps"}},
    {160, 50, 6, {"CLICK", "ZOOM", "DROP", "WELCOME", "WATER", "SFTBOOM"}},
    {130,
     130,
     16,
     {"Assortment", "Morvath' Castle", "Combat", "Dungeon", "Shop", "Township",
      "The Regent's Castle", "Wandering", "Hail Velmoria!", "Menhirs", "11h", "Lament", "Old Song",
      "Wyrm Theme", "Creation", "*No Music*"}},
}};

bool menu_quit_chosen = false;

namespace {

constexpr uint8_t PANEL_GREY = 7;
constexpr uint8_t PANEL_LIGHT = 15;
constexpr uint8_t PANEL_DARK = 8;
constexpr uint8_t HIGHLIGHT_BLUE = 1;
constexpr uint8_t TEXT_BLACK = 0;
constexpr uint8_t TEXT_WHITE = 15;
constexpr int ITEM_HEIGHT = 8;
constexpr int MAX_SCROLL_STEP = 16;

// Where the menus that Options opens appear: a little left of and above the
// mouse, so the pointer lands on the first item.
constexpr int SUBMENU_DX = -15;
constexpr int SUBMENU_DY = -5;

void open_at_mouse(int menu) {
    editor.open_menu = menu;
    menu_open(editor.mouse_x + SUBMENU_DX, editor.mouse_y + SUBMENU_DY);
}

// The name a map or tile set file has in the game folder, for the screen.
std::string file_name_of(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void report(const char* what, const std::string& path) {
    std::string line = std::string(what) + ": " + file_name_of(path);
    editor_report_failure(line.c_str(), (std::string(what) + ": " + path).c_str());
}

void load_map(int index) {
    const MapInfo& info = map_table[index];
    if (map_load(info.file) == 0)
        undo_clear();
    else
        report("Map not loaded", map_path);
    // The music follows the chosen map even when it could not be loaded.
    if (music_on) music_play(map_music_track(index));
}

void frame_and_scroll_rates(int item) {
    switch (item) {
    case 1:
        editor.frame_limiter -= 1;
        if (editor.frame_limiter < 0) {
            editor.frame_limiter = 0;
            editor_sound(EFFECT_SFTBOOM);
        }
        break;
    case 2:
        editor.frame_limiter += 1;
        break;
    case 3:
        editor.scroll_rate -= 1;
        break; // 0 becomes 255, the slowest
    case 4:
        editor.scroll_rate += 1;
        break;
    case 5:
        editor.scroll_step += 1;
        if (editor.scroll_step > MAX_SCROLL_STEP) {
            editor.scroll_step = MAX_SCROLL_STEP;
            editor_sound(EFFECT_SFTBOOM);
        }
        break;
    case 6:
        editor.scroll_step -= 1;
        if (editor.scroll_step == 0 || editor.scroll_step > MAX_SCROLL_STEP) {
            editor.scroll_step = 1;
            editor_sound(EFFECT_SFTBOOM);
        }
        break;
    default:
        break;
    }
}

// The commands of menus 1..4; false for a pair that has none.
bool bar_menu_command(int menu, int item) {
    switch (menu * 100 + item) {
    case 102:
        if (map_save("") != 0) report("Map not saved", map_path);
        return true;
    case 104:
        editor.open_menu = 0;
        export_pcx_map();
        return true;
    case 106:
        editor.open_menu = 0;
        editor_save_tile_set();
        return true;
    case 108:
        // The main loop ends at once; the start-up sequence then shuts the
        // program down as after Ctrl-Q ("SFTBOOM" sounds there).
        menu_quit_chosen = true;
        return true;
    case 109:
        app_show_title();
        return true;
    case 201:
        editor.open_menu = 0;
        cga_tiles = !cga_tiles;
        tiles_load(TILESET_FILE);
        return true;
    case 203:
        editor.open_menu = 0;
        editor.show_grid = !editor.show_grid;
        return true;
    case 205:
        tiles_edit();
        return true;
    case 206:
        open_at_mouse(5);
        return true;
    case 207:
        open_at_mouse(7);
        return true;
    case 208:
        open_at_mouse(6);
        return true;
    case 301:
        editor.open_menu = 0;
        tiles_choose();
        return true;
    case 302:
        editor.open_menu = 0;
        globe_build_texture(256, 256);
        editor.current_effect = EFFECT_DROP;
        editor_play_effect(255, 0);
        globe_run(snapshot_bitmap, 0);
        return true;
    case 303:
        editor.open_menu = 0;
        gem_run();
        return true;
    case 304:
        editor.open_menu = 0;
        editor_sound(EFFECT_ZOOM);
        flyby_run();
        return true;
    default:
        break;
    }
    if (menu == 4 && item >= 3 && item < 3 + MAP_COUNT) {
        load_map(item - 3);
        return true;
    }
    return false;
}

} // namespace

void menu_open(int x, int y) {
    if (editor.open_menu < 1 || editor.open_menu > MENU_COUNT) return;
    const MenuDef& def = menu_defs[editor.open_menu - 1];
    editor.menu_w = def.width;
    editor.menu_h = def.height;
    editor.menu_item_count = def.item_count;
    editor.menu_items = def.items;
    editor.menu_x = x;
    editor.menu_y = y;
    editor.menu_item = 0;
    menu_render();
}

void menu_render() {
    editor_sound(EFFECT_CLICK);
    const int w = editor.menu_w, h = editor.menu_h;
    if (w <= 0 || h <= 0 || static_cast<size_t>(w) * h > MENU_IMAGE_BYTES) return;
    uint8_t* image = menu_image;
    std::memset(image, PANEL_GREY, static_cast<size_t>(w) * h);
    // A raised panel: light top and left edges, dark bottom and right ones
    // whose far ends (bottom left, top right) stay light.
    std::memset(image, PANEL_LIGHT, w);
    for (int y = 0; y < h; ++y) image[y * w] = PANEL_LIGHT;
    std::memset(image + (h - 1) * w + 1, PANEL_DARK, w - 1);
    for (int y = 1; y < h; ++y) image[y * w + w - 1] = PANEL_DARK;

    const int k = editor.menu_item;
    if (k > 0) {
        for (int y = ITEM_HEIGHT * k - 7; y <= ITEM_HEIGHT * k && y < h; ++y)
            for (int x = 1; x <= w - 3; ++x) image[y * w + x] = HIGHLIGHT_BLUE;
    }
    for (int i = 0; i < editor.menu_item_count; ++i) {
        const char* text = editor.menu_items[i];
        if (text == nullptr) continue;
        uint8_t colour = i + 1 == k ? TEXT_WHITE : TEXT_BLACK;
        font_draw_string_into(3, ITEM_HEIGHT * i + 3, text, colour, FONT_NO_COLOUR, image, w, h);
    }
}

void menu_blit() {
    // The menus that open at the mouse may reach past the screen's right
    // edge: each row is cut there instead of running into the next row.
    const int x0 = std::max(editor.menu_x, 0);
    const int x1 = std::min(editor.menu_x + editor.menu_w, SCREEN_WIDTH);
    if (x0 >= x1) return;
    uint8_t* pixels = back_buffer->pixels();
    for (int row = 0; row < editor.menu_h; ++row) {
        const int y = editor.menu_y + row;
        if (y < 0 || y >= BACK_BUFFER_HEIGHT) continue;
        gfx_copy(pixels + y * BACK_BUFFER_WIDTH + x0,
                 menu_image + row * editor.menu_w + (x0 - editor.menu_x), x1 - x0);
    }
}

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
        if (ITEM_HEIGHT * i + 4 <= r && r <= ITEM_HEIGHT * i + 11 && editor.menu_item != i + 1) {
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

void menu_dispatch(int menu, int item) {
    editor_sound(EFFECT_DROP);
    if (menu == 5) {
        frame_and_scroll_rates(item);
        return;
    }
    if (menu == 6 && item >= 1 && item <= 6) {
        editor_sound(item - 1);
        return;
    }
    if (menu == 7 && item >= 1 && item <= 16) {
        if (music_on) music_play(item - 1);
        return;
    }
    if (!bar_menu_command(menu, item)) app_show_not_supported(menu, item);
}
