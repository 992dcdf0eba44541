// font_test.cpp -- loading font.v01, and where characters and strings land:
// measuring, centring, fitting, lift, wrapping, shadows, boxes and clipping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "tests/support/support.h"
#include "tiles/tiles.h"

using v3test::TempDir;
using v3test::write_file;

namespace {

// ------------------------------------------------------------ font files

// A 320 x 200 font picture in which glyph g's cell holds `ink(g, c, r)`.
template <typename Ink> std::vector<uint8_t> font_picture(Ink ink) {
    std::vector<uint8_t> pic(320 * 200, 0);
    for (int g = 0; g < 96; ++g)
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r)
                pic[(6 * (g / 53) + r) * 320 + 6 * (g % 53) + c] = ink(g, c, r);
    return pic;
}

// The picture coded as one run-length stream (runs cross row ends), the
// palette marker and 768 palette bytes.
std::vector<uint8_t> font_file(const std::vector<uint8_t>& pic) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    for (size_t i = 0; i < pic.size();) {
        size_t run = 1;
        while (i + run < pic.size() && run < 63 && pic[i + run] == pic[i]) ++run;
        if (run > 1 || pic[i] >= 0xC0) f.push_back(static_cast<uint8_t>(0xC0 + run));
        f.push_back(pic[i]);
        i += run;
    }
    f.push_back(12);
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i * 3));
    return f;
}

class FontLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        snapshot_bitmap = gfx_create_bitmap(320, 220);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir);
        gfx_free_bitmap(snapshot_bitmap);
        snapshot_bitmap = nullptr;
    }
    TempDir dir;
    std::filesystem::path old_dir;
};

// ------------------------------------------------------------ drawing

// Every glyph is two ink pixels, (0, 0) and (1, 1). With a shadow, a glyph
// drawn at (x, y) shows its colour at (x, y) and (x + 1, y + 1) (the glyph
// covers its shadow there) and the shadow colour at (x + 2, y + 2).
class FontText : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto& g : font_glyphs)
            for (auto& col : g) col.fill(false);
        for (auto& g : font_glyphs) g[0][0] = g[1][1] = true;
        back_buffer = gfx_create_bitmap(320, 220);
        std::memset(back_buffer->pixels(), BG, 320 * 220);
    }
    void TearDown() override {
        gfx_free_bitmap(back_buffer);
        back_buffer = nullptr;
    }
    uint8_t at(int x, int y) const { return back_buffer->pixels()[y * 320 + x]; }
    bool glyph_at(int x, int y, uint8_t colour = 15) const {
        return at(x, y) == colour && at(x + 1, y + 1) == colour;
    }
    // Pixels that are no longer the background.
    int changed() const {
        int n = 0;
        for (int i = 0; i < 320 * 220; ++i) n += back_buffer->pixels()[i] != BG;
        return n;
    }
    static constexpr uint8_t BG = 7;
};

std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

// The glyphs drawn a row at a time land where drawing them pixel by pixel
// puts them, for random glyphs anywhere around buffers of random shapes
// (off every edge, past the right edge into the next row, past the end),
// and again after the glyph table changed.
TEST(FontGlyphs, RowsLandWhereThePixelsDo) {
    uint32_t seed = 3;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int round = 0; round < 4; ++round) {
        for (auto& glyph : font_glyphs)
            for (auto& column : glyph)
                for (bool& ink : column) ink = rnd(3) == 0;
        for (int trial = 0; trial < 500; ++trial) {
            const int stride = 1 + rnd(20), height = 1 + rnd(12);
            const int code = 32 + rnd(96), x = rnd(stride + 12) - 8, y = rnd(height + 12) - 8;
            const uint8_t colour = static_cast<uint8_t>(rnd(255));
            std::vector<uint8_t> got(static_cast<size_t>(stride * height) + 16, 77), want = got;
            font_draw_char_into(code, x, y, colour, got.data(), stride, height);
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c) {
                    const long long at = static_cast<long long>(y + r) * stride + x + c;
                    if (font_glyphs[code - 32][c][r] && at >= 0 && at < stride * height)
                        want[static_cast<size_t>(at)] = colour;
                }
            ASSERT_EQ(got, want) << "code " << code << " at " << x << "," << y << " in " << stride
                                 << " x " << height;
        }
    }
}

} // namespace

