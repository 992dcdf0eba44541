// dma.h -- the two 8237 DMA controllers: channels 0..3 move bytes (ports
// 00h..0Fh), channels 4..7 move 16-bit words (ports C0h..DEh); the page
// registers at 81h..8Fh give the upper address bits.
#pragma once

#include <cstdint>

// Port reads (current address and count, status) and writes (address, count,
// page, single mask, mode, flip-flop clear, master clear, mask registers).
uint8_t dma_in(uint16_t port);
void dma_out(uint16_t port, uint8_t value);
// A device's side of a memory-to-device transfer on `channel`: reads up to
// `units` bytes (channels 0..3) or little-endian words (5..7) into `out`, and
// returns how many it moved: fewer when the channel is masked, programmed
// for another direction, or reached its terminal count in single-cycle mode.
// An auto-initialised channel starts over at its terminal count. With a null
// `out` the transfer advances without the data being read.
int dma_read(int channel, uint16_t* out, int units);
// Power-on state: every channel masked.
void dma_reset();
