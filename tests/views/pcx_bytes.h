// pcx_bytes.h -- 256-colour PCX files made and read by the tests themselves,
// independently of the program's readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace viewstest {

// A header for a w x h 8-bit picture (bytes per line w), the data as given,
// then `marker` and a palette of entry i = (i, 255 - i, i / 2).
std::vector<uint8_t> pcx_raw(int w, int h, const std::vector<uint8_t>& data, uint8_t marker = 12);
// The run-length data of the pixels, runs of up to 63 within a row.
std::vector<uint8_t> pcx_encode(int w, int h, const std::vector<uint8_t>& pixels);
// A whole file: pcx_raw of pcx_encode.
std::vector<uint8_t> pcx_file(int w, int h, const std::vector<uint8_t>& pixels);

struct DecodedPcx {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height
    std::vector<uint8_t> palette; // 768 bytes as stored
};
// Reads a file row by row through its bytes per line.
DecodedPcx pcx_decode(const std::vector<uint8_t>& file);

} // namespace viewstest
