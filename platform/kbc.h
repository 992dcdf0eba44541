// kbc.h -- the keyboard controller at ports 60h and 64h, for a program that
// installs its own handler on interrupt 9 (IRQ 1): while one is installed,
// key events come here as set-1 scan codes instead of into the console's
// key buffer.
#pragma once

#include "platform/backend.h"

#include <cstdint>

// True while key events go to the keyboard controller rather than the
// console: a handler is installed on interrupt 9, or events still wait.
bool kbc_takes_keys();
// True while a handler is installed and no key event waits for it.
bool kbc_wants_key();
// Queues a key event for the handler (keys without a scan code are dropped).
void kbc_key(const HostKeyEvent& event);
// Hands the next waiting key event to the handler, one interrupt per byte;
// once no handler is installed, gives all waiting events to the console.
void kbc_poll();
// Ports 60h (data) and 64h (status; commands ADh and AEh).
uint8_t kbc_in(uint16_t port);
void kbc_out(uint16_t port, uint8_t value);
// Back to the power-on state: nothing waiting, the keyboard enabled.
void kbc_reset();
