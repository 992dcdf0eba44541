// sdl_keys.h -- the host's keys (SDL scancodes) as a PC keyboard sends them.
#pragma once

#include <cstdint>

// A key of the PC keyboard: its set-1 make code and whether E0h comes first.
struct SdlPcKey {
    uint8_t scancode = 0; // 0: the PC keyboard has no such key
    bool extended = false;
};

// The PC key at the position of SDL scancode `sdl_scancode` (an SDL_Scancode
// value). Keys are named by position, so the host's layout does not change them.
SdlPcKey sdl_pc_key(int sdl_scancode);
