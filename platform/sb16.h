// sb16.h -- the Sound Blaster 16's DSP at the --sb settings with the --dsp
// version: reset, read and write ports, the output commands, and playback of
// the DMA buffer at the programmed rate and format, one interrupt a block.
#pragma once

#include <cstdint>
#include <string_view>

// The card's jumpers (an --sb value) and DSP version.
struct SbSettings {
    bool present = false;
    uint16_t port = 0x220;
    int irq = 7;
    int dma8 = 1;
    int dma16 = 5; // 0: none
    int major = 4, minor = 5;
};

// Reads an --sb value ("A220 I7 D1 H5", letters A, I, D required; H, T, P, M
// optional; "none" for no card): false when it names no card an SB16 could
// be (port 210h..280h, IRQ 2..15, 8-bit DMA 0, 1 or 3, 16-bit DMA 5..7).
bool sb_parse_settings(std::string_view text, SbSettings& settings);
// Reads a --dsp value "X.YY" with X 1..4.
bool sb_parse_version(std::string_view text, SbSettings& settings);

// Puts the card in (or takes it out) and resets it.
void sb_configure(const SbSettings& settings);
// True for the 16 ports of the configured card.
bool sb_port(uint16_t port);
uint8_t sb_in(uint16_t port);
void sb_out(uint16_t port, uint8_t value);

// The card's output rate in Hz (22050 while it plays nothing).
int sb_rate_hz();
// Plays up to `samples` mono samples (16-bit signed) into `out`, stopping
// after the sample that ends a block; silence while nothing plays. Returns the
// count; `irq_vector` is the vector to raise when a block ended (else -1).
// With a null `out` the card plays on unheard (nothing is converted).
int sb_play(int16_t* out, int samples, int& irq_vector);
// Power-on state of the configured card.
void sb_reset();
