// pcx_test.cpp -- PCX run-length coding, PCX load and save, the shared
// header, damaged files, failed saves, the GIF palette reader, and pictures
// exchanged with another program (Python's PIL).
#include "gfx/gif.h"
#include "gfx/pcx.h"
#include "platform/host.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using v3test::read_file;
using v3test::TempDir;
using v3test::write_file;

// The header as the program starts with it, put back before each test.
const PcxHeader template_header = pcx_header;

// pcx_load leaves the header it accepted in the global pcx_header, and pcx_save writes its fields
// into the next file. The fixture therefore resets that global for each test, and gives each test
// a folder of its own for the files it writes.
class Pcx : public ::testing::Test {
  protected:
    // Without this, the resolution of 300 loaded by SaveCarriesTheLastLoadedHeader would show up
    // in the headers of later tests, which compare against header_bytes.
    void SetUp() override { pcx_header = template_header; }
    TempDir dir;
};

// Codes one row through a temporary file and returns the bytes written. The vector must hold n + 1
// bytes, because the coder compares the last pixel with the byte after the row.
Bytes encode(Bytes row_and_next, int n) {
    FILE* f = std::tmpfile();
    pcx_encode_row(row_and_next.data(), f, n);
    // The file position after coding is the coded length, so an empty row gives an empty result.
    // The rewind is also what permits reading after writing on the same stream.
    Bytes out(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

Bytes repeat(size_t n, uint8_t v) {
    return Bytes(n, v);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PcxEncodeRow, RunsLiteralsAndTheByteAfterTheRow) {
    struct Case {
        const char* what;
        Bytes row_and_next; // the row, then the byte that follows it in memory
        int n;
        Bytes expect;
    };
    // A count says how many pixels equal the one after them, so the last pixel of a run is coded
    // afresh. For 7 7 7 7 8, three sevens are followed by a seven, giving C3 7, and the fourth is
    // followed by 8, giving a plain 7. Counts stop at 63: 130 equal pixels become 63 + 63 + 3 and
    // one single.
    const Case cases[] = {
        {"four equal", {7, 7, 7, 7, 8}, 4, {0xC3, 7, 7}},
        {"two equal", {5, 5, 6}, 2, {0xC1, 5, 5}},
        {"single high value", {0xC8, 0}, 1, {0xC1, 0xC8}},
        {"last pixel joins next row's first", {3, 3, 3}, 2, {0xC2, 3}},
        {"last pixel alone joins next", {1, 2, 3, 3}, 3, {1, 2, 0xC1, 3}},
        {"high values in a run", {0xC8, 0xC8, 0xC8, 0}, 3, {0xC2, 0xC8, 0xC1, 0xC8}},
        {"0xBF is a pixel, 0xC0 is not", {0xBF, 0xC0, 0}, 2, {0xBF, 0xC1, 0xC0}},
        {"64 equal", cat({repeat(64, 9), {1}}), 64, {0xFF, 9, 9}},
        {"130 equal", cat({repeat(130, 4), {5}}), 130, {0xFF, 4, 0xFF, 4, 0xC3, 4, 4}},
        {"empty row", {1}, 0, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(encode(k.row_and_next, k.n), k.expect) << k.what;
}

TEST(PcxDecodeRow, RunsAreCutAtTheRowEndAndEndOfFileIs255) {
    struct Case {
        const char* what;
        Bytes file;
        int n;
        Bytes expect;
        int next; // the byte read after the row (EOF: -1)
    };
    // A run longer than the space left loses its surplus: C5 7 with three places left stores three
    // sevens, and reading goes on at 9. A count of 0 still uses up its value byte, so C0 5 6
    // yields only the 6.
    const Case cases[] = {
        {"run cut at row end", {0xC5, 7, 9}, 3, {7, 7, 7}, 9},
        {"literals and a run", {1, 0xC2, 0xC8, 2, 3}, 4, {1, 0xC8, 0xC8, 2}, 3},
        {"count 0 stores nothing", {0xC0, 5, 6}, 1, {6}, -1},
        {"file ends in the row", {1}, 5, {1, 255, 255, 255, 255}, -1},
        {"file ends after a count", {0xC3}, 3, {255, 255, 255}, -1},
    };
    for (const Case& k : cases) {
        FILE* f = std::tmpfile();
        std::fwrite(k.file.data(), 1, k.file.size(), f);
        std::rewind(f);
        Bytes got(static_cast<size_t>(k.n));
        pcx_decode_row(got.data(), f, k.n);
        EXPECT_EQ(got, k.expect) << k.what;
        // The decoder must stop exactly behind the last code it used, since the next row is read
        // from that position.
        EXPECT_EQ(std::fgetc(f), k.next) << k.what;
        std::fclose(f);
    }
}

// A header in file form, with the template's values unless changed.
Bytes header_bytes(int xmin, int ymin, int xmax, int ymax) {
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // Stores a 16-bit value low byte first: 300 goes in as 0x2C, 0x01.
    auto put16 = [&](int at, int v) {
        h[at] = static_cast<uint8_t>(v);
        h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(4, xmin);
    put16(6, ymin);
    put16(8, xmax);
    put16(10, ymax);
    put16(12, 75);
    put16(14, 75);
    h[64] = 19;
    h[65] = 1;
    // Bytes per line equals the width, so rows have no padding. Both ends are inclusive: 5..7
    // gives 3. Tests that need padded rows overwrite bytes 66 and 67.
    put16(66, xmax - xmin + 1);
    return h;
}

// Builds the file's tail: the marker byte 12 and 768 colour bytes. The products wrap at 256, so
// with scale 4 byte 64 is 0 again.
Bytes palette_bytes(uint8_t scale) {
    Bytes p{12};
    for (int i = 0; i < 768; ++i) p.push_back(static_cast<uint8_t>(i * scale));
    return p;
}

// Values stay within 0..63 because saving multiplies them by 4 and loading divides by 4. The
// largest, 63, becomes 252 and still fits a byte. Neighbouring entries differ, so a palette
// shifted by one byte is noticed.
Palette test_palette() {
    Palette p;
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((i * 5 + 3) % 64);
    return p;
}

TEST_F(Pcx, OnePixelFileLayout) {
    Bitmap* b = gfx_create_bitmap(1, 1);
    b->pixels()[0] = 0xC8;
    const Palette pal = test_palette();
    const std::string path = dir / "one.pcx";
    ASSERT_EQ(pcx_save(path.c_str(), b, pal), 0);
    const Bytes file = read_file(path);
    // Header, the two bytes of the one pixel, the marker 12, and the palette. The pixel takes two
    // bytes because 0xC8 standing alone would be read as a count of 8.
    ASSERT_EQ(file.size(), 128u + 2 + 1 + 768);
    Bytes expect_header = header_bytes(0, 0, 0, 0);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), expect_header);
    EXPECT_EQ(file[128], 0xC1);
    EXPECT_EQ(file[129], 0xC8);
    EXPECT_EQ(file[130], 12);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(file[131 + i], pal[i] * 4) << i;
    gfx_free_bitmap(b);
}

TEST_F(Pcx, LastRowLooksAtTheSpareByte) {
    // The row 4 4 is followed by the spare byte: 0 keeps the run at one
    // count; a spare byte of 4 lets the run take in the last pixel.
    Bitmap* b = gfx_create_bitmap(2, 1);
    b->pixels()[0] = b->pixels()[1] = 4;
    const std::string path = dir / "spare.pcx";
    auto pixel_bytes = [&] {
        const Bytes f = read_file(path);
        return Bytes(f.begin() + 128, f.begin() + 131);
    };
    ASSERT_EQ(pcx_save(path.c_str(), b, test_palette()), 0);
    EXPECT_EQ(pixel_bytes(), (Bytes{0xC1, 4, 4}));
    // Index 2 is one past the two pixels of the 2 x 1 picture; the bitmap has this spare byte so
    // that the coder can look past the last row.
    b->pixels()[2] = 4;
    ASSERT_EQ(pcx_save(path.c_str(), b, test_palette()), 0);
    // Both pixels now fit in one code of two bytes, so the third byte fetched is already the
    // palette marker 12.
    EXPECT_EQ(pixel_bytes(), (Bytes{0xC2, 4, 12}));
    gfx_free_bitmap(b);
}

TEST_F(Pcx, RoundTripKeepsPixelsAndPalette) {
    struct Case {
        const char* what;
        int w, h;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        uint8_t (*pixel)(int x, int y);
    };
    const Case cases[] = {
        // Long runs, runs across row ends, high values, odd width.
        {"runs and high values", 131, 9,
         [](int x, int y) { return static_cast<uint8_t>(x < 70 ? 0xC0 + y : (x * y) % 251); }},
        // Nearly a megabyte of file, mostly literals: the loader's buffer
        // grows while it reads; the small picture after it reads into the
        // grown buffer.
        {"a file larger than the buffer", 1500, 500,
         [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 256); }},
        {"small after large", 3, 2, [](int x, int y) { return static_cast<uint8_t>(x + y); }},
    };
    const Palette pal = test_palette();
    const std::string path = dir / "round.pcx";
    for (const Case& k : cases) {
        Bitmap* b = gfx_create_bitmap(static_cast<int16_t>(k.w), static_cast<int16_t>(k.h));
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) b->pixels()[y * k.w + x] = k.pixel(x, y);
        ASSERT_EQ(pcx_save(path.c_str(), b, pal), 0) << k.what;
        // Starting from zeros makes sure that the colours compared below came from the file and
        // not from an earlier case.
        Palette back{};
        Bitmap* got = pcx_load(path.c_str(), back);
        ASSERT_NE(got, nullptr) << k.what;
        EXPECT_EQ(got->width, k.w) << k.what;
        EXPECT_EQ(got->height, k.h) << k.what;
        EXPECT_EQ(std::memcmp(got->pixels(), b->pixels(), static_cast<size_t>(k.w) * k.h), 0)
            << k.what;
        EXPECT_EQ(back, pal) << k.what;
        gfx_free_bitmap(b);
        gfx_free_bitmap(got);
    }
}

// The plain coder the fast ones must match: one pixel at a time.
Bytes reference_encode(const uint8_t* p, int n) {
    // The caller must supply n + 1 readable bytes at p, as for the real coder.
    Bytes out;
    for (const uint8_t* end = p + n; p < end;) {
        const uint8_t v = *p;
        // Two limits in one: a count has six bits, so 63 at most, and r may not exceed the pixels
        // left. With one pixel left the limit is 1, which still lets p[1], the byte after the row,
        // be compared.
        const ptrdiff_t limit = std::min<ptrdiff_t>(end - p, 63);
        ptrdiff_t r = 0;
        while (r < limit && p[r + 1] == v) ++r;
        // r is the number of equal pixels that follow, and r pixels are written, not r + 1. The
        // pixel that ends the run is looked at again in the next turn: 9 9 9 1 gives C2 9 and then
        // a plain 9.
        if (r > 0) {
            out.insert(out.end(), {static_cast<uint8_t>(0xC0 + r), v});
            p += r;
        } else {
            // A byte with both top bits set is read as a count, so such a pixel needs a count of 1
            // before it.
            if (v >= 0xC0) out.push_back(0xC1);
            out.push_back(v);
            ++p;
        }
    }
    return out;
}

// The plain decoder: rows of `stride` codes of which `width` pixels are kept;
// past the end of the data every byte is 255.
Bytes reference_decode(const Bytes& data, int width, int height, int stride) {
    size_t at = 0;
    // Reading on with 255 also ends the row loop below: 255 is a code with count 63 and its value
    // is 255 too, so the rest of the picture fills up with 255.
    auto next = [&] { return at < data.size() ? data[at++] : uint8_t{255}; };
    Bytes pixels, row(static_cast<size_t>(stride));
    for (int y = 0; y < height; ++y) {
        for (int j = 0; j < stride;) {
            const uint8_t b = next();
            // Both top bits must be set for a run; 0xBF is still a pixel, while 0xC0 is a run of
            // no pixels.
            if ((b & 0xC0) != 0xC0) {
                row[static_cast<size_t>(j++)] = b;
                continue;
            }
            const uint8_t v = next();
            // The run is cut at the stride, not at the width, and what is cut off does not carry
            // into the next row. With stride 5, j at 3 and a count of 6, two values are stored.
            for (int k = std::min(b & 0x3F, stride - j); k > 0; --k)
                row[static_cast<size_t>(j++)] = v;
        }
        // Padding is decoded with the row and dropped only here, so width must not exceed stride.
        pixels.insert(pixels.end(), row.begin(), row.begin() + width);
    }
    return pixels;
}

// The generator of the random cases below (the classic linear congruence).
struct Random {
    uint32_t seed;
    // Returns a value from 0 to n - 1; n must not be 0. The multiplication wraps at 32 bits by the
    // rules for unsigned numbers.
    uint32_t operator()(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so the lowest eight are
        // thrown away.
        return (seed >> 8) % n;
    }
};

// Pictures of random sizes made of runs of random lengths (long and short,
// some of values 0xC0 and up, some across row ends) save as the plain coder
// codes them, in both of the coder's forms (vector compares, and 64-bit
// words). (pcx_save writes what pcx_encode makes.)
TEST_F(Pcx, FastEncoderMatchesThePlainCoder) {
    // The seed is fixed, so each run of the test sees the same pictures and a trial number in a
    // failure message can be reproduced.
    Random rnd{12345};
    for (int trial = 0; trial < 600; ++trial) {
        host_allow_vector_code(trial % 2 == 0);
        // The first 300 trials use widths of 1 to 40, where row ends come often; the others go up
        // to 700, which leaves room for long runs within a row.
        const int w = 1 + static_cast<int>(rnd(trial < 300 ? 40 : 700));
        const int h = 1 + static_cast<int>(rnd(12));
        Bitmap* b = gfx_create_bitmap(static_cast<int16_t>(w), static_cast<int16_t>(h));
        uint8_t* px = b->pixels();
        for (int i = 0; i <= w * h;) { // the spare byte too
            // One run in four is forced into 0xC0..0xFF, the values that cost an extra byte when
            // they stand alone.
            const uint8_t v = static_cast<uint8_t>(rnd(4) == 0 ? 0xC0 + rnd(64) : rnd(256));
            const int len =
                rnd(3) == 0 ? 1 + static_cast<int>(rnd(140)) : 1 + static_cast<int>(rnd(4));
            for (int k = 0; k < len && i <= w * h; ++k) px[i++] = v;
        }
        const Palette pal = test_palette();
        const std::span<const uint8_t> coded = pcx_encode(b, pal);
        Bytes expect = header_bytes(0, 0, w - 1, h - 1);
        for (int y = 0; y < h; ++y) {
            // Rows are coded one at a time, but they lie next to each other in memory, so the byte
            // after a row is the first pixel of the next one. For the last row it is the spare
            // byte filled above.
            const Bytes row = reference_encode(px + y * w, w);
            expect.insert(expect.end(), row.begin(), row.end());
        }
        expect.push_back(12);
        for (uint8_t c : pal) expect.push_back(static_cast<uint8_t>(c << 2));
        ASSERT_EQ(Bytes(coded.begin(), coded.end()), expect)
            << "trial " << trial << ", " << w << " x " << h;
        gfx_free_bitmap(b);
    }
    // The last trial, 599, is odd and switched the vector code off; this switches it on again.
    host_allow_vector_code(true);
}

// Random code streams load as the plain decoder reads them, in both of the
// loader's forms (8-byte words, and 32-byte stores where the processor has
// them): pictures up to 1500 pixels wide, rows padded or not, the data cut
// anywhere (in a code, in the fast part of a row, before the palette).
TEST_F(Pcx, FastDecoderMatchesThePlainDecoder) {
    struct Kind {
        const char* what;
        // A code is a run when a draw from 0..7 is below this number, so 7 makes seven codes in
        // eight runs and 1 makes one in eight.
        int runs; // in 8: how many codes are runs
        int min_count, max_count;
    };
    const Kind kinds[] = {
        {"random bytes", 3, 0, 63},        {"short runs and literals", 4, 0, 8},
        {"mostly literals", 1, 0, 4},      {"long runs", 7, 40, 63},
        {"empty runs (count 0)", 6, 0, 1},
    };
    Random rnd{777};
    const std::string path = dir / "random.pcx";
    for (bool wide : {false, true}) {
        host_allow_vector_code(wide);
        for (const Kind& kind : kinds) {
            for (int trial = 0; trial < 60; ++trial) {
                const int w = 1 + static_cast<int>(rnd(trial < 20 ? 40 : 1500));
                const int h = 1 + static_cast<int>(rnd(8));
                // A third of the pictures may get padding of 0 to 4 bytes a row; the others have
                // none.
                const int stride = w + (rnd(3) == 0 ? static_cast<int>(rnd(5)) : 0);
                // Enough codes for the picture, then cut: a quarter of the
                // files end early.
                Bytes data;
                // The loop counts decoded pixels, not bytes, and goes ten past the need. Runs cut
                // at row ends lose pixels, so even an uncut stream can run out before the picture
                // is full; both decoders then supply 255. Empty runs add nothing here, but the
                // literals mixed in bring the loop to its end.
                for (size_t pixels = 0; pixels < static_cast<size_t>(stride) * h + 10;) {
                    if (static_cast<int>(rnd(8)) < kind.runs) {
                        // Both limits are included, hence the + 1: for 40 to 63 the draw is 0..23.
                        // The count must stay at 63 or below to fit beside the two top bits.
                        const uint32_t count =
                            static_cast<uint32_t>(kind.min_count) +
                            rnd(static_cast<uint32_t>(kind.max_count - kind.min_count) + 1);
                        data.push_back(static_cast<uint8_t>(0xC0 + count));
                        data.push_back(static_cast<uint8_t>(rnd(256)));
                        pixels += count;
                    } else {
                        // A literal must stay below 0xC0 or it would turn into a count and take
                        // the following byte as its value.
                        data.push_back(static_cast<uint8_t>(rnd(0xC0)));
                        ++pixels;
                    }
                }
                // The new size can be anything from 0 to the full length, so some files hold no
                // pixel data at all, and a cut may separate a count from its value.
                if (rnd(4) == 0) data.resize(rnd(static_cast<uint32_t>(data.size()) + 1));
                Bytes file = header_bytes(0, 0, w - 1, h - 1);
                // Replaces the unpadded bytes per line that header_bytes stored, low byte first.
                file[66] = static_cast<uint8_t>(stride);
                file[67] = static_cast<uint8_t>(stride >> 8);
                file.insert(file.end(), data.begin(), data.end());
                ASSERT_TRUE(write_file(path, file));
                Palette back{};
                Bitmap* got = pcx_load(path.c_str(), back);
                ASSERT_NE(got, nullptr);
                // Only the pixels are compared. The file was given no palette, so whatever the
                // loader puts in back has no meaning here.
                EXPECT_EQ(Bytes(got->pixels(), got->pixels() + w * h),
                          reference_decode(data, w, h, stride))
                    << kind.what << (wide ? ", wide" : ", words") << ", trial " << trial << ", "
                    << w << " x " << h << " stride " << stride << ", " << data.size() << " bytes";
                gfx_free_bitmap(got);
            }
        }
    }
    host_allow_vector_code(true);
}

TEST_F(Pcx, SaveCarriesTheLastLoadedHeader) {
    Bytes h = header_bytes(0, 0, 1, 0);
    h[12] = 0x2C; // horizontal resolution 300
    h[13] = 0x01;
    h[14] = 200; // vertical resolution 200
    h[64] = 7;   // reserved
    h[68] = 2;   // palette type
    h[70] = 0x40;
    h[72] = 0x30;
    const std::string in = dir / "in.pcx";
    // One run of two pixels fills the 2 x 1 picture that the header describes.
    ASSERT_TRUE(write_file(in, cat({h, {0xC2, 6}, palette_bytes(1)})));
    Palette pal{};
    Bitmap* b = pcx_load(in.c_str(), pal);
    ASSERT_NE(b, nullptr);
    // The bitmap is gone before the save, so the header values expected below can only come from
    // the shared header.
    gfx_free_bitmap(b);

    Bitmap* out = gfx_create_bitmap(5, 3);
    const std::string path = dir / "out.pcx";
    ASSERT_EQ(pcx_save(path.c_str(), out, pal), 0);
    const Bytes f = read_file(path);
    Bytes expect = header_bytes(0, 0, 4, 2);
    // These bytes come from the loaded file. The rest, among them the corners and the bytes per
    // line, must suit the new 5 x 3 picture: xmax 4, ymax 2 and 5 bytes a line.
    for (int at : {12, 13, 14, 15, 64, 68, 70, 72}) expect[at] = h[at];
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 128), expect);
    gfx_free_bitmap(out);
}

