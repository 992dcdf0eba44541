// pal.h -- the Palette and its transfer to and from the VGA DAC.
#pragma once

#include <array>
#include <cstdint>

// 256 entries of red, green, blue, each 0..63; entry i at byte 3 * i.
using Palette = std::array<uint8_t, 768>;

// Sets DAC entries first..last from the same entries of the palette.
void pal_set_range(int first, int last, const Palette& palette);
// Reads DAC entries first..last into the same entries of the palette.
void pal_get_range(int first, int last, Palette& palette);
