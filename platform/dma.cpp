// dma.cpp -- the DMA controllers, as far as a sound card's transfers use them.
#include "platform/dma.h"
#include "platform/host.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

struct Channel {
    uint16_t base_address = 0, base_count = 0;
    uint16_t address = 0, count = 0;
    uint8_t mode = 0;
    uint8_t page = 0;
    bool masked = true;
    bool terminal = false; // reached its terminal count (status bit)
};

struct Controller {
    bool flip_flop = false; // false: the next byte is the low one
};

struct Dma {
    std::array<Channel, 8> channels;
    std::array<Controller, 2> controllers;
};
Dma dma;
std::mutex dma_lock;

// Page registers by channel (4 is the cascade and has none of use).
constexpr uint16_t PAGE_PORTS[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

constexpr uint8_t MODE_AUTO_INIT = 0x10;
constexpr uint8_t MODE_DECREMENT = 0x20;
constexpr uint8_t MODE_TYPE_MASK = 0x0C;
constexpr uint8_t MODE_TYPE_READ = 0x08; // memory to device

// The controller (0 for channels 0..3) and register number (0..15) of a port.
bool decode(uint16_t port, int& ctrl, int& reg) {
    if (port <= 0x0F) {
        ctrl = 0;
        reg = port;
        return true;
    }
    if (port >= 0xC0 && port <= 0xDF && (port & 1) == 0) {
        ctrl = 1;
        reg = (port - 0xC0) / 2;
        return true;
    }
    return false;
}

int page_channel(uint16_t port) {
    for (int c = 0; c < 8; c++)
        if (PAGE_PORTS[c] == port) return c;
    return -1;
}

void write_word_byte(uint16_t& word, bool high, uint8_t value) {
    word = high ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
                : static_cast<uint16_t>((word & 0xFF00) | value);
}

} // namespace

uint8_t dma_in(uint16_t port) {
    std::lock_guard<std::mutex> hold(dma_lock);
    int ctrl = 0, reg = 0;
    if (!decode(port, ctrl, reg)) {
        int c = page_channel(port);
        return c >= 0 ? dma.channels[static_cast<size_t>(c)].page : 0xFF;
    }
    Controller& k = dma.controllers[static_cast<size_t>(ctrl)];
    if (reg < 8) {
        Channel& ch = dma.channels[static_cast<size_t>(ctrl * 4 + reg / 2)];
        uint16_t word = (reg & 1) ? ch.count : ch.address;
        uint8_t v = static_cast<uint8_t>(k.flip_flop ? word >> 8 : word);
        k.flip_flop = !k.flip_flop;
        return v;
    }
    if (reg == 8) { // status: terminal counts, cleared by the read
        uint8_t v = 0;
        for (int i = 0; i < 4; i++) {
            Channel& ch = dma.channels[static_cast<size_t>(ctrl * 4 + i)];
            if (ch.terminal) v = static_cast<uint8_t>(v | 1 << i);
            ch.terminal = false;
        }
        return v;
    }
    return 0xFF;
}

void dma_out(uint16_t port, uint8_t value) {
    std::lock_guard<std::mutex> hold(dma_lock);
    int ctrl = 0, reg = 0;
    if (!decode(port, ctrl, reg)) {
        if (int c = page_channel(port); c >= 0) dma.channels[static_cast<size_t>(c)].page = value;
        return;
    }
    Controller& k = dma.controllers[static_cast<size_t>(ctrl)];
    auto channel = [&](int i) -> Channel& {
        return dma.channels[static_cast<size_t>(ctrl * 4 + i)];
    };
    if (reg < 8) {
        Channel& ch = channel(reg / 2);
        if (reg & 1) {
            write_word_byte(ch.base_count, k.flip_flop, value);
            ch.count = ch.base_count;
        } else {
            write_word_byte(ch.base_address, k.flip_flop, value);
            ch.address = ch.base_address;
        }
        k.flip_flop = !k.flip_flop;
        return;
    }
    switch (reg) {
    case 10: // single mask
        channel(value & 3).masked = (value & 4) != 0;
        break;
    case 11: { // mode
        Channel& ch = channel(value & 3);
        ch.mode = value;
        break;
    }
    case 12: // flip-flop clear
        k.flip_flop = false;
        break;
    case 13: // master clear
        k.flip_flop = false;
        for (int i = 0; i < 4; i++) channel(i).masked = true;
        break;
    case 14: // clear all masks
        for (int i = 0; i < 4; i++) channel(i).masked = false;
        break;
    case 15: // write all masks
        for (int i = 0; i < 4; i++) channel(i).masked = (value >> i & 1) != 0;
        break;
    }
}

