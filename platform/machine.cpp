// machine.cpp -- the emulated PC's memory, I/O ports and video modes.
#include "platform/machine.h"
#include "platform/dac.h"
#include "platform/dma.h"
#include "platform/host.h"
#include "platform/kbc.h"
#include "platform/pic.h"
#include "platform/sb16.h"
#include "platform/text_screen.h"

#include <cstdio>
#include <cstring>

namespace {

std::array<uint8_t, HOST_LOW_MEMORY_SIZE> low_memory{};
int current_mode = HOST_MODE_TEXT;
std::string no_display; // set on a text-only run: why there is no window

// The devices behind the I/O ports, by port range. A port no device answers
// reads as FFh and ignores writes, as on an empty ISA bus.
struct PortDevice {
    uint16_t first, last;
    uint8_t (*in)(uint16_t port);
    void (*out)(uint16_t port, uint8_t value);
};

// The sound card answers only at its configured base (sb_port); the rest of
// its range reads as an empty bus.
constexpr PortDevice PORT_DEVICES[] = {
    {0x00, 0x0F, dma_in, dma_out}, {0x20, 0x21, pic_in, pic_out}, {0x60, 0x60, kbc_in, kbc_out},
    {0x64, 0x64, kbc_in, kbc_out}, {0x81, 0x8F, dma_in, dma_out}, {0xA0, 0xA1, pic_in, pic_out},
    {0xC0, 0xDF, dma_in, dma_out}, {0x210, 0x28F, sb_in, sb_out}, {0x3C7, 0x3C9, dac_in, dac_out},
};

const PortDevice* port_device(uint16_t port) {
    for (const auto& d : PORT_DEVICES)
        if (port >= d.first && port <= d.last) return &d;
    return nullptr;
}

} // namespace

uint8_t* host_linear(uint32_t address) {
    return address < HOST_LOW_MEMORY_SIZE ? low_memory.data() + address : nullptr;
}

void host_outp(uint16_t port, uint8_t value) {
    if (const PortDevice* d = port_device(port)) d->out(port, value);
}

uint8_t host_inp(uint16_t port) {
    const PortDevice* d = port_device(port);
    return d ? d->in(port) : 0xFF;
}

void host_set_video_mode(int mode) {
    if (mode != HOST_MODE_TEXT && mode != HOST_MODE_13H) return;
    if (mode != HOST_MODE_TEXT) host_require_display();
    current_mode = mode;
    dac_reset();
    if (mode == HOST_MODE_13H)
        std::memset(host_linear(HOST_VIDEO_ADDRESS), 0, 0x10000);
    else
        host_text_clear();
}

int host_video_mode() {
    return current_mode;
}

void host_set_no_display_message(const std::string& message) {
    no_display = message;
}

void host_require_display() {
    if (no_display.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "v3maped: %s\n", no_display.c_str());
    no_display.clear(); // the exit routines may set text mode; no second message
    host_exit(1);
}

void host_machine_reset() {
    low_memory.fill(0);
    dac_reset();
    current_mode = HOST_MODE_TEXT;
    no_display.clear();
    host_text_clear();
    pic_reset();
    dma_reset();
    sb_reset();
}
