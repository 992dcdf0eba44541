// pcx.cpp -- reading and writing 256-colour PCX pictures, run-length coded a
// row at a time, with the palette after the pixels.
#include "gfx/pcx.h"

#include "platform/bytes.h"
#include "platform/host.h"

#include <algorithm>
#include <array>
#include <cstring>

PcxHeader pcx_header = {
    .manufacturer = 10,
    .version = 5,
    .encoding = 1,
    .bits_per_pixel = 8,
    .xmin = 0,
    .ymin = 0,
    .xmax = 319,
    .ymax = 199,
    .h_resolution = 75,
    .v_resolution = 75,
    .palette16 = {},
    .reserved = 19,
    .colour_planes = 1,
    .bytes_per_line = 320,
    .palette_type = 0,
    .h_screen_size = 0,
    .v_screen_size = 0,
    .filler = {},
};

namespace {

constexpr int PALETTE_MARKER = 12;
constexpr int MAX_RUN = 63;

using HeaderBytes = std::array<uint8_t, PCX_HEADER_SIZE>;

// End of file reads as 255, a count byte of 63 whose value is 255 too.
uint8_t read_byte(FILE* file) {
    const int c = std::fgetc(file);
    return c == EOF ? 255 : static_cast<uint8_t>(c);
}

HeaderBytes header_to_bytes(const PcxHeader& h) {
    HeaderBytes b{};
    b[0] = h.manufacturer;
    b[1] = h.version;
    b[2] = h.encoding;
    b[3] = h.bits_per_pixel;
    le_put16(&b[4], h.xmin);
    le_put16(&b[6], h.ymin);
    le_put16(&b[8], h.xmax);
    le_put16(&b[10], h.ymax);
    le_put16(&b[12], h.h_resolution);
    le_put16(&b[14], h.v_resolution);
    std::memcpy(&b[16], h.palette16, sizeof h.palette16);
    b[64] = h.reserved;
    b[65] = h.colour_planes;
    le_put16(&b[66], h.bytes_per_line);
    le_put16(&b[68], h.palette_type);
    le_put16(&b[70], h.h_screen_size);
    le_put16(&b[72], h.v_screen_size);
    std::memcpy(&b[74], h.filler, sizeof h.filler);
    return b;
}

PcxHeader header_from_bytes(const HeaderBytes& b) {
    PcxHeader h{};
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bits_per_pixel = b[3];
    h.xmin = le_get16(&b[4]);
    h.ymin = le_get16(&b[6]);
    h.xmax = le_get16(&b[8]);
    h.ymax = le_get16(&b[10]);
    h.h_resolution = le_get16(&b[12]);
    h.v_resolution = le_get16(&b[14]);
    std::memcpy(h.palette16, &b[16], sizeof h.palette16);
    h.reserved = b[64];
    h.colour_planes = b[65];
    h.bytes_per_line = le_get16(&b[66]);
    h.palette_type = le_get16(&b[68]);
    h.h_screen_size = le_get16(&b[70]);
    h.v_screen_size = le_get16(&b[72]);
    std::memcpy(h.filler, &b[74], sizeof h.filler);
    return h;
}

} // namespace

void pcx_encode_row(const uint8_t* p, FILE* file, int n) {
    int i = 0;
    while (i < n) {
        // The last pixel of the row is compared with the byte after the row,
        // so a run may take it in; the run never covers pixels past the row.
        int r = 0;
        while (i + r < n && r < MAX_RUN && p[i + r] == p[i + r + 1]) ++r;
        if (r > 0) {
            std::fputc(0xC0 + r, file);
            std::fputc(p[i], file);
            i += r;
        } else {
            if (p[i] >= 0xC0) std::fputc(0xC1, file);
            std::fputc(p[i], file);
            ++i;
        }
    }
}

void pcx_decode_row(uint8_t* d, FILE* file, int n) {
    int j = 0;
    while (j < n) {
        const uint8_t b = read_byte(file);
        if ((b & 0xC0) == 0xC0) {
            const uint8_t v = read_byte(file);
            const int run = std::min(b & 0x3F, n - j);
            std::memset(d + j, v, static_cast<size_t>(run));
            j += run;
        } else {
            d[j++] = b;
        }
    }
}

Bitmap* pcx_load(const char* name, Palette& palette) {
    HostFile in(host_fopen(name, "rb"));
    if (!in.fp) return nullptr;
    HeaderBytes bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), in.fp) != bytes.size()) return nullptr;
    const PcxHeader header = header_from_bytes(bytes);
    if (header.bits_per_pixel != 8 || header.manufacturer != 10) return nullptr;
    // The sizes must fit a Bitmap's 16-bit signed fields.
    const long width = long{header.xmax} - header.xmin + 1;
    const long height = long{header.ymax} - header.ymin + 1;
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return nullptr;
    // Only a header that was accepted replaces the shared one, so a refused
    // file cannot leave its fields to the next save.
    pcx_header = header;

    Bitmap* bitmap = gfx_create_bitmap(static_cast<int16_t>(width), static_cast<int16_t>(height));
    if (!bitmap) return nullptr;
    uint8_t* row = bitmap->pixels();
    for (long y = 0; y < height; ++y, row += width)
        pcx_decode_row(row, in.fp, static_cast<int>(width));

    std::fgetc(in.fp); // the palette marker, not examined
    for (uint8_t& component : palette) {
        const int c = std::fgetc(in.fp);
        // A missing byte reads as EOF, which stays 255 after the shift.
        component = static_cast<uint8_t>(c == EOF ? 255 : c >> 2);
    }
    return bitmap;
}

int pcx_save(const char* name, const Bitmap* bitmap, const Palette& palette) {
    if (!bitmap || bitmap->width < 0 || bitmap->height < 0) return 1;
    HostSaveFile out;
    if (!host_save_begin(name, out)) return 1;
    FILE* fp = out.fp;

    const int width = bitmap->width, height = bitmap->height;
    pcx_header.xmin = 0;
    pcx_header.ymin = 0;
    pcx_header.xmax = static_cast<uint16_t>(width - 1);
    pcx_header.ymax = static_cast<uint16_t>(height - 1);
    pcx_header.bytes_per_line = static_cast<uint16_t>(width);
    const HeaderBytes header = header_to_bytes(pcx_header);
    std::fwrite(header.data(), 1, header.size(), fp);

    const uint8_t* row = bitmap->pixels();
    for (int y = 0; y < height; ++y, row += width) pcx_encode_row(row, fp, width);

    std::fputc(PALETTE_MARKER, fp);
    for (uint8_t component : palette) std::fputc(static_cast<uint8_t>(component << 2), fp);

    if (std::ferror(fp)) return 1; // the partial file is discarded
    return host_save_commit(out) ? 0 : 1;
}
