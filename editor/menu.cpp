// menu.cpp -- the pull-down menus: contents, opening and drawing.
#include "editor/menu.h"

#include <algorithm>
#include <cstring>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/geometry.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "sound/sound.h"

// Holds the menus' fixed sizes and texts and turns the open menu into pixels. menu_open copies one
// table entry into the shared editor state; menu_render draws from that state, not from the table,
// into menu_image; menu_blit copies the finished image into the back buffer. A changed highlight
// therefore shows only after another menu_render. From its third item on, the Maps entry follows
// the order of map_table.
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

constexpr uint8_t PANEL_GREY = PC_LIGHT_GREY;
constexpr uint8_t PANEL_LIGHT = PC_WHITE;
constexpr uint8_t PANEL_DARK = PC_DARK_GREY;

} // namespace

void menu_open(int x, int y) {
    // Menu numbers start at 1, so menu 4 is entry 3 of the table. Any number outside the table
    // leaves the open-menu state as it was.
    if (editor.open_menu < 1 || editor.open_menu > MENU_COUNT) return;
    const MenuDef& def = menu_defs[editor.open_menu - 1];
    editor.menu_w = def.width;
    editor.menu_h = def.height;
    editor.menu_item_count = def.item_count;
    editor.menu_items = def.items;
    editor.menu_x = x;
    editor.menu_y = y;
    // Items count from 1, and 0 means no highlight. This must be cleared before the render below,
    // or the last menu's highlight would be drawn.
    editor.menu_item = 0;
    menu_render();
}

void menu_render() {
    editor_sound(EFFECT_CLICK);
    const int w = editor.menu_w, h = editor.menu_h;
    // A size that is empty or larger than the image buffer leaves the old image in place, though
    // the click has already been requested.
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
        // Item k's bar covers rows 8k - 7 to 8k: for item 2, rows 9 to 16, with its text starting
        // at row 11.
        for (int y = MENU_ITEM_HEIGHT * k - 7; y <= MENU_ITEM_HEIGHT * k && y < h; ++y)
            for (int x = 1; x <= w - 3; ++x) image[y * w + x] = PC_BLUE;
    }
    // The texts come after the bar, which would otherwise paint over them.
    for (int i = 0; i < editor.menu_item_count; ++i) {
        const char* text = editor.menu_items[i];
        if (text == nullptr) continue;
        // i counts from 0 and k from 1; with k at 0 no item matches and all texts are black.
        uint8_t colour = i + 1 == k ? PC_WHITE : PC_BLACK;
        font_draw_string_into(3, MENU_ITEM_HEIGHT * i + 3, text, colour, FONT_NO_COLOUR, image, w,
                              h);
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
        // Skips just this row, since later rows of a menu that starts above the buffer can still
        // be visible.
        if (y < 0 || y >= BACK_BUFFER_HEIGHT) continue;
        // The source skips the columns cut on the left: with menu_x at -5, x0 is 0 and each row is
        // read from its column 5.
        gfx_copy(pixels + y * BACK_BUFFER_WIDTH + x0,
                 menu_image + row * editor.menu_w + (x0 - editor.menu_x), x1 - x0);
    }
}
