// key_buffer.cpp -- the console's key buffer.
#include "platform/key_buffer.h"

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
