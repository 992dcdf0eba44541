// editor.h -- the editor's state record and its main loop: the frame pass,
// the key commands and the failure line.
#pragma once

#include <array>
#include <cstdint>

#include "editor/view.h"

inline constexpr int MENU_MAX_ITEMS = 16; // items of the longest menu

// Where the view is, what it shows and the pacing counters of the main loop.
struct EditorState {
    int view_x = 36, view_y = 13;       // map cell at the view's top left, 0..63
    int scroll_dx = 0, scroll_dy = 0;   // pixel offset of the view, 0..16
    int view_cols = 19, view_rows = 13; // cells drawn
    int view_left = 0, view_top = 8;    // screen position of the view's origin
    int current_tile = 0;               // painted by the right button, 0..79
    int pointer_tile = 80;              // drawn as the mouse pointer
    uint8_t pointer_mode = 0;           // set while the pointer is drawn
    int mouse_x = 0, mouse_y = 0;       // last mouse reading, 0..319 x 0..199
    int mouse_buttons = 0;              // bit 0 left, bit 1 right
    int frame_limiter = 10;             // FL: passes between animation steps
    uint8_t scroll_rate = 2;            // SR: passes between edge-scroll steps - 1
    uint8_t scroll_step = 2;            // SS: pixels per edge-scroll step, 1..16
    uint8_t scroll_phase = 0;           // pass counter 0..SR
    int loop_count = 0;                 // LC: passes since the last animation step
    int frame_count = 0;                // FC: frames since the last rate measurement
    int fc_start_ticks = 0;             // BIOS ticks at the measurement's start
    uint8_t show_grid = 0;              // tile grid overlay
    int open_menu = 0;                  // open pull-down menu 1..7, 0 none
    int menu_item = 0, menu_item_count = 0;
    int menu_x = 0, menu_y = 0, menu_w = 0, menu_h = 0;
    int current_effect = 0;      // the sound effect last requested
    uint8_t effect_volume = 255; // master volume of the digital effects
    // The open menu's item texts, menu_item_count of them (set by menu_open).
    std::array<const char*, MENU_MAX_ITEMS> menu_items{};
};

extern EditorState editor;

inline constexpr int VIEW_TILE = 16; // pixels a map cell takes on screen

// Runs one pass of the main loop's frame: input, painting, balloons, strip
// and menu bar clicks, the open menu, the status lines, and shows the frame.
void editor_frame_pass();

// Executes one key of the main loop's key table (the second code of an
// extended key is a key of its own).
void editor_key(int key);

// Shows a failure (a map or tile set that could not be loaded or saved) as
// one boxed line over the editor for about two seconds, and prints `detail`
// on standard error.
void editor_report_failure(const char* line, const char* detail);

// The p (once) and r (looping) commands: with sound on, reads one more key:
// a digit picks the current effect (0..5 also play it), + or = and - or _
// step the effect volume by 4. Nothing, and no key read, with sound off.
void editor_effect_key(int loop);

// Saves the tile set in its current mode (surface.v00 or the game's CGA
// shapes); a failure is reported with editor_report_failure.
void editor_save_tile_set();

// The main loop: the opening zoom, then frames and keys until Ctrl-Q (or
// Alt-W) or the Quit command; returns to the start-up sequence, which shuts
// the program down.
void editor_run();