TEST_F(Pcx, PictureWithOffsetOriginAndShortFile) {
    // xmin 5..7, ymin 2..3: a 3 x 2 picture.
    const std::string path = dir / "offset.pcx";
    ASSERT_TRUE(
        write_file(path, cat({header_bytes(5, 2, 7, 3), {1, 2, 3, 0xC3, 9}, palette_bytes(4)})));
    Palette pal{};
    Bitmap* b = pcx_load(path.c_str(), pal);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(Bytes(b->pixels(), b->pixels() + 6), (Bytes{1, 2, 3, 9, 9, 9}));
    // The file byte wraps at 256 before it is divided by 4: for i = 70, 280 becomes 24 and then 6.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(pal[i], static_cast<uint8_t>(i * 4) >> 2) << i;
    gfx_free_bitmap(b);

    // Cut short in the pixels: the rest of the picture and the palette are 255.
    ASSERT_TRUE(write_file(path, cat({header_bytes(0, 0, 3, 1), {1, 2}})));
    b = pcx_load(path.c_str(), pal);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b->pixels(), b->pixels() + 8), (Bytes{1, 2, 255, 255, 255, 255, 255, 255}));
    // A palette that is absent reads as a full 255, not as 255 / 4 = 63, so no scaling is applied
    // to it.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(pal[i], 255) << i;
    gfx_free_bitmap(b);
}

