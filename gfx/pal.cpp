// pal.cpp -- moving palette entries between a Palette and the VGA DAC.
#include "gfx/pal.h"

#include "platform/host.h"

void pal_set_range(int first, int last, const Palette& palette) {
    // The DAC's index steps on by itself after each entry: it starts at the
    // first entry actually written.
    host_outp(DAC_WRITE_INDEX, static_cast<uint8_t>(first < 0 ? 0 : first));
    // The counter is an int, so last = 255 ends the loop.
    for (int i = first; i <= last; i++) {
        if (i < 0 || i > 255) continue;
        host_outp(DAC_DATA, palette[i * 3]);
        host_outp(DAC_DATA, palette[i * 3 + 1]);
        host_outp(DAC_DATA, palette[i * 3 + 2]);
    }
}

void pal_get_range(int first, int last, Palette& palette) {
    host_outp(DAC_READ_INDEX, static_cast<uint8_t>(first < 0 ? 0 : first));
    for (int i = first; i <= last; i++) {
        if (i < 0 || i > 255) continue;
        palette[i * 3] = host_inp(DAC_DATA);
        palette[i * 3 + 1] = host_inp(DAC_DATA);
        palette[i * 3 + 2] = host_inp(DAC_DATA);
    }
}
