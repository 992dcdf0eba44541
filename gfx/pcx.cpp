// pcx.cpp -- reading and writing 256-colour PCX pictures, run-length coded a
// row at a time, with the palette after the pixels.
#include "gfx/pcx.h"

#include "platform/bytes.h"
#include "platform/host.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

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

namespace {

// Encodes one row of n pixels into `out` (room for 2 * n bytes) and returns
// the bytes written. The last pixel of the row is compared with the byte
// after the row, so a run may take it in; the run never covers pixels past
// the row. A run's count is the number of bytes after its first that repeat
// it, so the last of a stretch of equal pixels starts the next code. Bytes
// up to `readable` (at least the byte after the row) may be read, which lets
// the repeats be counted eight at a time.
size_t encode_row(const uint8_t* p, int n, uint8_t* out, const uint8_t* readable) {
    uint8_t* o = out;
    const uint8_t* const end = p + n;
    // Far from the row's end (and from the end of what may be read), a run
    // whose repeats stop before the longest run is followed by the last of
    // its equal pixels as a single pixel: both codes are written at once.
    while (end - p > MAX_RUN + 1 && readable - p >= MAX_RUN + 17) {
        const uint8_t v = *p;
        if (p[1] != v) {
            if (v >= 0xC0) *o++ = 0xC1;
            *o++ = v;
            ++p;
            continue;
        }
        const uint64_t pattern = 0x0101010101010101ull * v;
        ptrdiff_t r = 1;
        for (;;) {
            uint64_t word;
            std::memcpy(&word, p + r + 1, 8);
            const uint64_t differ = word ^ pattern;
            if (differ == 0) {
                r += 8;
                if (r >= MAX_RUN) break;
                continue;
            }
            r += (std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                             : std::countl_zero(differ)) /
                 8;
            break;
        }
        if (r >= MAX_RUN) {
            o[0] = 0xC0 + MAX_RUN;
            o[1] = v;
            o += 2;
            p += MAX_RUN;
            continue;
        }
        o[0] = static_cast<uint8_t>(0xC0 + r);
        o[1] = v;
        o += 2;
        if (v >= 0xC0) *o++ = 0xC1;
        *o++ = v;
        p += r + 1;
    }
    while (p < end) {
        const uint8_t v = *p;
        if (p[1] != v) {
            if (v >= 0xC0) *o++ = 0xC1;
            *o++ = v;
            ++p;
            continue;
        }
        // r: how many of the following bytes repeat v (at least the first),
        // up to the row's end and the longest run.
        const ptrdiff_t left = end - p;
        const ptrdiff_t limit = left < MAX_RUN ? left : MAX_RUN;
        const uint64_t pattern = 0x0101010101010101ull * v;
        ptrdiff_t r = 1;
        while (r < limit && readable - (p + r + 1) >= 8) {
            uint64_t word;
            std::memcpy(&word, p + r + 1, 8);
            const uint64_t differ = word ^ pattern;
            if (differ == 0) {
                r += 8;
                continue;
            }
            // The first differing byte is the one at the lowest address.
            r += (std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                             : std::countl_zero(differ)) /
                 8;
            break;
        }
        // Near the end of what may be read, one byte at a time.
        while (r < limit && p[r + 1] == v) ++r;
        if (r > limit) r = limit;
        o[0] = static_cast<uint8_t>(0xC0 + r);
        o[1] = v;
        o += 2;
        p += r;
    }
    return static_cast<size_t>(o - out);
}

// Decodes one row of n pixels, taking bytes from `next` (which gives 255 at
// the end of the data); a run is cut at the row's end.
template <class Next> void decode_row(uint8_t* d, int n, Next&& next) {
    int j = 0;
    while (j < n) {
        const uint8_t b = next();
        if ((b & 0xC0) == 0xC0) {
            const uint8_t v = next();
            const int run = std::min(b & 0x3F, n - j);
            std::memset(d + j, v, static_cast<size_t>(run));
            j += run;
        } else {
            d[j++] = b;
        }
    }
}

// Decodes rows of n pixels from the bytes at `at` up to `end` (past the end
// every byte reads as 255); a run is cut at the row's end. `room` is how
// many bytes from d may be written: while 16 of them are left, a run of
// up to 16 is stored as two eight-byte words, its tail spilling over pixels
// that later codes (of this row or the next) write again.
struct Decoder {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t next() { return at < end ? *at++ : 255; }

