// editor.h -- the editor's state record, the map view's tile drawing, showing
// a composed frame, and the main loop.
#pragma once

#include <cstdint>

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
};

extern EditorState editor;

inline constexpr int VIEW_TILE = 16; // pixels a map cell takes on screen

// Copies tile `tile` opaquely into the BackBuffer at (ox + 16i, oy + 16j).
// Parts left of x 0 or above row 0 are skipped, as is anything past the
// BackBuffer's 320 x 220 (the margin rows take the overhang at the bottom).
void view_draw_tile(int i, int j, int tile, int ox, int oy);

// Shows the composed frame: the BackBuffer's rows 0..199 into video memory.
void view_present();

// Composes one frame in the BackBuffer without showing it: the map view, the
// tile strip and the menu bar.
void editor_compose_frame();

// The main loop: shows the map view with the tile strip and the menu bar
// until Ctrl-Q (or Alt-W); returns to the start-up sequence.
void editor_run();
