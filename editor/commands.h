// commands.h -- the editor's commands as one table: each row is one command
// with the menu item and the keys that run it. The main loop's keys and the
// menus' items both go through it; a new command is a new row.
#pragma once

#include <array>
#include <span>

struct EditorCommand {
    int menu = 0;              // the menu (1..7) of its item; 0: in no menu
    int item = 0;              // its item, 1-based: the first of `items` items
    int items = 1;             // a run of like items: run gets arg + the item's index in it
    std::array<int, 2> keys{}; // the key codes that run it (0: none)
    bool closes_menu = false;  // chosen from a menu, the menu closes before it runs
    void (*run)(int arg) = nullptr;
    int arg = 0;
};

// Every command, in no particular order; no key or (menu, item) stands twice.
std::span<const EditorCommand> editor_commands();

// Steps current_tile by `steps`, one at a time, 79 wrapping to 0 and 0 to 79.
void editor_step_tile(int steps);

// Runs the command of key code `key`: false when no command has that key.
bool editor_command_key(int key);

// Runs the command of item `item` (1-based) of menu `menu`, closing the menu
// first where the row says so: false when the item has no command.
bool editor_command_item(int menu, int item);
