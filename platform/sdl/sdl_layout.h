// sdl_layout.h -- where the 320 x 200 picture sits in the window, and the
// mapping of window positions to screen pixels and back (pure functions).
#pragma once

#include <vector>

inline constexpr int SDL_SCREEN_WIDTH = 320;
inline constexpr int SDL_SCREEN_HEIGHT = 200;

// A rectangle in window (or renderer output) pixels.
struct SdlRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest rectangle of shape aspect_w : aspect_h centred in an area of
// area_w x area_h pixels, with black bars on the other sides (the letterbox).
SdlRect sdl_fit_rect(int area_w, int area_h, int aspect_w, int aspect_h);

// The screen pixel (0..319, 0..199) under window position (wx, wy) when the
// picture fills `picture`. Positions over the bars or outside the window give
// the nearest edge pixel, so every edge can be reached by pushing against it.
void sdl_window_to_screen(const SdlRect& picture, int wx, int wy, int& sx, int& sy);

// The window position at the middle of screen pixel (sx, sy).
void sdl_screen_to_window(const SdlRect& picture, int sx, int sy, int& wx, int& wy);

// The window scale when none is given: the largest N (at least 1) for which
// N * logical_w x N * logical_h fits into an area of area_w x area_h.
int sdl_default_scale(int area_w, int area_h, int logical_w, int logical_h);

// How one window pixel along an axis is made from the picture's cells when
// each cell is repeated by a whole factor and the last step is smoothed: cell
// `cell` with `weight` of 256, the rest from the cell after it. Only a window
// pixel that straddles two cells mixes them; the others show one cell whole.
struct SdlTap {
    int cell = 0;
    int weight = 256;
};

// The taps of `length` window pixels showing `cells` cells (a shrinking axis
// takes the cell under each pixel's middle).
void sdl_sharp_taps(int cells, int length, std::vector<SdlTap>& taps);
