// mouse.h -- the DOS mouse driver behind INT 33h: the pointer's position in
// pixels, the buttons, and the show/hide counter (the pointer shows while it
// is 0). The host's input moves it; host_int33 (host.h) polls that input
// first and then asks the driver.
#pragma once

#include "platform/host.h"

// Runs function AX (0 reset, 1 show, 2 hide, 3 read) on the driver's state.
void mouse_call(MouseRegs& regs);
// The pointer moved to (x, y), kept on the 320 x 200 screen.
void mouse_move_to(int x, int y);
// Button 0 left, 1 right, 2 middle went down or up: false when that changes
// nothing (no such button, or it was already so).
bool mouse_set_button(int button, bool down);
// The driver's view of the pointer: position in pixels, buttons, shown.
void mouse_state(int& x, int& y, int& buttons, bool& shown);
// After a reset of the machine: the pointer hidden in the middle, no button.
void mouse_reset();
