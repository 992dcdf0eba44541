// input.cpp -- the mouse driver, the console keys and the BIOS clock as the
// program polls them.
#include "input/input.h"

#include "platform/host.h"

int input_mouse(int function, int* x, int* y, int* buttons) {
    MouseRegs regs;
    regs.ax = static_cast<uint16_t>(function);
    host_int33(regs);
    switch (function) {
    case MOUSE_RESET:
        if (buttons) *buttons = regs.bx;
        return regs.ax;
    case MOUSE_SHOW:
    case MOUSE_HIDE:
        return 1;
    case MOUSE_READ:
        if (x) *x = regs.cx / 2;
        if (y) *y = regs.dx;
        if (buttons) *buttons = regs.bx;
        return 1;
    }
    return 0;
}

bool input_kbhit() {
    return host_kbhit();
}

int input_getch() {
    return host_getch();
}

uint8_t input_shift_flags() {
    return host_shift_flags();
}

uint32_t input_ticks() {
    return host_bios_ticks();
}
