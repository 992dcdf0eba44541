// menu.h -- the menu bar's pull-down menus: their fixed contents, opening,
// drawing and blitting the open menu. The main loop follows the mouse over
// it and runs a chosen item's command from the command table (commands.h).
#pragma once

#include <array>

#include "editor/editor_state.h"

// One pull-down menu: its size in pixels and its item texts.
struct MenuDef {
    int width;
    int height;
    int item_count;
    std::array<const char*, MENU_ITEMS_MAX> items;
};

inline constexpr int MENU_COUNT = 7;
inline constexpr int MENU_ITEM_HEIGHT = 8; // pixels an item takes

// Menus 1..7 at index menu - 1: File, Options, View, Maps, and the three
// that Options opens at the mouse (rates, sound effects, music).
extern const std::array<MenuDef, MENU_COUNT> menu_defs;

// Set by the Quit command: the main loop ends and the program shuts down.
extern bool menu_quit_chosen;

// With open_menu set to 1..7: takes that menu's size, count and texts into
// the open-menu state, places it at (x, y) without highlight and renders it.
// Nothing when open_menu is 0.
void menu_open(int x, int y);

// Redraws menu_image for the current highlight; plays "CLICK".
void menu_render();

// Copies menu_image into the BackBuffer at (menu_x, menu_y), cut to the
// BackBuffer's edges.
void menu_blit();