// ------------------------------------------------------------------ loading

TEST_F(FontLoad, GlyphsAreCutFromThePictureWithAnyNonZeroAsInk) {
    // Glyph g has ink at column g % 6 of row g / 16 % 6, in colour 1 + g, so
    // the values cover 1..96 (and 200 for glyph 95, at the end of row 6).
    auto pic = font_picture([](int g, int c, int r) -> uint8_t {
        if (c == g % 6 && r == (g / 16) % 6) return static_cast<uint8_t>(g == 95 ? 200 : 1 + g);
        return 0;
    });
    ASSERT_TRUE(write_file(dir / "font.v01", font_file(pic)));

    font_load();

    for (int g = 0; g < 96; ++g)
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r)
                ASSERT_EQ(font_glyphs[g][c][r], c == g % 6 && r == (g / 16) % 6)
                    << "glyph " << g << " column " << c << " row " << r;
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), snapshot_bitmap->pixels()));
    EXPECT_EQ(font_palette[0], 0);
    EXPECT_EQ(font_palette[767], static_cast<uint8_t>(767 * 3)) << "kept as the file has it";
}

TEST_F(FontLoad, PictureDataThatEndsEarlyReadsAsInk) {
    // No picture bytes at all: the stream runs on into the marker (12) and the
    // palette (all 0 here), then end of file gives runs of 255.
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f.push_back(12);
    f.resize(f.size() + 768, 0);
    ASSERT_TRUE(write_file(dir / "font.v01", f));
    std::memset(snapshot_bitmap->pixels(), 0, 320 * 220);

    font_load();

    const uint8_t* px = snapshot_bitmap->pixels();
    EXPECT_EQ(px[0], 12);
    EXPECT_EQ(px[768], 0);
    EXPECT_EQ(px[769], 255);
    EXPECT_EQ(px[63999], 255);
    // The runs of 63 start at 769, so the last begins at 63958 and is written
    // whole, to 64020; nothing after it.
    EXPECT_EQ(px[64020], 255);
    EXPECT_EQ(px[64021], 0);
    EXPECT_TRUE(font_glyphs[0][0][0]);
    EXPECT_FALSE(font_glyphs[0][1][0]);
    EXPECT_TRUE(font_glyphs[0][0][3]) << "row 3 starts at byte 960";
}

TEST_F(FontLoad, BadFilesEndTheProgramThroughFailureOn) {
    auto good = font_file(font_picture([](int, int, int) -> uint8_t { return 1; }));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool present;
    };
    auto with = [&](size_t offset, uint8_t value) {
        auto f = good;
        f[offset] = value;
        return f;
    };
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 600);
    Case cases[] = {
        {"missing", {}, false},
        {"143 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 143), true},
        {"manufacturer 11", with(0, 11), true},
        {"version 4", with(1, 4), true},
        {"marker 13", with(good.size() - 769, 13), true},
        {"too short for the palette", header_only, true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "font.v01");
        if (c.present) {
            ASSERT_TRUE(write_file(dir / "font.v01", c.bytes));
        }
        EXPECT_EXIT(
            {
                dup2(2, 1);
                font_load();
            },
            ::testing::ExitedWithCode(255), "Failure on: font.v01")
            << c.what;
    }
}

// ------------------------------------------------------------------ drawing

TEST_F(FontText, ShadowLiesOneDownRightAndIsDrawnFirst) {
    font_draw_string(1, 1, "AB", 15, 0);
    EXPECT_TRUE(glyph_at(0, 0));
    EXPECT_TRUE(glyph_at(6, 0));
    EXPECT_EQ(at(2, 2), 0);
    EXPECT_EQ(at(8, 2), 0);
    EXPECT_EQ(changed(), 6);
}

