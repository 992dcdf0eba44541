// geometry.h -- the editor's numbers and screen geometry, at the ground so
// that every layer and the data generator name them alike: the map's size,
// the tiles a cell can hold and the special tiles after them, the sixteen
// colours the palette's first entries hold, the menu bar, the map view and
// the tile strip on the screen, and the map cell under a screen pixel.
#pragma once

#include <array>
#include <cstdint>

// ------------------------------------------------------------------ map

inline constexpr int MAP_SIZE = 64; // cells per side of a map

// Brings a map coordinate that is at most one map size out of range back in.
constexpr int wrap_once(int value, int size) {
    if (value < 0) return value + size;
    if (value >= size) return value - size;
    return value;
}

// ------------------------------------------------------------------ tiles

inline constexpr int MAP_TILE_COUNT = 80;                // tiles a map cell can hold
inline constexpr int LAST_MAP_TILE = MAP_TILE_COUNT - 1; // 79: current_tile wraps here
inline constexpr int TILE_POINTER = 80;                  // the mouse pointer, tip at (0, 0)
inline constexpr int TILE_STRIP_ARROWS = 81;             // left half: previous tile, right: next
inline constexpr int TILE_STRIP_ICONS = 82; // left half: tile chooser, right: navigator

// ------------------------------------------------------------------ colours
//
// The first sixteen palette entries are the PC's text colours.

inline constexpr uint8_t PC_BLACK = 0;
inline constexpr uint8_t PC_BLUE = 1;
inline constexpr uint8_t PC_GREEN = 2;
inline constexpr uint8_t PC_CYAN = 3;
inline constexpr uint8_t PC_RED = 4;
inline constexpr uint8_t PC_MAGENTA = 5;
inline constexpr uint8_t PC_BROWN = 6;
inline constexpr uint8_t PC_LIGHT_GREY = 7;
inline constexpr uint8_t PC_DARK_GREY = 8;
inline constexpr uint8_t PC_LIGHT_BLUE = 9;
inline constexpr uint8_t PC_LIGHT_GREEN = 10;
inline constexpr uint8_t PC_LIGHT_CYAN = 11;
inline constexpr uint8_t PC_LIGHT_RED = 12;
inline constexpr uint8_t PC_LIGHT_MAGENTA = 13;
inline constexpr uint8_t PC_YELLOW = 14;
inline constexpr uint8_t PC_WHITE = 15;

// ------------------------------------------------------------------ screen

inline constexpr int MENU_BAR_ROWS = 8;        // rows 0..7, the last one a white line
inline constexpr int VIEW_TILE = 16;           // pixels a map cell takes on screen
inline constexpr int VIEW_TOP = MENU_BAR_ROWS; // the map view's fixed origin row
inline constexpr int VIEW_RIGHT = 287;         // map area x 0..286 (287 is neither)

// A rectangle of screen pixels, both corners inclusive.
struct ScreenBox {
    int x0, y0, x1, y1;
};

// A strip zone clicked at the release: the tile steps it makes.
struct StripStepZone {
    ScreenBox box;
    int tile_steps;
};

// A strip slot pressed: the zone it takes (x 291..312) and the frame drawn
// around it meanwhile.
struct StripPressZone {
    ScreenBox zone;
    ScreenBox frame;
};

// The tile strip at the screen's right edge. strip_image holds its 32 x 200
// pixels, its rows the screen's rows (rows 8..199 are shown). The click zones
// are screen boxes; they are not quite where the slots are drawn.
struct StripLayout {
    int x = 288;    // first screen column
    int width = 32; // columns, to 319
    int rows = 200; // rows of strip_image
    // Seven slots show current_tile - 3 .. current_tile + 3: slot k's tile at
    // column 6, rows slot_top + slot_step * k, inside a raised frame of
    // frame_size pixels one pixel up and left of it (columns 5..22).
    int slots = 7;
    int middle_slot = 3;
    int slot_column = 6;
    int slot_top = 15;
    int slot_step = 25;
    int frame_column = 5;
    int frame_size = 18;
    ScreenBox marker{291, 87, 313, 108}; // the red frame around the middle slot
    int foot_top = 183;                  // tiles 81 and 82 side by side, rows 183..198

    // At the release, tested in this order: the arrows, the chooser and the
    // navigator icons, the slots.
    std::array<StripStepZone, 2> arrows{{{{296, 182, 303, 199}, 1}, {{288, 182, 295, 199}, -1}}};
    ScreenBox chooser{305, 182, 311, 199};
    ScreenBox navigator{313, 182, 318, 199};
    std::array<StripStepZone, 7> slot_zones{{
        {{294, 15, 309, 30}, -3},
        {{294, 35, 309, 54}, -2},
        {{294, 60, 309, 78}, -1},
        {{294, 85, 309, 104}, 0},
        {{294, 110, 309, 128}, 1},
        {{294, 135, 309, 155}, 2},
        {{294, 160, 309, 178}, 3},
    }};
    // While pressed: every slot but the middle one.
    std::array<StripPressZone, 6> press_zones{{
        {{291, 13, 312, 32}, {291, 13, 313, 33}},
        {{291, 38, 312, 57}, {291, 38, 313, 58}},
        {{291, 63, 312, 81}, {291, 63, 313, 82}},
        {{291, 113, 312, 131}, {291, 113, 313, 132}},
        {{291, 138, 312, 158}, {291, 138, 313, 158}},
        {{291, 163, 312, 181}, {291, 163, 313, 182}},
    }};
};
inline constexpr StripLayout STRIP{};

// ------------------------------------------------------------------ cells

// The map cell under a screen pixel and the screen box that cell takes.
struct ViewCell {
    int x, y;         // the cell, 0..63 each
    int box_x, box_y; // the screen pixel of its top left corner
};

// The map cell under screen pixel (px, py) of a view whose top left cell is
// (view_x, view_y), shifted by the pixel offsets (dx, dy), from the fixed
// origin (0, VIEW_TOP). The divisions truncate toward zero and the cell is
// wrapped once, so pixels above the view count with its first row. Painting,
// the name balloon and the grid's cell box use it; the mouse line gives no
// offsets.
constexpr ViewCell view_cell_at(int view_x, int view_y, int dx, int dy, int px, int py) {
    const int i = (px + dx) / VIEW_TILE;
    const int j = (py - VIEW_TOP + dy) / VIEW_TILE;
    return {wrap_once(view_x + i, MAP_SIZE), wrap_once(view_y + j, MAP_SIZE), i * VIEW_TILE - dx,
            j * VIEW_TILE - dy + VIEW_TOP};
}