TEST_F(Pcx, DamagedHeadersAreRefusedAndLeaveTheSharedHeader) {
    struct Case {
        const char* what;
        Bytes file;
    };
    // More pixels than the 4 x 4 picture needs, and a complete palette, so that in the cases using
    // it only the header can be the reason for refusal.
    const Bytes rest = cat({repeat(64, 1), palette_bytes(1)});
    // Takes the header by value and changes the copy, so good stays the same for all cases.
    auto with = [](Bytes h, int at, uint8_t v) {
        h[at] = v;
        return h;
    };
    const Bytes good = header_bytes(0, 0, 3, 3);
    // The sizes are chosen at the edges: 10..9 is a width of 0, and 0..32767 is 32768, one more
    // than the int16_t sizes given to gfx_create_bitmap can hold.
    const Case cases[] = {
        {"4 bits per pixel", cat({with(good, 3, 4), rest})},
        {"not manufacturer 10", cat({with(good, 0, 11), rest})},
        {"header cut short", Bytes(good.begin(), good.begin() + 100)},
        {"xmax below xmin", cat({header_bytes(10, 0, 9, 3), rest})},
        {"ymax below ymin", cat({header_bytes(0, 10, 3, 9), rest})},
        {"width 32768", cat({header_bytes(0, 0, 32767, 0), rest})},
        {"height 32768", cat({header_bytes(0, 0, 0, 32767), rest})},
        {"width 65536", cat({header_bytes(0, 0, 65535, 0), rest})},
    };
    const std::string path = dir / "bad.pcx";
    for (const Case& k : cases) {
        ASSERT_TRUE(write_file(path, k.file));
        Palette pal{};
        EXPECT_EQ(pcx_load(path.c_str(), pal), nullptr) << k.what;
        EXPECT_EQ(pcx_header.bits_per_pixel, 8) << k.what;
        EXPECT_EQ(pcx_header.manufacturer, 10) << k.what;
        // 319 is the template's xmax, which none of the damaged headers has. A loader that filled
        // the shared header before checking it would fail here or in the two lines above.
        EXPECT_EQ(pcx_header.xmax, 319) << k.what;
    }
    Palette pal{};
    EXPECT_EQ(pcx_load((dir / "missing.pcx").c_str(), pal), nullptr);
    // On Linux a folder can be opened for reading and fails only when read, so this takes another
    // way through the loader than the missing file does.
    EXPECT_EQ(pcx_load(dir.path.c_str(), pal), nullptr);
}