TEST_F(FontText, MeasuringCentringFittingAndLift) {
    struct Placed {
        int index; // character of the text
        int x, y;  // where its glyph starts
    };
    struct Case {
        const char* what;
        std::string text;
        int x, y;
        std::vector<Placed> placed;
    };
    std::string seventy = letters(70);
    Case cases[] = {
        {"centred 4 characters", "ABCD", -1, 50, {{0, 147, 49}, {3, 165, 49}}},
        {"centred two lines of two: longest 3, lifted",
         "AB\nCD",
         -1,
         50,
         {{0, 150, 46}, {1, 156, 46}, {3, 150, 52}, {4, 156, 52}}},
        {"61 characters: the last wraps two lines down, no lift",
         letters(61),
         1,
         20,
         {{0, 0, 19}, {59, 354, 19}, {60, 0, 31}}},
        {"70 characters: wrapped and lifted",
         seventy,
         1,
         20,
         {{0, 0, 16}, {59, 354, 16}, {60, 0, 28}, {69, 54, 28}}},
        {"line break resets the column", "ABC\nD", 10, 30, {{0, 9, 26}, {4, 9, 32}}},
        {"fitting pulls a long line left", letters(53), 100, 10, {{0, 8, 9}, {52, 320, 9}}},
        {"fitting stops at column 0", letters(58), 30, 10, {{0, 0, 9}}},
    };
    for (const auto& c : cases) {
        std::memset(back_buffer->pixels(), BG, 320 * 220);
        font_draw_string(c.x, c.y, c.text.c_str(), 15, 0);
        for (const auto& p : c.placed) {
            // A glyph past column 319 continues on the next row, as in memory.
            int linear = p.y * 320 + p.x;
            EXPECT_TRUE(glyph_at(linear % 320, linear / 320))
                << c.what << ": character " << p.index << " expected at " << p.x << "," << p.y;
        }
    }
}

TEST_F(FontText, CentringAWrappedLineUsesTheMeasuredLength) {
    // 70 characters measure 61: x = 160 - 183 = -23, then -24; the first glyph
    // starts 24 bytes before its row, which is the end of the row above.
    font_draw_string(-1, 30, letters(70).c_str(), 15, 0);
    EXPECT_TRUE(glyph_at(296, 25));
}

TEST_F(FontText, CodesOutsideTheFontTakeAColumnAndDrawNothing) {
    font_draw_string(1, 1,
                     "A\x1f\x80"
                     "B \x7f",
                     15, 0);
    EXPECT_TRUE(glyph_at(0, 0));
    EXPECT_TRUE(glyph_at(18, 0));
    EXPECT_TRUE(glyph_at(24, 0)) << "space, the first code of the font";
    EXPECT_TRUE(glyph_at(30, 0)) << "code 127, the last";
    EXPECT_EQ(changed(), 12);
}

