// editor_state.h -- the editor's state record: where the view is, what it
// shows, the pacing counters of the main loop, the open menu and the effect
// last asked for. The frame, the views and tools over it, the main loop and
// the start-up read and write it; the layers below the frame (sound, drawing,
// tiles, the map) cannot see it. The effect volume is the sound layer's own
// (snd_volume).
#pragma once

#include <array>
#include <cstdint>

#include "editor/geometry.h"

inline constexpr int MENU_ITEMS_MAX = 16;

// Where the view is, what it shows, the pacing counters of the main loop and
// the open menu.
struct EditorState {
    int view_x = 36, view_y = 13;           // map cell at the view's top left, 0..63
    int scroll_dx = 0, scroll_dy = 0;       // pixel offset of the view, 0..16
    int view_cols = 19, view_rows = 13;     // cells drawn
    int view_left = 0, view_top = VIEW_TOP; // screen position of the view's origin
    int current_tile = 0;                   // painted by the right button, 0..79
    int pointer_tile = TILE_POINTER;        // drawn as the mouse pointer
    int mouse_x = 0, mouse_y = 0;           // last mouse reading, 0..319 x 0..199
    int mouse_buttons = 0;                  // bit 0 left, bit 1 right
    int frame_limiter = 10;                 // FL: passes between animation steps
    uint8_t scroll_rate = 2;                // SR: passes between edge-scroll steps - 1
    uint8_t scroll_step = 2;                // SS: pixels per edge-scroll step, 1..16
    uint8_t scroll_phase = 0;               // pass counter 0..SR
    int loop_count = 0;                     // LC: passes since the last animation step
    int frame_count = 0;                    // FC: frames since the last rate measurement
    int fc_start_ticks = 0;                 // BIOS ticks at the measurement's start
    uint8_t show_grid = 0;                  // tile grid overlay
    int open_menu = 0;                      // open pull-down menu 1..7, 0 none
    int menu_item = 0, menu_item_count = 0;
    int menu_x = 0, menu_y = 0, menu_w = 0, menu_h = 0;
    std::array<const char*, MENU_ITEMS_MAX> menu_items{}; // the open menu's item texts
    int current_effect = 0;                               // the sound effect last requested
};

extern EditorState editor;
