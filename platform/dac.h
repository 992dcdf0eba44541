// dac.h -- the VGA's DAC: 256 colours of three 6-bit components behind the
// ports 3C7h (read address; read: state), 3C8h (write address) and 3C9h (data).
#pragma once

#include <array>
#include <cstdint>

// The VGA's power-on palette: 16 CGA colours, 16 greys, 9 hue wheels, black.
// 768 components of 0..63.
extern const std::array<uint8_t, 768> HOST_DEFAULT_PALETTE;

// The DAC's 768 6-bit components as they are now.
const uint8_t* host_dac();
// Ports 3C7h..3C9h.
uint8_t dac_in(uint16_t port);
void dac_out(uint16_t port, uint8_t value);
// The power-on palette, both addresses at entry 0 (a mode set does this too).
void dac_reset();
