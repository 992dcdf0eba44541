// view.h -- composing the editor's frame: the map view's tile drawing, the
// tile strip and the menu bar in the BackBuffer, and showing a composed frame.
#pragma once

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
