// tools.h -- the map tools beside the brush: strokes without gaps, the
// rectangle, the fill, the pick, and a block copied and stamped. Each works
// on the map as it wraps (a torus of 64 x 64 cells), is one undo step and
// plays "DROP" once when it changed cells.
//
// The gestures, read with the mouse buttons and the keyboard's Shift and Ctrl
// flags: right button alone, a stroke of the current tile; Shift and right
// drag, a rectangle filled on release; Ctrl and right click, a fill; middle
// click or k, the pick; Shift and left drag, the copy; with a block held, the
// right button stamps it. Esc, a pick or a tile from the strip drops the
// block.
#pragma once

#include <array>
#include <cstdint>

#include "editor/geometry.h"

// A map cell, 0..63 each.
struct ToolCell {
    int x, y;
};

// ------------------------------------------------------------------ the map operations
//
// Each tells whether it changed cells (how many, where it says so) and plays
// no sound. A painted
// line goes through the open undo stroke (undo_cell_changed); the others
// change the map directly, inside a whole-map undo step (undo_map_step_begin
// and _end) that their caller opens and closes.

// The cells of the straight line from a to b the shorter way round the map
// (each axis's distance taken in -32..31), a and b included, in order from a:
// a cell for each step along the longer axis, the other axis rounded half away
// from zero. Returns the count (1..33).
int tool_line(ToolCell a, ToolCell b, std::array<ToolCell, MAP_SIZE / 2 + 1>& cells);

// Paints `tile` into every cell of the line from a to b.
int tool_paint_line(ToolCell a, ToolCell b, int tile);

// The rectangle with corners a and b (the shorter way round on each axis):
// its top left corner and size.
struct ToolRect {
    int x, y, w, h;
};
ToolRect tool_rect(ToolCell a, ToolCell b);

// Fills the rectangle with `tile`.
int tool_fill_rect(const ToolRect& r, int tile);

// Every cell 4-connected to `start` (across the map's edges) that holds the
// tile `start` holds becomes `tile`.
int tool_flood_fill(ToolCell start, int tile);

// The block: cells taken from the map, held until dropped.
struct ToolBlock {
    bool held = false;
    int w = 0, h = 0;               // 1..64 each
    int handle_x = 0, handle_y = 0; // the cell of the block under the pointer
    // Column i's cells j (0..h-1) at tiles[i * BLOCK_COLUMN + j] and again
    // MAP_SIZE further on, so that a column stamped across the map's bottom
    // edge is read as one run.
    static constexpr int BLOCK_COLUMN = 2 * MAP_SIZE;
    std::array<uint8_t, BLOCK_COLUMN * MAP_SIZE> tiles{};
    uint8_t tile(int i, int j) const { return tiles[static_cast<size_t>(i * BLOCK_COLUMN + j)]; }
};
extern ToolBlock tool_block;

// Takes the rectangle's cells into the block; its cell `handle` (a map cell
// inside the rectangle) is the one the pointer holds.
void tool_copy_block(const ToolRect& r, ToolCell handle);
void tool_drop_block();

// Stamps the block with its handle at `at`: true when that changed cells.
bool tool_stamp(ToolCell at);
// Stamps the block at every cell of the line from a to b.
bool tool_stamp_line(ToolCell a, ToolCell b);

// ------------------------------------------------------------------ the gestures

// The start of a frame pass, after the mouse was read: a gesture whose button
// went up ends (a stroke closes, a rectangle is filled, a copy taken).
void tool_pass_begin();

// The pointer is over the map at `cell` (no menu open): starts or goes on
// with the gesture of the buttons and flags, and draws what follows the
// pointer (the cursor, the block, the growing rectangle, the copy's outline).
// True when the caller is to draw the tile-name balloon (the left button
// alone, no copy).
bool tool_map_pass(const ViewCell& cell);

// The pointer is not over the map, or a menu is open: a stroke does not
// draw a line from where it was.
void tool_off_map();

// The k key: the tile under the pointer becomes the current tile when the
// pointer is over the map and no menu is open.
void tool_pick_at_pointer(int);
// Esc: drops the block and cancels a rectangle or copy being dragged.
void tool_escape(int);

// While a rectangle or a copy is dragged: its size in cells; false otherwise.
bool tool_drag_size(int& w, int& h);