namespace {

// The linear address of a channel's current unit.
uint32_t linear_of(const Channel& ch, bool words) {
    // A 16-bit channel addresses words within a 128 KB page (the page
    // register's lowest bit is not used); an 8-bit one bytes within 64 KB.
    return words ? (static_cast<uint32_t>(ch.page & 0xFE) << 16) +
                       (static_cast<uint32_t>(ch.address) << 1)
                 : (static_cast<uint32_t>(ch.page) << 16) + ch.address;
}

// One unit read where memory may end (open bus reads FFh).
uint16_t unit_at(uint32_t linear, bool words) {
    const uint8_t* p = host_linear(linear);
    uint16_t v = p ? p[0] : 0xFF;
    if (words) {
        const uint8_t* q = host_linear(linear + 1);
        v = static_cast<uint16_t>(v | (q ? q[0] : 0xFF) << 8);
    }
    return v;
}

} // namespace

int dma_read(int channel, uint16_t* out, int units) {
    if (channel < 0 || channel > 7 || channel == 4) return 0;
    std::lock_guard<std::mutex> hold(dma_lock);
    Channel& ch = dma.channels[static_cast<size_t>(channel)];
    if (ch.masked || (ch.mode & MODE_TYPE_MASK) != MODE_TYPE_READ) return 0;
    const bool words = channel >= 4;
    const bool down = (ch.mode & MODE_DECREMENT) != 0;
    int moved = 0;
    while (moved < units) {
        // A run of units up to the terminal count, the end of the address
        // register's range or the end of the request (one unit when the
        // address counts down).
        const uint32_t to_terminal = static_cast<uint32_t>(ch.count) + 1;
        const uint32_t to_wrap = down ? 1 : 0x10000u - ch.address;
        const int run = static_cast<int>(
            std::min<uint32_t>({static_cast<uint32_t>(units - moved), to_terminal, to_wrap}));
        const uint32_t linear = linear_of(ch, words);
        const uint32_t bytes = static_cast<uint32_t>(run) * (words ? 2 : 1);
        uint16_t* dest = out ? out + moved : nullptr;
        if (!dest) {
            // The device only lets the transfer go on.
        } else if (linear + bytes <= HOST_LOW_MEMORY_SIZE) {
            const uint8_t* p = host_linear(linear);
            if (words)
                for (int i = 0; i < run; i++)
                    dest[i] = static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
            else
                for (int i = 0; i < run; i++) dest[i] = p[i];
        } else {
            for (int i = 0; i < run; i++)
                dest[i] = unit_at(linear + static_cast<uint32_t>(i) * (words ? 2 : 1), words);
        }
        moved += run;
        ch.address = static_cast<uint16_t>(ch.address + (down ? -run : run));
        ch.count = static_cast<uint16_t>(ch.count - run);
        if (static_cast<uint32_t>(run) == to_terminal) { // 0 went past to FFFFh
            ch.terminal = true;
            if (ch.mode & MODE_AUTO_INIT) {
                ch.address = ch.base_address;
                ch.count = ch.base_count;
            } else {
                ch.masked = true;
                break;
            }
        }
    }
    return moved;
}

void dma_reset() {
    std::lock_guard<std::mutex> hold(dma_lock);
    dma = Dma{};
}
