// kbc.cpp -- the keyboard controller at ports 60h and 64h, for a program that
// installs its own handler on interrupt 9 (IRQ 1).
//
// While such a handler is installed, key events from the backend and the
// script come here instead of into the console's buffer. They are handed on
// one key event per input poll, each as its set-1 bytes (E0h first for the
// cursor block, then the make code or the break code, make + 80h), one
// interrupt per byte. Spacing the events out this way lets a loop that polls
// once a frame see a key that a script presses and releases at one moment.
#include "platform/kbc.h"
#include "platform/dpmi.h"
#include "platform/irq.h"
#include "platform/keys.h"

#include <deque>

namespace {

constexpr int KEYBOARD_VECTOR = 9;
constexpr uint16_t KBC_DATA = 0x60;
constexpr uint16_t KBC_STATUS = 0x64;
constexpr uint8_t STATUS_OUTPUT_FULL = 0x01; // a byte waits at port 60h
constexpr uint8_t STATUS_SYSTEM = 0x04;      // the self-test has passed
// Bit 1 (input buffer full) is never set: commands are taken at once.
constexpr uint8_t COMMAND_DISABLE = 0xAD;
constexpr uint8_t COMMAND_ENABLE = 0xAE;
constexpr uint8_t PREFIX_EXTENDED = 0xE0;
constexpr uint8_t BREAK_BIT = 0x80;
// Events waiting beyond this are dropped, as a keyboard whose buffer is full
// drops them.
constexpr size_t QUEUE_LIMIT = 64;

struct KeyboardController {
    uint8_t output = 0;
    bool output_full = false;
    bool enabled = true;         // the keyboard interface (ADh disables, AEh enables)
    std::deque<uint8_t> sending; // the rest of the event being sent
    std::deque<HostKeyEvent> pending;
};
KeyboardController kbc;

bool handler_installed() {
    return host_get_pm_vector(KEYBOARD_VECTOR) != nullptr;
}

// The set-1 bytes of a key event: E0h for an extended key, then the make code
// (a press) or the break code (make + 80h). Returns how many, 1 or 2.
int scan_bytes(const HostKeyEvent& event, uint8_t bytes[2]) {
    int n = 0;
    if (event.extended) bytes[n++] = PREFIX_EXTENDED;
    bytes[n++] = static_cast<uint8_t>((event.scancode & 0x7F) | (event.down ? 0 : BREAK_BIT));
    return n;
}

} // namespace

// Keys still waiting when the handler goes were pressed for it: they are
// dropped, and the console gets only what comes after.
void drop_if_handler_gone() {
    if (handler_installed() || (kbc.pending.empty() && kbc.sending.empty())) return;
    kbc.pending.clear();
    kbc.sending.clear();
    kbc.output_full = false;
}

bool kbc_takes_keys() {
    drop_if_handler_gone();
    return handler_installed();
}

bool kbc_wants_key() {
    return handler_installed() && kbc.pending.empty() && kbc.sending.empty();
}

void kbc_key(const HostKeyEvent& event) {
    // Characters without a key (an input method's text) have no scan code.
    if (event.scancode == 0 || kbc.pending.size() >= QUEUE_LIMIT) return;
    kbc.pending.push_back(event);
}

void kbc_poll() {
    drop_if_handler_gone();
    if (kbc.pending.empty() && kbc.sending.empty()) return;
    if (!kbc.enabled) return;
    if (kbc.sending.empty()) {
        uint8_t bytes[2];
        const int n = scan_bytes(kbc.pending.front(), bytes);
        kbc.pending.pop_front();
        kbc.sending.assign(bytes, bytes + n);
    }
    // The next byte goes once the handler has read the one before; one that
    // the interrupt controllers hold back is read later, and the rest of its
    // event follows at a later poll.
    while (!kbc.sending.empty() && !kbc.output_full && kbc.enabled) {
        kbc.output = kbc.sending.front();
        kbc.sending.pop_front();
        kbc.output_full = true;
        host_raise_interrupt(KEYBOARD_VECTOR);
    }
}

uint8_t kbc_in(uint16_t port) {
    if (port == KBC_DATA) {
        kbc.output_full = false;
        return kbc.output;
    }
    return static_cast<uint8_t>(STATUS_SYSTEM | (kbc.output_full ? STATUS_OUTPUT_FULL : 0));
}

void kbc_out(uint16_t port, uint8_t value) {
    if (port != KBC_STATUS) return; // commands to the keyboard itself are not needed
    if (value == COMMAND_DISABLE) kbc.enabled = false;
    if (value == COMMAND_ENABLE) kbc.enabled = true;
}

void kbc_reset() {
    kbc = KeyboardController{};
}
