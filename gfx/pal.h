// pal.h -- the Palette and its transfer to and from the VGA DAC.
#pragma once

#include <array>
#include <cstdint>

#include "app/state.h" // Palette

// The VGA DAC's ports: read index, write index, data (red, green, blue).
inline constexpr uint16_t DAC_READ_INDEX = 0x3C7;
inline constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t DAC_DATA = 0x3C9;

// Sets DAC entries first..last from the same entries of the palette; entries
// outside 0..255 are left out.
void pal_set_range(int first, int last, const Palette& palette);
// Reads DAC entries first..last into the same entries of the palette; entries
// outside 0..255 are left out.
void pal_get_range(int first, int last, Palette& palette);
