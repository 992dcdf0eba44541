// music_calls.h -- the program's side of the resident music driver, for the
// music tests, the music driver's fuzz target and its benchmark: files put
// into DOS blocks, INT 66h calls with their registers, and the start-up
// sequence the program runs. Free of GoogleTest (the fuzz target has none):
// the caller checks what comes back.
#pragma once

#include "platform/dpmi.h"
#include "platform/host.h"
#include "platform/music_driver.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace musiccall {

// Copies bytes into a new DOS block: its linear address; 0 when there are no
// bytes or no block that large is free.
inline uint32_t place(std::span<const uint8_t> bytes) {
    const size_t paragraphs = (bytes.size() + 15) / 16;
    uint16_t segment = 0, selector = 0, largest = 0;
    if (paragraphs == 0 || paragraphs > 0xFFFF ||
        !host_dos_alloc(static_cast<uint16_t>(paragraphs), segment, selector, largest))
        return 0;
    const uint32_t at = segment * 16u;
    std::memcpy(host_linear(at), bytes.data(), bytes.size());
    return at;
}

struct Answer {
    bool answered = false; // something ran at INT 66h's vector
    uint16_t ax = 0;
};

// INT 66h with the registers as the program sets them.
inline Answer call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0,
                   uint16_t di = 0) {
    RealModeRegs r;
    r.eax = ax, r.ebx = bx, r.ecx = cx, r.edx = dx, r.esi = si, r.edi = di;
    Answer answer;
    answer.answered = host_rm_interrupt(MUSIC_INTERRUPT, r);
    answer.ax = static_cast<uint16_t>(r.eax);
    return answer;
}

// Points INT 66h at a loader placed at `loader_at`, as the program does once
// it has loaded "vector.com" (the image begins 100h before its entry point),
// and makes the loader's installation call (AX = 0).
inline Answer install_loader(uint32_t loader_at) {
    host_set_rm_vector(MUSIC_INTERRUPT, static_cast<uint16_t>(loader_at / 16 - 0x10), 0x0200);
    return call(0);
}

// The files of a start-up, placed (0: not placed).
struct Placed {
    uint32_t driver = 0, device = 0, extra = 0, music = 0;
    uint32_t music_bytes = 0;
};

// The program's start-up of the driver: register the driver image (0301h),
// activate the device with its extra data (0710h), hand over the music data
// (0704h; not when none is placed). 0, or the first error's number (that of
// a bad function when nothing answers), after which nothing more is called.
inline uint16_t start(const Placed& p) {
    auto error = [](Answer a) { return a.answered ? a.ax : uint16_t{MUSIC_ERR_FUNCTION}; };
    if (uint16_t e = error(call(0x0301, static_cast<uint16_t>(p.driver / 16 - 0x10), 0x0200)))
        return e;
    if (uint16_t e = error(call(0x0710, static_cast<uint16_t>(p.device / 16), 0,
                                static_cast<uint16_t>(p.extra / 16))))
        return e;
    if (p.music == 0) return 0;
    return error(call(0x0704, 0, static_cast<uint16_t>(p.music / 16), 0,
                      static_cast<uint16_t>(p.music_bytes),
                      static_cast<uint16_t>(p.music_bytes >> 16)));
}

} // namespace musiccall