TEST_F(FontText, ColourAndShadow255Rules) {
    struct Case {
        uint8_t colour, shadow;
        int glyph_colour; // -1: no glyph
        int shadow_colour;
    } cases[] = {
        {255, 0, -1, 0},   // only the shadow
        {15, 255, 15, -1}, // no shadow
        {255, 255, -1, 0}, // equal: the shadow becomes 0
        {15, 15, 15, 0},   {0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        std::memset(back_buffer->pixels(), BG, 320 * 220);
        font_draw_string(11, 11, "A", c.colour, c.shadow);
        // Glyph at (10, 10): (10,10) glyph only, (11,11) glyph over shadow,
        // (12,12) shadow only.
        int glyph = c.glyph_colour < 0 ? BG : c.glyph_colour;
        int under = c.glyph_colour >= 0   ? c.glyph_colour
                    : c.shadow_colour < 0 ? BG
                                          : c.shadow_colour;
        int shadow = c.shadow_colour < 0 ? BG : c.shadow_colour;
        EXPECT_EQ(at(10, 10), glyph) << int(c.colour) << "/" << int(c.shadow);
        EXPECT_EQ(at(11, 11), under) << int(c.colour) << "/" << int(c.shadow);
        EXPECT_EQ(at(12, 12), shadow) << int(c.colour) << "/" << int(c.shadow);
    }
}

TEST_F(FontText, BoxesDarkenEachLineAndTheirOverlapTwice) {
    Bitmap* brush = gfx_create_bitmap(16, 16);
    std::memset(brush->pixels(), 8, 256);
    shade_brush = brush;
    for (int i = 0; i < 256; ++i) shade_table[i] = static_cast<uint8_t>(i + 1);
    std::memset(back_buffer->pixels(), 0, 320 * 220);
    gfx_set_target(back_buffer);

    // Laid out at (19, 49), longest 3: the first box is (18, 48)-(38, 56), the
    // second line's (18, 49)-(38, 59). The text itself is lifted, the boxes not.
    font_draw_string_boxed(20, 50, "AB\nCD", 255, 200, MAP_RECOLOUR);

    struct Expect {
        int x, y, value;
    } expect[] = {
        {37, 47, 0}, {37, 48, 1}, {37, 49, 2}, {37, 56, 2}, {37, 57, 1}, {37, 59, 1}, {37, 60, 0},
        {17, 52, 0}, {18, 52, 2}, {38, 52, 2}, {39, 52, 0}, {18, 58, 1}, {38, 48, 1},
    };
    for (const auto& e : expect) EXPECT_EQ(at(e.x, e.y), e.value) << e.x << "," << e.y;
    // The glyphs (colour 255: only their shadows, in 200) are lifted by 3.
    EXPECT_EQ(at(20, 47), 200);
    EXPECT_EQ(at(21, 48), 200);
    EXPECT_EQ(at(20, 53), 200);

    // An automatic wrap moves two lines down and boxes the line it lands on:
    // laid out at (0, 19), the first box covers rows 18..26, the wrapped line's
    // rows 25..35. Column 3 is clear of every shadow pixel of the text.
    std::memset(back_buffer->pixels(), 0, 320 * 220);
    font_draw_string_boxed(1, 20, letters(61).c_str(), 255, 200, MAP_RECOLOUR);
    const int column3[] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                           1, 1, 1, 1, 1, 1, 1, 1, 1, 0}; // rows 17..36
    for (int y = 17; y <= 36; ++y) EXPECT_EQ(at(3, y), column3[y - 17]) << "wrap box, row " << y;

    gfx_set_target(nullptr);
    shade_brush = nullptr;
    gfx_free_bitmap(brush);
}

TEST_F(FontText, DrawingIntoABufferNeverLeavesIt) {
    // A 40 x 10 buffer inside guard bytes.
    std::vector<uint8_t> mem(16 + 400 + 16, BG);
    uint8_t* buf = mem.data() + 16;
    auto guards_whole = [&] {
        for (int i = 0; i < 16; ++i)
            if (mem[i] != BG || mem[16 + 400 + i] != BG) return false;
        return true;
    };
    font_draw_string_into(1, 9, "ABCDEFG", 15, 0, buf, 40, 10); // rows 8..10
    font_draw_string_into(1, -1, "AB", 15, 0, buf, 40, 10);     // rows -2..0
    font_draw_string_into(300, 5, "AB", 15, 0, buf, 40, 10);    // far right: past the end
    EXPECT_TRUE(guards_whole());
    EXPECT_EQ(buf[8 * 40 + 0], 15) << "what lies inside is still drawn";
    EXPECT_EQ(buf[9 * 40 + 1], 15);
    EXPECT_EQ(buf[8 * 40 + 6], 15);
    EXPECT_EQ(buf[0 * 40 + 2], 0) << "the shadow of the text at row -2 reaches row 0";

    // Inside the buffer a glyph past the right edge continues on the next row.
    std::fill(mem.begin(), mem.end(), BG);
    font_draw_char_into('A', 39, 2, 15, buf, 40, 10);
    EXPECT_EQ(buf[2 * 40 + 39], 15);
    EXPECT_EQ(buf[4 * 40 + 0], 15);
    EXPECT_TRUE(guards_whole());
}
