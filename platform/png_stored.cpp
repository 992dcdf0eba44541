// png_stored.cpp -- an indexed 8-bit PNG written without a compression
// library: the image data is a zlib stream of stored deflate blocks, so the
// file is larger than libpng's but holds the same pixels and palette.
#include "platform/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

// A running CRC-32 (as PNG chunks carry it: the bits inverted before and after).
uint32_t crc_update(uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; i++) crc = CRC_TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// A running Adler-32 sum (low half a, high half b).
struct Adler32 {
    uint32_t a = 1, b = 0;
    void update(const uint8_t* data, size_t length) {
        for (size_t i = 0; i < length; i++) {
            a = (a + data[i]) % 65521;
            b = (b + a) % 65521;
        }
    }
    uint32_t value() const { return b << 16 | a; }
};

void put_be32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

// Writes one chunk's bytes to the stream, keeping its CRC.
class ChunkWriter {
  public:
    ChunkWriter(FILE* fp, const char* type, uint32_t length) : fp_(fp) {
        uint8_t head[8];
        put_be32(head, length);
        std::memcpy(head + 4, type, 4);
        ok_ = std::fwrite(head, 1, 8, fp_) == 8;
        crc_ = crc_update(0xFFFFFFFFu, head + 4, 4);
    }
    void write(const uint8_t* data, size_t length) {
        crc_ = crc_update(crc_, data, length);
        if (ok_ && length > 0) ok_ = std::fwrite(data, 1, length, fp_) == length;
    }
    bool finish() {
        uint8_t tail[4];
        put_be32(tail, crc_ ^ 0xFFFFFFFFu);
        return ok_ && std::fwrite(tail, 1, 4, fp_) == 4;
    }

  private:
    FILE* fp_;
    uint32_t crc_ = 0;
    bool ok_ = true;
};

// A stored deflate block holds at most this many bytes.
constexpr size_t STORED_BLOCK_MAX = 65535;

} // namespace

bool host_png_encode_stored(FILE* fp, const HostPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels || !picture.palette_rgb)
        return false;
    const size_t width = static_cast<size_t>(picture.width);
    const size_t height = static_cast<size_t>(picture.height);
    static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool ok = std::fwrite(SIGNATURE, 1, 8, fp) == 8;

    // Width, height, 8 bits per pixel, colour type 3 (palette), deflate,
    // filter method 0, not interlaced.
    uint8_t ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0};
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ChunkWriter header(fp, "IHDR", sizeof ihdr);
    header.write(ihdr, sizeof ihdr);
    ok = header.finish() && ok;

    ChunkWriter palette(fp, "PLTE", 768);
    palette.write(picture.palette_rgb, 768);
    ok = palette.finish() && ok;

    // The filtered image: each row a filter byte 0 (none) and its pixels.
    const size_t raw_size = height * (width + 1);
    const size_t blocks = (raw_size + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
    const size_t stream_size = 2 + blocks * 5 + raw_size + 4;
    if (stream_size > 0x7FFFFFFFu) return false;
    ChunkWriter data(fp, "IDAT", static_cast<uint32_t>(stream_size));
    static constexpr uint8_t ZLIB_HEADER[2] = {0x78, 0x01}; // deflate, 32K window, no dictionary
    data.write(ZLIB_HEADER, 2);
    Adler32 adler;
    std::vector<uint8_t> row(width + 1);
    size_t y = 0, x = 0; // the next raw byte: row y, x 0 for its filter byte
    for (size_t left = raw_size; left > 0;) {
        const size_t size = std::min(left, STORED_BLOCK_MAX);
        left -= size;
        const uint8_t block_head[5] = {static_cast<uint8_t>(left == 0 ? 1 : 0),
                                       static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                       static_cast<uint8_t>(~size),
                                       static_cast<uint8_t>(~size >> 8)};
        data.write(block_head, 5);
        for (size_t done = 0; done < size;) {
            if (x == 0) {
                row[0] = 0;
                std::memcpy(row.data() + 1, picture.pixels + y * width, width);
            }
            const size_t n = std::min(size - done, width + 1 - x);
            data.write(row.data() + x, n);
            adler.update(row.data() + x, n);
            done += n;
            x += n;
            if (x == width + 1) x = 0, y++;
        }
    }
    uint8_t sum[4];
    put_be32(sum, adler.value());
    data.write(sum, 4);
    ok = data.finish() && ok;

    ChunkWriter end(fp, "IEND", 0);
    ok = end.finish() && ok;
    return ok;
}
