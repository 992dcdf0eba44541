// menu.h -- the menu bar's pull-down menus: their fixed contents, opening,
// drawing and blitting the open menu, following the mouse over it, and the
// dispatch of a chosen item to its command (commands.h).
#pragma once

#include <array>

#include "app/state.h"

// One pull-down menu: its size in pixels and its item texts.
struct MenuDef {
    int width;
    int height;
    int item_count;
    std::array<const char*, MENU_ITEMS_MAX> items;
};

inline constexpr int MENU_COUNT = 7;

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

// The open menu's part of a frame pass: blits it, closes it on a press
// outside, moves the highlight and dispatches an item pressed and released
// on it. `pressed_item` is the main loop's capture, kept between frames.
void menu_track(int& pressed_item);

// Plays "DROP" and performs the command of item `item` (1-based) of menu
// `menu` from the command table; items without a command show the "not yet
// supported" notice.
void menu_dispatch(int menu, int item);
