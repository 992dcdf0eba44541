// export.h -- the map as a 256-colour PCX picture of a typed size.
#pragma once

#include <string_view>

inline constexpr int EXPORT_MAP_PIXELS = 1024;    // the map picture, 16 pixels a cell
inline constexpr int EXPORT_MAX_SIZE = 1024;      // the largest size asked for
inline constexpr size_t EXPORT_NAME_CHARS = 41;   // of the file name answer
inline constexpr size_t EXPORT_NUMBER_CHARS = 17; // of each size answer

// Asks in text mode for a file name and two sizes, writes the picture and
// returns to graphics mode with the editor's colours. Sizes outside 1..1024
// (0 and answers without digits among them) cancel without a file.
void export_pcx_map();
// A size answer as a number: leading white space, a sign, the decimal digits
// up to the first other character; 0 without digits (beyond the int range
// the nearest int).
int export_parse_size(std::string_view answer);
