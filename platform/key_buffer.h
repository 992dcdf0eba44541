// key_buffer.h -- the console's key buffer, as the BIOS keeps it: codes as
// getch returns them (0 then the scan code for keys without a character,
// already two entries).
#pragma once

#include <cstdint>

// Adds a code; a full buffer loses it, as on a PC.
void host_push_key_code(uint8_t code);
void host_clear_keys();
bool host_keys_waiting();
// Takes the next code (the caller has checked that one is waiting).
int host_pop_key_code();

// The BIOS keyboard flags follow the Shift, Ctrl and Alt keys' presses and
// releases (every key event passes here, whoever takes the key).
void host_note_key_flags(uint8_t scancode, bool extended, bool down);
// Every Shift, Ctrl and Alt key up (the window lost the focus; a reset).
void host_clear_key_flags();