TEST_F(Pcx, FailedSaveLeavesTheOldFileWhole) {
    Bitmap* b = gfx_create_bitmap(64, 64);
    // Neighbouring pixels differ by 13, so there are no runs within the picture and the file needs
    // at least 4096 bytes, well above the limit of 1000 set below.
    for (int i = 0; i < 64 * 64; ++i) b->pixels()[i] = static_cast<uint8_t>(i * 13);
    const Palette pal = test_palette();

    EXPECT_EQ(pcx_save((dir / "no/such/folder/x.pcx").c_str(), b, pal), 1);
    std::filesystem::create_directory(dir / "folder.pcx");
    EXPECT_EQ(pcx_save((dir / "folder.pcx").c_str(), b, pal), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.pcx"));
    // No bitmap: the save reports 1 and must not create x.pcx, which the count of folder entries
    // at the end confirms.
    EXPECT_EQ(pcx_save((dir / "x.pcx").c_str(), nullptr, pal), 1);

    // A write that fails half way (the file size limit stands in for a full
    // disk): 1, the old file as it was, no partial file left beside it.
    const std::string path = dir / "old.pcx";
    const Bytes old(500, 0x77);
    ASSERT_TRUE(write_file(path, old));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
    // the write to fail with an error that pcx_save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = pcx_save(path.c_str(), b, pal);
    // The limit holds for the whole process, so it is lifted before the checks below, whose
    // messages may go to a file as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(path), old);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 2); // old.pcx and folder.pcx
    gfx_free_bitmap(b);
}

// ---------------------------------------------------------------- GIF

Bytes gif(const char* signature, uint8_t flags, int entries, uint8_t aspect, uint8_t separator,
          uint8_t image_flags) {
    // Puts together a GIF with one image and no pixel data. The colour table starts at byte 13,
    // after the signature, the size, the flags, the background and the aspect byte. entries must
    // agree with the low three bits of flags, or the bytes after the table are read from the wrong
    // place.
    Bytes g(signature, signature + 6);
    for (uint8_t v : {16, 0, 16, 0}) g.push_back(v);
    g.push_back(flags);
    g.push_back(0);
    g.push_back(aspect);
    for (int i = 0; i < entries * 3; ++i) g.push_back(static_cast<uint8_t>(i * 4 + 7));
    g.push_back(separator);
    // The image's left, top, width and height, two bytes each.
    for (int i = 0; i < 8; ++i) g.push_back(0);
    g.push_back(image_flags);
    g.push_back(8);
    g.push_back(0);
    return g;
}

// Fills the DAC with 1s, loads the file, and returns the DAC and the output.
struct GifRun {
    int status;
    Palette dac;
    std::string out;
};
GifRun load_gif(const std::string& path) {
    // Entries that the loader does not touch keep the value 1, which lets the tests see how far it
    // wrote.
    Palette ones;
    ones.fill(1);
    pal_set_range(0, 255, ones);
    // The loader prints its complaints to standard output, so only the call itself is captured.
    testing::internal::CaptureStdout();
    GifRun r;
    r.status = gif_load_palette(path.c_str());
    r.out = testing::internal::GetCapturedStdout();
    pal_get_range(0, 255, r.dac);
    return r;
}

TEST_F(Pcx, GifColourTableSizeFromTheFlags) {
    struct Case {
        uint8_t flags;
        int entries;
    };
    // The table has 2 << (flags & 7) entries: 3 gives 16, 5 gives 64, 7 gives 256. The pairs 0x03
    // and 0xF3 show that the upper bits do not alter the size.
    const Case cases[] = {{0x03, 16}, {0xF3, 16}, {0x07, 256}, {0x00, 2}, {0x85, 64}};
    const std::string path = dir / "pal.gif";
    for (const Case& k : cases) {
        ASSERT_TRUE(write_file(path, gif("GIF87a", k.flags, k.entries, 0, ',', 0)));
        const GifRun r = load_gif(path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        for (int i = 0; i < 768; ++i) {
            const uint8_t expect = i < k.entries * 3 ? static_cast<uint8_t>(i * 4 + 7) >> 2 : 1;
            ASSERT_EQ(r.dac[i], expect) << "flags " << int(k.flags) << " byte " << i;
        }
    }
}

TEST_F(Pcx, GifMessagesAndReadingOn) {
    struct Case {
        Bytes file;
        const char* out;
    };
    // Each file departs from a good one in a single byte or in its signature, so exactly one
    // message is expected.
    const Case cases[] = {
        {gif("GIF89a", 0x07, 256, 0, ',', 0), "\nNot a valid GIF file!"},
        {gif("GIF87a", 0x07, 256, 49, ',', 0), "\nBad file.  Expected to read a '0'"},
        {gif("GIF87a", 0x07, 256, 0, '!', 0), "\nBad file.  Expected to read a ','"},
        {gif("GIF87a", 0x07, 256, 0, ',', 0x80), "\nFound a local colormap.  Can't handle it."},
        {gif("GIF87a", 0x07, 256, 0, ',', 0x40), "\nImage is interlaced.  Can't handle it."},
    };
    const std::string path = dir / "msg.gif";
    for (const Case& k : cases) {
        ASSERT_TRUE(write_file(path, k.file));
        const GifRun r = load_gif(path);
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.dac[0], 7 >> 2);
        // A complaint does not stop the colours from being loaded: the last byte, 767 * 4 + 7 =
        // 3075, wraps to 3 and arrives as 0.
        EXPECT_EQ(r.dac[767], static_cast<uint8_t>(767 * 4 + 7) >> 2);
    }
}

TEST_F(Pcx, GifCutShortOrMissing) {
    // The file ends inside the colour table: what is there is used, the rest
    // reads as 255 bytes, and every check after it complains.
    Bytes g = gif("GIF87a", 0x07, 256, 0, ',', 0);
    // Thirteen bytes of header and three whole colours remain.
    g.resize(13 + 9);
    const std::string path = dir / "short.gif";
    ASSERT_TRUE(write_file(path, g));
    GifRun r = load_gif(path);
    // The aspect byte was still read as 0, so it draws no complaint. The separator reads as 255
    // and is not a comma, and image flags of 255 have both the local table bit 0x80 and the
    // interlace bit 0x40 set.
    EXPECT_EQ(r.out, "\nBad file.  Expected to read a ','"
                     "\nFound a local colormap.  Can't handle it."
                     "\nImage is interlaced.  Can't handle it.");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.dac[i], (i * 4 + 7) >> 2);
    for (int i = 9; i < 768; ++i) ASSERT_EQ(r.dac[i], 63) << i;

    // Only part of the signature.
    ASSERT_TRUE(write_file(path, Bytes{'G', 'I'}));
    r = load_gif(path);
    // rfind with position 0 tests for a prefix; the messages that follow these two are left
    // unchecked.
    EXPECT_EQ(r.out.rfind("\nNot a valid GIF file!\nBad file.  Expected to read a '0'", 0), 0u);

    r = load_gif(dir / "missing.gif");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "");
    // A file that cannot be opened must leave the DAC as it was.
    for (uint8_t v : r.dac) ASSERT_EQ(v, 1);
}

