// input.h -- mouse driver access, console keys, the keyboard flags and the
// BIOS clock.
#pragma once

#include <cstdint>

enum MouseFunction : int {
    MOUSE_RESET = 0,
    MOUSE_SHOW = 1,
    MOUSE_HIDE = 2,
    MOUSE_READ = 3,
};

// Performs the driver function; null results are not written, results the
// function does not produce are left alone. Reset returns 0xFFFF (buttons
// into *buttons), show/hide/read return 1; read gives x = CX / 2, y = DX.
int input_mouse(int function, int* x, int* y, int* buttons);

// The console's key test and key read without echo (0 then scan code for keys
// without a character).
bool input_kbhit();
int input_getch();

// The BIOS keyboard flags (INT 16h function 02h): Shift, Ctrl and Alt held.
inline constexpr uint8_t INPUT_SHIFT = 0x03; // either Shift key
inline constexpr uint8_t INPUT_CTRL = 0x04;
inline constexpr uint8_t INPUT_ALT = 0x08;
uint8_t input_shift_flags();

// BIOS tick count since midnight, about 18.2 a second.
uint32_t input_ticks();
