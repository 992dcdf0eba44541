// view.h -- composing the editor's frame in the BackBuffer: the map view with
// its per-pass bookkeeping, tiles drawn at cells and at pixel positions, the
// tile strip's slots, the pointer, edge scrolling, showing the frame, and the
// effect requests of the editor and its tools.
#pragma once

#include "editor/geometry.h"

// Draws the view's cells from the map (wrapping at its edges) at the origin
// less the scroll offsets, reads the mouse, counts the pass and steps the
// tile animation every FL + 1 passes.
void view_draw_map(int cols, int rows, int ox, int oy);
// The grid over the map view: GRID_COLUMNS columns x = 16i - scroll_dx over
// rows GRID_TOP..GRID_BOTTOM and GRID_ROWS rows y = 16i - scroll_dy + 8 over
// the width, each pixel XORed with GRID_COLOUR (the crossings twice).
inline constexpr uint8_t GRID_COLOUR = PC_WHITE;
inline constexpr int GRID_COLUMNS = 19;
inline constexpr int GRID_ROWS = 13;
inline constexpr int GRID_TOP = VIEW_TOP;
inline constexpr int GRID_BOTTOM = 200;

// view_draw_map for a caller that pastes the strip and the menu bar
// (view_paste_strip_and_menu_bar) before anything reads the frame: what the
// BackBuffer held under them may be lost. With grid, the grid's lines are
// XORed over the frame too.
void view_draw_map_before_strip(int cols, int rows, int ox, int oy, bool grid);

// Copies tile `tile` opaquely into the BackBuffer at (ox + 16i, oy + 16j).
// Parts left of x 0 or above row 0 are skipped, as is anything past the
// BackBuffer's 320 x 220 (the margin rows take the overhang at the bottom).
void view_draw_tile(int i, int j, int tile, int ox, int oy);

// How a floating tile is drawn: every pixel but colour 0 over the frame, or
// translucently through blend_table (the pointer).
enum FloatingTileMode { FLOAT_KEYED, FLOAT_BLENDED };

// Draws a tile with its top left at pixel (x, y) in that mode. Clipped to
// the BackBuffer; a tile outside the tile set buffer draws nothing.
void view_draw_floating_tile(int x, int y, int tile, FloatingTileMode mode);

// 1 when x0 <= mouse_x < x1 and y0 <= mouse_y < y1, else 0.
int view_mouse_in(int x0, int y0, int x1, int y1);

// Fills the BackBuffer pixels x0 <= x < x1, y0 <= y < y1 (each pair put in
// ascending order first, the rectangle cut to the BackBuffer).
void view_fill_rect(int x0, int y0, int x1, int y1, int colour);

// Shows the composed frame: the BackBuffer's rows 0..199 into video memory.
void view_present();

// The main loop's frame pass keeps its frame: it calls view_pass_begin
// first (with the BackBuffer as the draw target), then composes the frame
// as usual (the map view through view_draw_map_before_strip first), and
// shows it with view_pass_present in place of view_present. When the frame
// the pass before showed is still in the BackBuffer and on the screen, only
// the rows drawn over since, those of the cells drawn again and those drawn
// during the pass are brought back from the map view and shown. `followed`
// is false when the pass went where drawing is not followed (a menu, the
// strip's icons and the views and tools they start): the next pass then
// brings back and shows the whole frame. view_keep_frame false has every
// pass do so (the frames are the same).
extern bool view_keep_frame;
void view_pass_begin();
void view_pass_present(bool followed);

// Copies the seven tiles around current_tile into the strip's slots.
void view_refresh_strip();

// Pastes the saved strip (rows 8..199 at x 288..319) and the menu bar.
void view_paste_strip_and_menu_bar();
// Pastes the saved menu bar alone.
void view_paste_menu_bar();

// Draws pointer_tile translucently at the mouse.
void view_draw_pointer();

// One edge-scroll step when scroll_phase is 0 and the mouse touches an edge.
void view_edge_scroll();

// Darkens the box (x1, y1)-(x2, y2) with shade_brush through shade_table.
void view_darken(int x1, int y1, int x2, int y2);

// Composes one frame in the BackBuffer without showing it: the strip slots,
// the map view, the tile strip, the menu bar and the pointer.
void editor_compose_frame();

// With sound on, plays `effect` (tagged with its own number) at the volume,
// once or looping (loop 1); nothing with sound off.
void editor_play_effect(int effect, int volume, int loop);

// Makes `effect` the current effect and plays it once at volume 255.
void editor_sound(int effect);
