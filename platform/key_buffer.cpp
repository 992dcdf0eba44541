// key_buffer.cpp -- the console's key buffer.
#include "platform/key_buffer.h"
#include "platform/host.h"

#include <array>
#include <cstddef>

namespace {

// The console's key buffer. A PC's BIOS holds 15 keys and drops the rest; a
// script types whole lines at once, so this one is deeper.
struct KeyBuffer {
    std::array<uint8_t, 1024> codes{};
    size_t head = 0, count = 0;
};
KeyBuffer keys;

// The Shift, Ctrl and Alt keys held, one bit each: left and right apart, as
// the BIOS keeps them in its flag bytes.
enum HeldModifier : uint8_t {
    HELD_RIGHT_SHIFT = 1,
    HELD_LEFT_SHIFT = 2,
    HELD_LEFT_CTRL = 4,
    HELD_RIGHT_CTRL = 8,
    HELD_LEFT_ALT = 16,
    HELD_RIGHT_ALT = 32,
};
uint8_t held_modifiers = 0;

uint8_t modifier_bit(uint8_t scancode, bool extended) {
    switch (scancode) {
    case 0x2A:
        return extended ? 0 : HELD_LEFT_SHIFT; // E0 2A is a cursor key's fake Shift
    case 0x36:
        return extended ? 0 : HELD_RIGHT_SHIFT;
    case 0x1D:
        return extended ? HELD_RIGHT_CTRL : HELD_LEFT_CTRL;
    case 0x38:
        return extended ? HELD_RIGHT_ALT : HELD_LEFT_ALT;
    default:
        return 0;
    }
}

} // namespace

void host_push_key_code(uint8_t code) {
    if (keys.count == keys.codes.size()) return; // full: the key is lost, as on a PC
    keys.codes[(keys.head + keys.count) % keys.codes.size()] = code;
    keys.count++;
}

void host_clear_keys() {
    keys.head = keys.count = 0;
}

bool host_keys_waiting() {
    return keys.count > 0;
}

int host_pop_key_code() {
    uint8_t c = keys.codes[keys.head];
    keys.head = (keys.head + 1) % keys.codes.size();
    keys.count--;
    return c;
}

void host_note_key_flags(uint8_t scancode, bool extended, bool down) {
    const uint8_t bit = modifier_bit(scancode, extended);
    held_modifiers = down ? (held_modifiers | bit) : (held_modifiers & ~bit);
}

void host_clear_key_flags() {
    held_modifiers = 0;
}

uint8_t host_shift_flags() {
    uint8_t flags = held_modifiers & (HELD_RIGHT_SHIFT | HELD_LEFT_SHIFT);
    if (held_modifiers & (HELD_LEFT_CTRL | HELD_RIGHT_CTRL)) flags |= HOST_FLAG_CTRL;
    if (held_modifiers & (HELD_LEFT_ALT | HELD_RIGHT_ALT)) flags |= HOST_FLAG_ALT;
    return flags;
}