// ------------------------------------------------- another program's files

constexpr const char* PYTHON = "/usr/bin/python3";

// Checks for the interpreter first and then tries the import, so the tests below are skipped, not
// failed, on a machine without either.
bool have_pil() {
    if (access(PYTHON, X_OK) != 0) return false;
    return v3test::run(PYTHON, {"-c", "import PIL.Image"}).status == 0;
}

TEST_F(Pcx, OurPcxOpensInPil) {
    if (!have_pil()) GTEST_SKIP() << "needs " << PYTHON << " with PIL (Debian python3-pil)";
    const int w = 13, h = 7;
    Bitmap* b = gfx_create_bitmap(w, h);
    // The first 40 pixels have one high value and run across the ends of the 13-pixel rows; the
    // others change with each pixel and wrap at 256.
    for (int i = 0; i < w * h; ++i) b->pixels()[i] = static_cast<uint8_t>(i < 40 ? 0xC4 : i * 3);
    const Palette pal = test_palette();
    const std::string path = dir / "ours.pcx";
    ASSERT_EQ(pcx_save(path.c_str(), b, pal), 0);
    // The script prints mode and size, then pixels, then palette, all separated by blanks or line
    // ends, so the stream below reads them in the same order.
    const auto r = v3test::run(PYTHON, {"-c",
                                        "import sys; from PIL import Image\n"
                                        "im = Image.open(sys.argv[1]); im.load()\n"
                                        "print(im.mode, im.size[0], im.size[1])\n"
                                        "print(' '.join(map(str, im.getdata())))\n"
                                        "print(' '.join(map(str, im.getpalette()[:768])))\n",
                                        path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string mode;
    int iw = 0, ih = 0;
    in >> mode >> iw >> ih;
    EXPECT_EQ(mode, "P");
    EXPECT_EQ(iw, w);
    EXPECT_EQ(ih, h);
    for (int i = 0; i < w * h; ++i) {
        // If the output ends too soon, v stays -1, which no pixel can equal.
        int v = -1;
        in >> v;
        ASSERT_EQ(v, b->pixels()[i]) << "pixel " << i;
    }
    for (int i = 0; i < 768; ++i) {
        int v = -1;
        in >> v;
        ASSERT_EQ(v, pal[i] * 4) << "palette byte " << i;
    }
    gfx_free_bitmap(b);
}

TEST_F(Pcx, PilPcxAndGif87aLoadInOurs) {
    if (!have_pil()) GTEST_SKIP() << "needs " << PYTHON << " with PIL (Debian python3-pil)";
    // Pixel i = (i * 7) % 256 so every colour is used (PIL keeps all 256
    // entries), palette byte i = (i * 37) % 256. PIL pads odd widths to an
    // even number of bytes a line, as the format asks.
    const struct { int w, h; } sizes[] = {{32, 16}, {13, 5}, {1, 3}, {321, 2}};
    const std::string pcx = dir / "pil.pcx", gif87 = dir / "pil.gif";
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        // One script writes the same image in both formats, so both loaders are held to the same
        // palette.
        const auto r =
            v3test::run(PYTHON, {"-c",
                                 "import sys; from PIL import Image\n"
                                 "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
                                 "im = Image.new('P', (w, h))\n"
                                 "im.putdata([(i * 7) % 256 for i in range(w * h)])\n"
                                 "im.putpalette([(i * 37) % 256 for i in range(768)])\n"
                                 "im.save(sys.argv[1])\n"
                                 "im.save(sys.argv[2], interlace=False)\n",
                                 pcx, gif87, std::to_string(size.w), std::to_string(size.h)});
        ASSERT_EQ(r.status, 0) << r.err;

        Palette pal{};
        Bitmap* b = pcx_load(pcx.c_str(), pal);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, size.w);
        EXPECT_EQ(b->height, size.h);
        // At width 13 a line in the file has 14 bytes. If the padding were kept, each row after
        // the first would be shifted and this would fail at pixel 13.
        for (int i = 0; i < size.w * size.h; ++i)
            ASSERT_EQ(b->pixels()[i], (i * 7) % 256) << "pixel " << i;
        for (int i = 0; i < 768; ++i) ASSERT_EQ(pal[i], ((i * 37) % 256) >> 2) << "palette " << i;
        gfx_free_bitmap(b);
    }

    // The GIF left here is from the last size, 321 x 2. Its 642 pixels use all 256 colours, since
    // 7 and 256 have no common factor; the smaller pictures do not.
    const Bytes g = read_file(gif87);
    ASSERT_GE(g.size(), 6u);
    // Checked first because the loader complains about GIF89a, which would otherwise look like a
    // loader failure.
    ASSERT_EQ(std::string(g.begin(), g.begin() + 6), "GIF87a");
    const GifRun run = load_gif(gif87);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    for (int i = 0; i < 768; ++i) ASSERT_EQ(run.dac[i], ((i * 37) % 256) >> 2) << "DAC " << i;
}

} // namespace
