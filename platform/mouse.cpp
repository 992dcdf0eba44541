// mouse.cpp -- the DOS mouse driver: functions 0 to 3 of INT 33h on its
// record of the pointer.
#include "platform/mouse.h"

namespace {

// Pixel position, button bits, and the show/hide counter (the pointer is
// visible while it is 0).
struct MouseDriver {
    int x = 160, y = 100;
    int buttons = 0;
    int pointer_level = -1;
};
MouseDriver mouse;

} // namespace

void mouse_call(MouseRegs& regs) {
    switch (regs.ax) {
    case 0:
        mouse.x = 160;
        mouse.y = 100;
        mouse.pointer_level = -1;
        regs.ax = 0xFFFF;
        regs.bx = 3;
        break;
    case 1:
        if (mouse.pointer_level < 0) mouse.pointer_level++;
        break;
    case 2:
        mouse.pointer_level--;
        break;
    case 3:
        regs.cx = static_cast<uint16_t>(mouse.x * 2);
        regs.dx = static_cast<uint16_t>(mouse.y);
        regs.bx = static_cast<uint16_t>(mouse.buttons);
        break;
    }
}

void mouse_move_to(int x, int y) {
    mouse.x = x < 0 ? 0 : x > 319 ? 319 : x;
    mouse.y = y < 0 ? 0 : y > 199 ? 199 : y;
}

bool mouse_set_button(int button, bool down) {
    if (button < 0 || button > 2) return false;
    const int bit = 1 << button;
    if (down == ((mouse.buttons & bit) != 0)) return false;
    mouse.buttons = down ? (mouse.buttons | bit) : (mouse.buttons & ~bit);
    return true;
}

void mouse_state(int& x, int& y, int& buttons, bool& shown) {
    x = mouse.x;
    y = mouse.y;
    buttons = mouse.buttons;
    shown = mouse.pointer_level == 0;
}

void mouse_reset() {
    mouse = MouseDriver{};
}
