// dac.cpp -- the VGA's DAC and its power-on palette.
#include "platform/dac.h"

namespace {

// Builds the VGA's default 256 colours.
constexpr std::array<uint8_t, 768> make_default_palette() {
    std::array<uint8_t, 768> p{};
    // The 16 CGA colours: blue, green, red bits at 42, intensity adds 21;
    // colour 6 is brown (its green halved).
    for (int i = 0; i < 16; i++) {
        int hi = (i & 8) ? 21 : 0;
        int r = ((i & 4) ? 42 : 0) + hi;
        int g = ((i & 2) ? 42 : 0) + hi;
        int b = ((i & 1) ? 42 : 0) + hi;
        if (i == 6) g = 21;
        p[i * 3] = static_cast<uint8_t>(r);
        p[i * 3 + 1] = static_cast<uint8_t>(g);
        p[i * 3 + 2] = static_cast<uint8_t>(b);
    }
    constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; i++)
        p[(16 + i) * 3] = p[(16 + i) * 3 + 1] = p[(16 + i) * 3 + 2] = greys[i];
    // Nine hue wheels of 24 colours: three brightnesses, each at three
    // saturations. Each wheel runs blue, magenta, red, yellow, green, cyan
    // in four steps between neighbours, over five component levels.
    constexpr uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (int w = 0; w < 9; w++) {
        const uint8_t* L = levels[w];
        uint8_t lo = L[0], hi = L[4];
        for (int i = 0; i < 24; i++) {
            uint8_t r = 0, g = 0, b = 0;
            if (i < 4)
                r = L[i], g = lo, b = hi;
            else if (i < 8)
                r = hi, g = lo, b = L[8 - i];
            else if (i < 12)
                r = hi, g = L[i - 8], b = lo;
            else if (i < 16)
                r = L[16 - i], g = hi, b = lo;
            else if (i < 20)
                r = lo, g = hi, b = L[i - 16];
            else
                r = lo, g = L[24 - i], b = hi;
            int e = 32 + w * 24 + i;
            p[e * 3] = r;
            p[e * 3 + 1] = g;
            p[e * 3 + 2] = b;
        }
    }
    return p; // 248..255 stay black
}

} // namespace

const std::array<uint8_t, 768> HOST_DEFAULT_PALETTE = make_default_palette();

namespace {

// The VGA DAC: one address register for writing (3C8h) and one for reading
// (3C7h), each stepping through red, green, blue and then the next entry.
struct VgaDac {
    std::array<uint8_t, 768> rgb = HOST_DEFAULT_PALETTE;
    uint8_t write_index = 0;
    uint8_t read_index = 0;
    int write_component = 0;
    int read_component = 0;
    uint8_t state = 0; // 3C7h read: 0 after a write address, 3 after a read address
};

VgaDac dac;

} // namespace

void dac_out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C7:
        dac.read_index = value;
        dac.read_component = 0;
        dac.state = 3;
        break;
    case 0x3C8:
        dac.write_index = value;
        dac.write_component = 0;
        dac.state = 0;
        break;
    case 0x3C9:
        dac.rgb[dac.write_index * 3 + dac.write_component] = value & 0x3F;
        if (++dac.write_component == 3) {
            dac.write_component = 0;
            dac.write_index++; // wraps after entry 255
        }
        break;
    }
}

uint8_t dac_in(uint16_t port) {
    switch (port) {
    case 0x3C7:
        return dac.state;
    case 0x3C8:
        return dac.write_index;
    case 0x3C9: {
        uint8_t v = dac.rgb[dac.read_index * 3 + dac.read_component];
        if (++dac.read_component == 3) {
            dac.read_component = 0;
            dac.read_index++;
        }
        return v;
    }
    }
    return 0xFF;
}

const uint8_t* host_dac() {
    return dac.rgb.data();
}

void dac_reset() {
    dac = VgaDac{};
}
