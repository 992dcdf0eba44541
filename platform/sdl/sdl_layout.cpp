// sdl_layout.cpp -- letterbox rectangle and window <-> screen mapping.
#include "platform/sdl/sdl_layout.h"

#include <algorithm>

SdlRect sdl_fit_rect(int area_w, int area_h, int aspect_w, int aspect_h) {
    SdlRect rect;
    if (area_w <= 0 || area_h <= 0 || aspect_w <= 0 || aspect_h <= 0) return rect;
    // Compare area_w / area_h with aspect_w / aspect_h without division; 64-bit
    // products because a desktop can be wide and an aspect given in pixels.
    if (static_cast<long long>(area_w) * aspect_h > static_cast<long long>(area_h) * aspect_w) {
        rect.h = area_h;
        rect.w = static_cast<int>(static_cast<long long>(area_h) * aspect_w / aspect_h);
    } else {
        rect.w = area_w;
        rect.h = static_cast<int>(static_cast<long long>(area_w) * aspect_h / aspect_w);
    }
    rect.w = std::max(rect.w, 1);
    rect.h = std::max(rect.h, 1);
    rect.x = (area_w - rect.w) / 2;
    rect.y = (area_h - rect.h) / 2;
    return rect;
}

namespace {

// One axis of sdl_window_to_screen: floor((pos - start) * cells / length),
// clamped to 0..cells-1.
int to_cell(int pos, int start, int length, int cells) {
    if (length <= 0 || pos < start) return 0;
    long long cell = static_cast<long long>(pos - start) * cells / length;
    return static_cast<int>(std::min<long long>(cell, cells - 1));
}

// One axis of sdl_screen_to_window: the middle of the window pixels that
// to_cell maps to `cell` (the first is ceil(cell * length / cells)).
int from_cell(int cell, int start, int length, int cells) {
    cell = std::clamp(cell, 0, cells - 1);
    const long long first = (static_cast<long long>(cell) * length + cells - 1) / cells;
    const long long next = (static_cast<long long>(cell + 1) * length + cells - 1) / cells;
    return start + static_cast<int>((first + std::max(first, next - 1)) / 2);
}

} // namespace

void sdl_window_to_screen(const SdlRect& picture, int wx, int wy, int& sx, int& sy) {
    sx = to_cell(wx, picture.x, picture.w, SDL_SCREEN_WIDTH);
    sy = to_cell(wy, picture.y, picture.h, SDL_SCREEN_HEIGHT);
}

void sdl_screen_to_window(const SdlRect& picture, int sx, int sy, int& wx, int& wy) {
    wx = from_cell(sx, picture.x, picture.w, SDL_SCREEN_WIDTH);
    wy = from_cell(sy, picture.y, picture.h, SDL_SCREEN_HEIGHT);
}

int sdl_default_scale(int area_w, int area_h, int logical_w, int logical_h) {
    if (logical_w <= 0 || logical_h <= 0) return 1;
    return std::max(1, std::min(area_w / logical_w, area_h / logical_h));
}

void sdl_sharp_taps(int cells, int length, std::vector<SdlTap>& taps) {
    taps.assign(static_cast<size_t>(std::max(length, 0)), SdlTap{});
    if (cells <= 0 || length <= 0) return;
    const long long n = cells, len = length;
    for (long long i = 0; i < len; ++i) {
        SdlTap& t = taps[static_cast<size_t>(i)];
        if (len < n) {
            t.cell = static_cast<int>((2 * i + 1) * n / (2 * len));
            continue;
        }
        // Window pixel i spans [i, i + 1) cells * len / n: the cell it starts
        // in, and the share of it before the next cell begins.
        t.cell = static_cast<int>(i * n / len);
        const long long next_at = (t.cell + 1) * len; // in units of 1/n pixel
        if (next_at < (i + 1) * n) t.weight = static_cast<int>((next_at - i * n) * 256 / n);
    }
}
