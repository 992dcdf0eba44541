// pcx_bytes.cpp -- the tests' own PCX files.
#include "tests/views/pcx_bytes.h"

namespace viewstest {

namespace {

// Stores v low byte first over two bytes that must already exist: 319 becomes 3F 01.
void put16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Read as signed, so FF FF is -1 rather than 65535.
int get16(const std::vector<uint8_t>& in, size_t at) {
    return static_cast<int16_t>(in[at] | in[at + 1] << 8);
}

} // namespace

// The data is not checked against w and h, and the marker is free, so a test can also build files
// that a reader must refuse.
std::vector<uint8_t> pcx_raw(int w, int h, const std::vector<uint8_t>& data, uint8_t marker) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size: 320 wide is stored as 319, with the
    // first column left at 0.
    put16(out, 8, w - 1);
    put16(out, 10, h - 1);
    out[65] = 1;
    put16(out, 66, w);
    // 769 is the marker byte plus 256 palette entries of three bytes.
    out.reserve(128 + data.size() + 769);
    for (uint8_t b : data) out.push_back(b);
    out.push_back(marker);
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(static_cast<uint8_t>(i / 2));
    }
    return out;
}

std::vector<uint8_t> pcx_encode(int w, int h, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w;) {
            int n = 1;
            while (x + n < w && n < 63 && row[x + n] == row[x]) ++n;
            // A byte with both top bits set is a count, so even a single pixel of 0xC0 or more
            // needs one: 200 is written C1 C8. A run of 100 splits into 63 and 37, counts FF and
            // E5.
            if (n > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(row[x]);
            x += n;
        }
    }
    return out;
}

std::vector<uint8_t> pcx_file(int w, int h, const std::vector<uint8_t>& pixels) {
    return pcx_raw(w, h, pcx_encode(w, h, pixels));
}

DecodedPcx pcx_decode(const std::vector<uint8_t>& file) {
    DecodedPcx d;
    // The size check comes first: it covers the header reads and keeps the subtraction of 769
    // below from wrapping. Every early return leaves ok false.
    if (file.size() < 128 + 769 || file[0] != 10 || file[3] != 8 || file[65] != 1) return d;
    d.width = get16(file, 8) - get16(file, 4) + 1;
    d.height = get16(file, 10) - get16(file, 6) + 1;
    const int line = file[66] | file[67] << 8;
    // A line shorter than the width would make the row copy below run past the row.
    if (d.width < 1 || d.height < 1 || line < d.width) return d;
    const size_t end = file.size() - 769;
    if (file[end] != 12) return d;
    d.palette.assign(file.begin() + static_cast<long>(end) + 1, file.end());
    size_t at = 128;
    std::vector<uint8_t> row(static_cast<size_t>(line));
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < line;) {
            // Data that reaches the marker too early ends the decoding, with the rows finished so
            // far left in pixels.
            if (at >= end) return d;
            uint8_t b = file[at++];
            int n = 1;
            if (b >= 0xC0) {
                n = b & 0x3F;
                if (at >= end) return d;
                b = file[at++];
            }
            // A run is cut at the end of the line and its rest dropped, not carried into the next
            // row.
            for (int i = 0; i < n && x < line; ++i) row[static_cast<size_t>(x++)] = b;
        }
        // Bytes of the line beyond the width are padding and are left out.
        d.pixels.insert(d.pixels.end(), row.begin(), row.begin() + d.width);
    }
    d.ok = true;
    return d;
}

} // namespace viewstest