    void row(uint8_t* d, int n, ptrdiff_t room) {
        // In locals: the pixel stores could otherwise alias the members and
        // have them read and written at every code.
        const uint8_t* at = this->at;
        const uint8_t* const end = this->end;
        // Far from the row's end no run is cut, so a code needs no more
        // than its own count: while 64 pixels of the row and of the room are
        // left and two bytes of data, no code can reach an end.
        uint8_t* p = d;
        const ptrdiff_t far = std::min<ptrdiff_t>(n, room) - 64;
        while (p - d < far && end - at >= 2) {
            const uint8_t b = *at;
            if (b < 0xC0) {
                *p++ = b;
                ++at;
                continue;
            }
            const uint8_t v = at[1];
            at += 2;
            const int count = b & 0x3F;
            if (count <= 16) {
                const uint64_t pattern = 0x0101010101010101ull * v;
                std::memcpy(p, &pattern, 8);
                std::memcpy(p + 8, &pattern, 8);
            } else {
                std::memset(p, v, static_cast<size_t>(count));
            }
            p += count;
        }
        // Near the end: runs cut at the row's end, sixteen-byte stores while
        // there is room for them.
        int j = static_cast<int>(p - d);
        while (j < n && end - at >= 2 && j + 16 <= room) {
            const uint8_t b = *at++;
            if (b < 0xC0) {
                d[j++] = b;
                continue;
            }
            const uint8_t v = *at++;
            const int run = std::min(b & 0x3F, n - j);
            if (run <= 16) {
                const uint64_t pattern = 0x0101010101010101ull * v;
                std::memcpy(d + j, &pattern, 8);
                std::memcpy(d + j + 8, &pattern, 8);
            } else {
                std::memset(d + j, v, static_cast<size_t>(run));
            }
            j += run;
        }
        this->at = at;
        decode_row(d + j, n - j, [this] { return next(); });
    }
};

// Buffers of the load and the save, kept from one call to the next.
std::vector<uint8_t> file_bytes;
std::vector<uint8_t> row_scratch;
std::vector<uint8_t> encoded;

// Reads the rest of the file into file_bytes; false on a read error.
bool read_rest(FILE* fp) {
    constexpr size_t CHUNK = 256 * 1024;
    size_t used = 0;
    for (;;) {
        if (file_bytes.size() < used + CHUNK) file_bytes.resize(used + CHUNK);
        const size_t got = std::fread(file_bytes.data() + used, 1, CHUNK, fp);
        used += got;
        if (got < CHUNK) break;
    }
    file_bytes.resize(used);
    return std::ferror(fp) == 0;
}

} // namespace

void pcx_encode_row(const uint8_t* p, FILE* file, int n) {
    if (n <= 0) return;
    std::vector<uint8_t> out(2 * static_cast<size_t>(n));
    std::fwrite(out.data(), 1, encode_row(p, n, out.data(), p + n + 1), file);
}

void pcx_decode_row(uint8_t* d, FILE* file, int n) {
    decode_row(d, n, [file] { return read_byte(file); });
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
    if (!read_rest(in.fp)) return nullptr;
    // Only a header that was accepted replaces the shared one, so a refused
    // file cannot leave its fields to the next save.
    pcx_header = header;

    Bitmap* bitmap = gfx_create_bitmap(static_cast<int16_t>(width), static_cast<int16_t>(height));
    if (!bitmap) return nullptr;
    Decoder source{file_bytes.data(), file_bytes.data() + file_bytes.size()};
    // Each coded line holds bytes-per-line bytes, which the format makes
    // even: other programs pad odd widths with one byte, dropped here. Our
    // own files have bytes-per-line equal to the width.
    const long stride = std::max<long>(width, header.bytes_per_line);
    uint8_t* row = bitmap->pixels();
    if (stride == width) {
        const ptrdiff_t size = static_cast<ptrdiff_t>(width * height);
        for (long y = 0; y < height; ++y, row += width)
            source.row(row, static_cast<int>(width), size - y * width);
    } else {
        row_scratch.resize(static_cast<size_t>(stride));
        for (long y = 0; y < height; ++y, row += width) {
            source.row(row_scratch.data(), static_cast<int>(stride), stride);
            std::memcpy(row, row_scratch.data(), static_cast<size_t>(width));
        }
    }

    source.next(); // the palette marker, not examined
    // A missing byte reads as 255, and stays 255 (no 6-bit value).
    for (uint8_t& component : palette) {
        const bool present = source.at < source.end;
        const uint8_t c = source.next();
        component = present ? static_cast<uint8_t>(c >> 2) : 255;
    }
    return bitmap;
}

std::span<const uint8_t> pcx_encode(const Bitmap* bitmap, const Palette& palette) {
    const int width = bitmap->width, height = bitmap->height;
    pcx_header.xmin = 0;
    pcx_header.ymin = 0;
    pcx_header.xmax = static_cast<uint16_t>(width - 1);
    pcx_header.ymax = static_cast<uint16_t>(height - 1);
    pcx_header.bytes_per_line = static_cast<uint16_t>(width);
    const HeaderBytes header = header_to_bytes(pcx_header);

    // The whole file is made in memory and written at once: a coded pixel
    // takes at most two bytes.
    const size_t most = header.size() + 2 * static_cast<size_t>(width) * height + 1 + 768;
    if (encoded.size() < most) encoded.resize(most);
    uint8_t* o = encoded.data();
    o = std::copy(header.begin(), header.end(), o);
    const uint8_t* row = bitmap->pixels();
    // The Bitmap's spare byte may be read after the last row.
    const uint8_t* const readable = row + static_cast<size_t>(width) * height + 1;
    for (int y = 0; y < height; ++y, row += width) o += encode_row(row, width, o, readable);
    *o++ = PALETTE_MARKER;
    for (uint8_t component : palette) *o++ = static_cast<uint8_t>(component << 2);
    return {encoded.data(), static_cast<size_t>(o - encoded.data())};
}

int pcx_save(const char* name, const Bitmap* bitmap, const Palette& palette) {
    if (!bitmap || bitmap->width < 0 || bitmap->height < 0) return 1;
    HostSaveFile out;
    if (!host_save_begin(name, out)) return 1;
    const std::span<const uint8_t> file = pcx_encode(bitmap, palette);
    if (std::fwrite(file.data(), 1, file.size(), out.fp) != file.size()) return 1; // discarded
    return host_save_commit(out) ? 0 : 1;
}
