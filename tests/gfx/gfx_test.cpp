// gfx_test.cpp -- the drawing layer: clipping, exact line pixels, the puts and
// stretches with every MapMode, the zoom blit, that no coordinates at all
// lead a drawing operation outside its target, and that the watched
// picture's row marks cover every row a drawing call changes.
#include "gfx/gfx.h"
#include "platform/core.h"
#include "platform/host.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

// Canvas and Screen surround their pixels with this value and look for changes to it afterwards. A
// stray write shows up only if it stores something else, so tests that check the canaries should
// draw in other colours.
constexpr uint8_t CANARY = 0xA5;
// Guard bytes on each side. On the 16-pixel-wide canvas of the Guard test this is four rows, so a
// stray write further out than that is not seen by the canary check.
constexpr size_t PAD = 64;

// A Bitmap inside a block with canary bytes before and after it; its spare
// byte is a canary too. Becomes the draw target.
struct Canvas {
    // Owns the storage that bitmap points into, so a copied Canvas would still draw into the
    // original's block.
    std::vector<uint8_t> block;
    Bitmap* bitmap;
    int w, h;

    // Layout of the block: PAD canaries, the 4-byte size record, width * height pixels, one spare
    // byte, PAD canaries. Making the canvas the target also resets clip_rect, so a test that wants
    // its own clip rectangle must set it after construction. With two canvases, the one built last
    // is the target.
    Canvas(int width, int height, uint8_t fill = 0)
        : block(PAD + 4 + static_cast<size_t>(width) * height + 1 + PAD, CANARY), w(width),
          h(height) {
        bitmap = reinterpret_cast<Bitmap*>(block.data() + PAD);
        bitmap->width = static_cast<int16_t>(width);
        bitmap->height = static_cast<int16_t>(height);
        std::memset(bitmap->pixels(), fill, static_cast<size_t>(width) * height);
        gfx_set_target(bitmap);
    }
    // No bounds check: x and y must lie inside the canvas, or the reference lands in a
    // neighbouring row or the canaries.
    uint8_t& at(int x, int y) { return bitmap->pixels()[y * w + x]; }
    bool canaries_intact() const {
        // Skips the size record and the pixels, which may change. For 16 x 12 this is 4 + 192 =
        // 196 bytes, so bytes 64 to 259 are skipped and the spare byte at 260 is still compared.
        const size_t inner = 4 + static_cast<size_t>(w) * h;
        for (size_t i = 0; i < block.size(); ++i) {
            if (i >= PAD && i < PAD + inner) continue;
            if (block[i] != CANARY) return false;
        }
        return true;
    }
    // Finds drawn pixels by colour, so the canvas must have been filled with a different one. A
    // set ignores the order of drawing and cannot show that a pixel was drawn twice.
    std::set<std::pair<int, int>> pixels_of(uint8_t colour) {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == colour) out.insert({x, y});
        return out;
    }
};

// A Bitmap whose pixel (x, y) is f(x, y).
template <typename F> Bitmap* make_bitmap(int w, int h, F f) {
    // The caller releases the result with gfx_free_bitmap. Values of f are cut to their low 8
    // bits, so 256 is stored as 0, which keyed drawing treats as transparent.
    Bitmap* b = gfx_create_bitmap(static_cast<int16_t>(w), static_cast<int16_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->pixels()[y * w + x] = static_cast<uint8_t>(f(x, y));
    return b;
}

using Points = std::set<std::pair<int, int>>;

// Both corners are included and must be in ascending order: (2, 3)-(9, 7) gives 8 * 5 = 40 points,
// while swapped corners give an empty set.
Points rect_points(int x1, int y1, int x2, int y2) {
    Points p;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) p.insert({x, y});
    return p;
}

TEST(Screen, InitSelectsMode13AndTheScreenAndOnlyScreenCopiesShowFrames) {
    // Values no reset would produce, so that the check after gfx_init can tell an untouched
    // rectangle from one set to the whole screen.
    clip_rect = {1, 2, 3, 4};
    gfx_set_mode13();
    gfx_init();
    EXPECT_EQ(host_video_mode(), HOST_MODE_13H);
    EXPECT_EQ(VIDEO_MEMORY, host_linear(0xA0000));
    EXPECT_EQ(direct_screen, VIDEO_MEMORY);
    EXPECT_EQ(draw_target.pixels, VIDEO_MEMORY);
    EXPECT_EQ(draw_target.width, 320);
    EXPECT_EQ(draw_target.height, 200);
    EXPECT_EQ(screen_width, 320);
    EXPECT_EQ(screen_height, 200);
    // 19 is 0x13, the same mode that HOST_MODE_13H names.
    EXPECT_EQ(video_mode, 19);
    EXPECT_EQ(clip_rect.right, 3); // gfx_init leaves the clip rectangle alone
    EXPECT_EQ(gfx_free_memory(), host_free_memory());

    std::vector<uint8_t> frame(SCREEN_BYTES, 7), plain(SCREEN_BYTES);
    // The frame counter runs on across tests, so only differences from this starting value are
    // meaningful.
    const int64_t before = host_frames_shown();
    // A full-size copy to ordinary memory must leave the counter alone; the destination being the
    // screen is what makes a copy count as a frame.
    EXPECT_EQ(gfx_copy(plain.data(), frame.data(), SCREEN_BYTES), plain.data());
    EXPECT_EQ(host_frames_shown(), before);
    EXPECT_EQ(gfx_copy(VIDEO_MEMORY, frame.data(), SCREEN_BYTES), VIDEO_MEMORY);
    EXPECT_EQ(host_frames_shown(), before + 1);
    EXPECT_EQ(VIDEO_MEMORY[0], 7);
    EXPECT_EQ(VIDEO_MEMORY[SCREEN_BYTES - 1], 7);
    gfx_zoom_to_screen(5, 5, 2, 50, 320, 200, frame.data()); // draws nothing, shows nothing
    EXPECT_EQ(host_frames_shown(), before + 1);
    gfx_zoom_to_screen(5, 5, 50, 50, 320, 200, frame.data());
    EXPECT_EQ(host_frames_shown(), before + 2);

    // A null target selects the screen, and unlike gfx_init this does reset the clip rectangle, to
    // the inclusive corner (319, 199).
    gfx_set_target(nullptr);
    EXPECT_EQ(draw_target.pixels, VIDEO_MEMORY);
    EXPECT_EQ(clip_rect.right, 319);
    EXPECT_EQ(clip_rect.bottom, 199);
}

TEST(Bitmap, CreatedZeroFilledWithSpareByteAndSizes) {
    Bitmap* b = gfx_create_bitmap(7, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gfx_bitmap_width(b), 7);
    EXPECT_EQ(gfx_bitmap_height(b), 3);
    // The bound goes one past the 21 pixels, so index 21 is the spare byte behind them.
    for (int i = 0; i < 7 * 3 + 1; ++i) EXPECT_EQ(b->pixels()[i], 0) << i;
    gfx_free_bitmap(b);
    EXPECT_EQ(gfx_create_bitmap(-1, 5), nullptr);
    EXPECT_EQ(gfx_create_bitmap(5, -1), nullptr);
}

TEST(Target, SetTargetResetsClipToWholeBitmap) {
    Canvas c(20, 9);
    // A small rectangle, so that a target change that failed to reset it would be noticed.
    clip_rect = {3, 3, 4, 4};
    gfx_set_target(c.bitmap);
    EXPECT_EQ(clip_rect.left, 0);
    EXPECT_EQ(clip_rect.top, 0);
    // Clip edges are inclusive: 20 columns end at 19 and 9 rows at 8.
    EXPECT_EQ(clip_rect.right, 19);
    EXPECT_EQ(clip_rect.bottom, 8);
    EXPECT_EQ(draw_target.pixels, c.bitmap->pixels());
}

TEST(FillBox, ClipsToTargetAndClipRectInAnyCornerOrder) {
    struct Case {
        int x1, y1, x2, y2;
        ClipRect clip;
        Points expect;
    };
    const ClipRect whole = {0, 0, 15, 15};
    // In order: one pixel too large on two sides, corners swapped, over the top left corner,
    // wholly to the right, wholly above, cut by a clip rectangle smaller than the target, and a
    // single pixel.
    const Case cases[] = {
        {0, 0, 16, 16, whole, rect_points(0, 0, 15, 15)},
        {9, 7, 2, 3, whole, rect_points(2, 3, 9, 7)},
        {-5, -5, 2, 1, whole, rect_points(0, 0, 2, 1)},
        {16, 0, 30, 15, whole, {}},
        {0, -9, 15, -1, whole, {}},
        {0, 0, 15, 15, {4, 5, 6, 8}, rect_points(4, 5, 6, 8)},
        {7, 7, 7, 7, whole, {{7, 7}}},
    };
    for (const Case& k : cases) {
        Canvas c(16, 16);
        // Must come after the Canvas, whose constructor resets the clip rectangle to the whole
        // bitmap.
        clip_rect = k.clip;
        gfx_set_colour(9);
        gfx_fill_box(k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(c.pixels_of(9), k.expect) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
    }
}

TEST(Line, ExactPixelSets) {
    struct Case {
        int x1, y1, x2, y2;
        Points expect;
    };
    // The sets depend on the direction of drawing. After k steps along the longer axis, the
    // shorter one has moved k * minor / major, rounded down. From (0, 0) to (5, 2) step 3 gives 6
    // / 5 = 1, hence (3, 1); walking back, step 3 is (2, 1). The clipped line from (-4, 0) to (5,
    // 2) reaches x = 0 at step 4, where 8 / 9 is still 0, and x = 1 at step 5, where 10 / 9 gives
    // 1. Restarting the walk at the edge would give other pixels.
    const Case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}}},
        {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}}},
        {1, 4, 0, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}, {0, 0}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {6, 6, 6, 6, {{6, 6}}},
        {9, 3, 4, 3, rect_points(4, 3, 9, 3)},
        {2, 9, 2, 5, rect_points(2, 5, 2, 9)},
        // A horizontal line on a row outside the target draws nothing even
        // though its x range crosses the target.
        {-5, -1, 20, -1, {}},
        {-1, -5, -1, 20, {}},
        // Clipped lines keep the pixels of the whole walk.
        {-4, 0, 5, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {20, 2, 10, 0, {{15, 1}, {14, 1}, {13, 1}, {12, 1}, {11, 1}, {10, 0}}},
        {2, -6, 0, 2, {{1, 0}, {1, 1}, {0, 2}}},
    };
    for (const Case& k : cases) {
        Canvas c(16, 16);
        gfx_set_colour(7);
        gfx_line(k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(c.pixels_of(7), k.expect) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
    }
}

TEST(Rectangle, DrawsTheOutlineOnly) {
    Canvas c(16, 16);
    gfx_set_colour(4);
    gfx_rectangle(2, 3, 7, 6);
    Points expect = rect_points(2, 3, 7, 6);
    // Removes the inside from the full box: 6 * 4 = 24 points less 4 * 2 = 8 leaves an outline of
    // 16.
    for (const auto& p : rect_points(3, 4, 6, 5)) expect.erase(p);
    EXPECT_EQ(c.pixels_of(4), expect);
}

TEST(XorBox, ClipsAndUndoesItself) {
    struct Case {
        int x1, y1, x2, y2;
        Points expect;
    };
    // The second case has its y corners swapped and runs off the right side; the last two lie
    // wholly below and wholly to the left, so nothing may change.
    const Case cases[] = {
        {-3, -3, 2, 2, rect_points(0, 0, 2, 2)},
        {14, 10, 40, 3, rect_points(14, 3, 15, 10)},
        {0, 16, 15, 30, {}},
        {-9, 0, -1, 15, {}},
    };
    for (const Case& k : cases) {
        Canvas c(16, 16);
        // 7 is odd, so the 256 pixels get 256 different values and a pixel taken from the wrong
        // place cannot pass as the right one.
        for (int i = 0; i < 256; ++i) c.bitmap->pixels()[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> before(c.bitmap->pixels(), c.bitmap->pixels() + 256);
        gfx_xor_box(k.x1, k.y1, k.x2, k.y2, 15);
        Points changed;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t was = before[y * 16 + x];
                // A value XORed with 15 always differs from itself, so each pixel is clearly
                // either changed or not; one holding a third value fails the check in the else
                // branch.
                if (c.at(x, y) == (was ^ 15))
                    changed.insert({x, y});
                else
                    EXPECT_EQ(c.at(x, y), was);
            }
        EXPECT_EQ(changed, k.expect) << k.x1 << "," << k.y1;
        // The same XOR a second time restores each value, but only if both calls cover the same
        // pixels exactly once.
        gfx_xor_box(k.x1, k.y1, k.x2, k.y2, 15);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), c.bitmap->pixels()));
    }
}

TEST(PutBitmap, ClipsOnEverySideAndKeysColourZero) {
    // Source pixel (x, y) = 16 * y + x + 1, with column 5 transparent.
    Bitmap* src = make_bitmap(8, 6, [](int x, int y) { return x == 5 ? 0 : 16 * y + x + 1; });
    struct Case {
        int x, y;
    };
    // Covers each side, two corners, one put fully inside and two fully outside. At (-7, -5) only
    // source pixel (7, 5) is left, shown at (0, 0). Source values reach at most 16 * 5 + 7 + 1 =
    // 88, so the background of 200 cannot be mistaken for one.
    const Case cases[] = {{-3, 0}, {0, -4}, {12, 11}, {-7, -5}, {3, 2}, {16, 0}, {-8, 0}};
    for (bool keyed : {false, true}) {
        for (const Case& k : cases) {
            Canvas c(16, 14, 200);
            gfx_put_bitmap(k.x, k.y, src, keyed);
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Works back from the canvas pixel to the source pixel that should cover it;
                    // outside the 8 x 6 source the background must survive.
                    const int sx = x - k.x, sy = y - k.y;
                    uint8_t expect = 200;
                    if (sx >= 0 && sx < 8 && sy >= 0 && sy < 6) {
                        const uint8_t s = src->pixels()[sy * 8 + sx];
                        if (s != 0 || !keyed) expect = s;
                    }
                    ASSERT_EQ(c.at(x, y), expect) << "put at " << k.x << "," << k.y << " keyed "
                                                  << keyed << " pixel " << x << "," << y;
                }
        }
    }
    // At x = -3 an 8-pixel-wide bitmap shows its columns 3..7 at 0..4.
    Canvas c(16, 14, 200);
    gfx_put_bitmap(-3, 0, src, false);
    // x = 2 shows the transparent column 5, whose 0 must be written here because the put is not
    // keyed.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.at(x, 0), src->pixels()[x + 3]);
    EXPECT_EQ(c.at(5, 0), 200);
    // A null bitmap must be accepted; the test asks only that the call returns.
    gfx_put_bitmap(0, 0, nullptr, false);
    gfx_free_bitmap(src);
}

// Each MapMode over destination 10 11 12 13 with source 0 1 2 3, through the
// unscaled put and through a one-to-one stretch.
TEST(MapModes, EveryModeOnPutAndStretch) {
    std::vector<uint8_t> table(65536);
    // The first 256 entries add 100 and the rest are 0, so a mode that wrongly indexes past the
    // first 256 draws 0, which no expected row contains.
    for (int i = 0; i < 65536; ++i) table[i] = static_cast<uint8_t>(i < 256 ? i + 100 : 0);
    std::vector<uint8_t> blend(65536);
    // A blend table is indexed by destination * 256 + source. Destination 11 with source 1 gives
    // 11 + 2 = 13.
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) blend[d * 256 + s] = static_cast<uint8_t>(d + 2 * s);
    Bitmap* src = make_bitmap(4, 2, [](int x, int) { return x; });
    struct Case {
        int mode;
        const uint8_t* table;
        std::vector<uint8_t> expect;
    };
    // Destination 11 with source 1 shows the differences: copy and keyed look up the source (101),
    // recolour looks up the destination (111), solid gives the table's first entry (100). Except
    // in plain copy, source 0 leaves the destination's 10 alone. The modes 5 and -1 are outside
    // the known range and must draw nothing.
    const Case cases[] = {
        {MAP_COPY, table.data(), {100, 101, 102, 103}},
        {MAP_KEYED, table.data(), {10, 101, 102, 103}},
        {MAP_RECOLOUR, table.data(), {10, 111, 112, 113}},
        {MAP_BLEND, blend.data(), {10, 13, 16, 19}},
        {MAP_SOLID, table.data(), {10, 100, 100, 100}},
        {5, table.data(), {10, 11, 12, 13}},
        {-1, table.data(), {10, 11, 12, 13}},
    };
    // The stretch goes to (0, 0)-(3, 1), corners included, which is exactly the source's 4 x 2, so
    // both paths must give the same row.
    for (bool stretched : {false, true}) {
        for (const Case& k : cases) {
            Canvas c(4, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x) c.at(x, y) = static_cast<uint8_t>(10 + x);
            if (stretched)
                gfx_stretch_mapped(0, 0, 3, 1, src, k.table, k.mode);
            else
                gfx_put_mapped(0, 0, src, k.table, k.mode);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(c.at(x, y), k.expect[x])
                        << "mode " << k.mode << " stretched " << stretched << " x " << x;
        }
    }
    gfx_free_bitmap(src);
}

TEST(Stretch, DoublingRepeatsEveryPixelTwice) {
    Bitmap* src = make_bitmap(16, 16, [](int x, int y) { return 16 * y + x; });
    Canvas c(32, 32);
    gfx_stretch(0, 0, 31, 31, src, false);
    // Each source pixel has its own value from 0 to 255, so a wrong row or column cannot go
    // unnoticed.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(c.at(x, y), 16 * (y / 2) + x / 2) << x << "," << y;
    gfx_free_bitmap(src);
}

TEST(Stretch, RectangleEndingOnTheLeftOrTopEdgeIsNotDrawn) {
    Bitmap* src = make_bitmap(4, 4, [](int, int) { return 9; });
    Canvas c(8, 8);
    // Corners are inclusive, so this rectangle does reach column 0, and still nothing may appear.
    // Ending one pixel further, at x = 1, the stretch below draws both columns 0 and 1.
    gfx_stretch(-7, 0, 0, 7, src, false);
    gfx_stretch(0, -7, 7, 0, src, false);
    EXPECT_TRUE(c.pixels_of(9).empty());
    gfx_stretch(-7, 0, 1, 7, src, false);
    EXPECT_EQ(c.pixels_of(9), rect_points(0, 0, 1, 7));
    gfx_free_bitmap(src);
}

TEST(Stretch, RowFractionDriftsByOneAtEveryWrap) {
    // 8 rows onto 14: ystep 0x9249. Exact stepping would show source row 3 at
    // destination row 7; the 0xFFFF wrap has reached row 4 by then.
    Bitmap* src = make_bitmap(2, 8, [](int, int y) { return y + 1; });
    Canvas c(2, 14);
    gfx_stretch(0, 0, 1, 13, src, false);
    // Values are source row + 1. Exactly, row 7 would be 7 * 37449 = 262143, one short of 4 *
    // 65536, thus source row 3. Each wrap so far left the fraction one too high, so after three
    // wraps row 6 holds 28089; adding 37449 gives 65538, which wraps and moves on to source row 4,
    // shown as 5.
    const int expect[14] = {1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8};
    for (int y = 0; y < 14; ++y) EXPECT_EQ(c.at(0, y), expect[y]) << y;
    gfx_free_bitmap(src);
}

TEST(Stretch, ClippedTitleRectangleKeepsTheSourceMapping) {
    // The title picture: 1024 x 1024 onto (-1024, -1024)-(1340, 1224) in a
    // 320 x 220 target. Visible column X shows source column
    // (X + 1024) * xstep >> 16; the first visible row starts at
    // 1024 * ystep >> 16.
    Bitmap* cols = make_bitmap(1024, 1024, [](int x, int) { return x & 0xFF; });
    // A byte cannot number 1024 columns and rows, so each direction gets its own picture and only
    // the low 8 bits are compared.
    Bitmap* rows = make_bitmap(1024, 1024, [](int, int y) { return y & 0xFF; });
    // The inclusive rectangle is 1340 + 1024 + 1 = 2365 wide and 1224 + 1024 + 1 = 2249 high. That
    // makes xstep 28375, and visible column 0 shows source column 1024 * 28375 >> 16 = 443, stored
    // as 187.
    const int64_t xstep = 1024 * 65536 / 2365, ystep = 1024 * 65536 / 2249;
    Canvas c(320, 220);
    gfx_stretch(-1024, -1024, 1340, 1224, cols, false);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(c.at(x, 0), ((x + 1024) * xstep >> 16) & 0xFF) << x;
    gfx_stretch(-1024, -1024, 1340, 1224, rows, false);
    // Only the first visible row is compared with the plain product, here source row 466, stored
    // as 210; further down the fraction drift shown in the test above comes in.
    EXPECT_EQ(c.at(0, 0), (1024 * ystep >> 16) & 0xFF);
    EXPECT_TRUE(c.canaries_intact());
    gfx_free_bitmap(cols);
    gfx_free_bitmap(rows);
}

TEST(Stretch, KeyedSkipsColourZero) {
    Bitmap* src = make_bitmap(2, 2, [](int x, int y) { return (x + y) % 2 ? 6 : 0; });
    Canvas c(4, 4, 50);
    gfx_stretch(0, 0, 3, 3, src, true);
    EXPECT_EQ(c.at(0, 0), 50);
    // Column 2 maps to source pixel (1, 0), which is 6. Pixel (3, 3) maps to source (1, 1), which
    // is 0, and so keeps the background.
    EXPECT_EQ(c.at(2, 0), 6);
    EXPECT_EQ(c.at(3, 3), 50);
    gfx_free_bitmap(src);
}

// A recolouring brush without colour 0 darkens exactly the pixels the
// stepped blit covers: the same rectangles through MAP_BLEND with a table
// that recolours whatever the brush pixel (the stepping path) give the same
// target, for rectangles in any corner order, clipped on every side, and
// with a clip rectangle set by hand.
// The recolouring of whole rows (in its vector form where the processor
// has one, and in its portable form), against the blit that steps through
// the brush: canvases narrower and wider than the vector form's 64 pixels.
TEST(Stretch, RecolourWithAnInkedBrushMatchesTheSteppedBlit) {
    // Values run from 1 to 200, so the brush has no transparent pixel.
    Bitmap* brush = make_bitmap(16, 16, [](int x, int y) { return 1 + (x * y) % 200; });
    std::vector<uint8_t> shade(256), blend(65536);
    for (int i = 0; i < 256; ++i) shade[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    // The high byte of the index is the destination, so the result ignores the brush: destination
    // 2 becomes shade[2] = 17 whatever the source.
    for (int i = 0; i < 65536; ++i)
        blend[static_cast<size_t>(i)] = shade[static_cast<size_t>(i >> 8)];
    uint32_t seed = 5;
    // A fixed seed repeats the same trials on every run, so a failing trial number can be
    // reproduced. n must be above zero, as it is the divisor.
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    struct Size {
        int w, h;
    };
    for (bool vectors : {true, false})
        for (const Size size : {Size{37, 23}, Size{203, 11}}) {
            SCOPED_TRACE(testing::Message() << "vectors " << vectors << ", " << size.w << " wide");
            host_allow_vector_code(vectors);
            const int w = size.w, h = size.h;
            Canvas fast(w, h), stepped(w, h);
            for (int trial = 0; trial < 2000; ++trial) {
                // Both canvases start each trial with the same random pixels, so any later
                // difference comes from the blits.
                for (int i = 0; i < w * h; ++i)
                    fast.bitmap->pixels()[i] = stepped.bitmap->pixels()[i] =
                        static_cast<uint8_t>(rnd(256));
                // Corners run from 12 left of the canvas to 10 past its width, and from 9 above to
                // 7 past its height, in either order.
                const int x1 = rnd(w + 23) - 12, y1 = rnd(h + 17) - 9;
                const int x2 = rnd(w + 23) - 12, y2 = rnd(h + 17) - 9;
                // Three trials in four clip to the whole canvas. The others use a hand-set
                // rectangle whose right and bottom edges may lie beyond the canvas.
                const ClipRect clip =
                    rnd(4)
                        ? ClipRect{0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)}
                        : ClipRect{static_cast<int16_t>(rnd(10)), static_cast<int16_t>(rnd(5)),
                                   static_cast<int16_t>(w / 2 + rnd(w)),
                                   static_cast<int16_t>(h / 2 + rnd(h))};
                gfx_set_target(fast.bitmap);
                // Setting the target resets the clip rectangle, so it has to be set again for each
                // of the two canvases.
                clip_rect = clip;
                gfx_stretch_mapped(x1, y1, x2, y2, brush, shade.data(), MAP_RECOLOUR);
                gfx_set_target(stepped.bitmap);
                clip_rect = clip;
                gfx_stretch_mapped(x1, y1, x2, y2, brush, blend.data(), MAP_BLEND);
                ASSERT_EQ(std::memcmp(fast.bitmap->pixels(), stepped.bitmap->pixels(),
                                      static_cast<size_t>(w * h)),
                          0)
                    << x1 << "," << y1 << " " << x2 << "," << y2 << " trial " << trial;
            }
            EXPECT_TRUE(fast.canaries_intact());
        }
    // The switch is global, so it is turned on again for the tests that follow.
    host_allow_vector_code(true);
    gfx_free_bitmap(brush);
}

// Random calls of every drawing operation on a watched picture, on a target
// that lies inside it from its fourth row on, and on the screen: each row
// the call changed is marked (and the rows it could not reach are not), and
// changes to the screen are counted.
TEST(RowMarks, EveryDrawingCallMarksTheRowsItChanges) {
    constexpr int W = 40, H = 30;
    Canvas canvas(W, H);
    gfx_watch_rows(canvas.bitmap);
    EXPECT_EQ(row_marks.pixels, canvas.bitmap->pixels());
    // A newly watched picture starts with all its rows marked.
    for (int y = 0; y < H; ++y) EXPECT_TRUE(row_marks.written.has(y));
    // Rows 3.. of the canvas as a bitmap of their own (its record just before them).
    std::vector<uint8_t> saved(4);
    // The inner bitmap's pixels must begin at row 3, so its 4-byte record lies on the last four
    // pixels of row 2, at offsets 116 to 119.
    uint8_t* inner_at = canvas.bitmap->pixels() + 3 * W - 4;
    std::memcpy(saved.data(), inner_at, 4);
    Bitmap* src = make_bitmap(9, 7, [](int x, int y) { return (x * 3 + y) % 5 == 0 ? 0 : x + y; });
    // With no zero pixel, this brush lets the mapped stretch take its whole-row recolouring as
    // well as the path through src.
    Bitmap* inked = make_bitmap(5, 5, [](int, int) { return 7; });
    std::vector<uint8_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 13 + 1);
    uint32_t seed = 3;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    std::vector<uint8_t> before(W * H);
    for (int trial = 0; trial < 4000; ++trial) {
        const int op = rnd(9), target = rnd(6);
        const int x1 = rnd(W + 20) - 10, y1 = rnd(H + 20) - 10;
        const int x2 = rnd(W + 20) - 10, y2 = rnd(H + 20) - 10;
        SCOPED_TRACE(testing::Message() << "op " << op << " target " << target << " at " << x1
                                        << "," << y1 << " " << x2 << "," << y2);
        Bitmap* inner = nullptr;
        if (target == 0) {
            std::memcpy(saved.data(), inner_at, 4);
            inner = reinterpret_cast<Bitmap*>(inner_at);
            inner->width = W;
            inner->height = H - 3;
        }
        // Must come before the random fill, which overwrites the inner bitmap's record along with
        // the rest of the canvas.
        gfx_set_target(target == 0 ? inner : canvas.bitmap);
        for (int i = 0; i < W * H; ++i) canvas.bitmap->pixels()[i] = static_cast<uint8_t>(rnd(256));
        std::memcpy(before.data(), canvas.bitmap->pixels(), before.size());
        // Here and after the drawing call the four record bytes are set to the same saved values,
        // so they never count as a change in row 2.
        if (target == 0) std::memcpy(before.data() + 3 * W - 4, saved.data(), 4);
        // Cleared last, just before the call, so that only marks made by the call itself remain.
        // The random fill writes to the pixels directly.
        row_marks.written.clear();
        gfx_set_colour(static_cast<uint8_t>(1 + rnd(255)));
        switch (op) {
        case 0:
            gfx_fill_box(x1, y1, x2, y2);
            break;
        case 1:
            gfx_line(x1, y1, x2, y2);
            break;
        case 2:
            gfx_rectangle(x1, y1, x2, y2);
            break;
        case 3:
            gfx_xor_box(x1, y1, x2, y2, 0x5A);
            break;
        case 4:
            gfx_put_bitmap(x1, y1, src, rnd(2) != 0);
            break;
        case 5:
            gfx_put_mapped(x1, y1, src, table.data(), rnd(5));
            break;
        case 6:
            gfx_stretch(x1, y1, x2, y2, src, rnd(2) != 0);
            break;
        case 7:
            gfx_stretch_mapped(x1, y1, x2, y2, rnd(2) ? src : inked, table.data(), rnd(5));
            break;
        default: {
            // at is at most 1199, so the second rnd gets at least 1 and the copy ends inside the
            // canvas. The limit of 63 is the size of src, 9 * 7 bytes.
            const int at = rnd(W * H), n = rnd(W * H - at);
            gfx_copy(canvas.bitmap->pixels() + at, src->pixels(), std::min(n, 63));
            break;
        }
        }
        if (target == 0) std::memcpy(inner_at, saved.data(), 4);
        for (int y = 0; y < H; ++y) {
            const bool changed =
                std::memcmp(before.data() + y * W, canvas.bitmap->pixels() + y * W, W) != 0;
            // One direction only: a marked row may be unchanged, for instance when a call writes
            // the value already there.
            if (changed) {
                ASSERT_TRUE(row_marks.written.has(y)) << "row " << y;
            }
            // The inner target begins at row 3, so drawing on it cannot reach rows 0 to 2. The
            // copy is exempt because it takes an address in the canvas and pays no heed to the
            // target.
            if (target == 0 && y < 3 && op != 8) {
                ASSERT_FALSE(row_marks.written.has(y)) << "row " << y;
            }
        }
    }
    EXPECT_TRUE(canvas.canaries_intact());

    // The screen: drawing on it and showing frames count as changes to it.
    gfx_init();
    uint64_t changes = gfx_screen_changes;
    gfx_set_target(nullptr);
    gfx_fill_box(0, 0, 3, 3);
    EXPECT_GT(gfx_screen_changes, changes);
    changes = gfx_screen_changes;
    gfx_set_target(canvas.bitmap);
    gfx_fill_box(0, 0, 3, 3);
    // Drawing on a bitmap, even the watched one, is no change to the screen.
    EXPECT_EQ(gfx_screen_changes, changes);
    RowSet rows;
    // The end is exclusive: rows 5 to 8 are shown. Rows 4 to 9 are set to 1 beforehand, so rows 4
    // and 9 prove that neither neighbour is touched.
    rows.add(5, 9);
    const std::vector<uint8_t> frame(SCREEN_BYTES, 9);
    std::memset(VIDEO_MEMORY + 4 * 320, 1, 6 * 320);
    gfx_show_rows(frame.data(), rows);
    EXPECT_EQ(VIDEO_MEMORY[4 * 320 + 319], 1);
    EXPECT_EQ(VIDEO_MEMORY[5 * 320], 9);
    EXPECT_EQ(VIDEO_MEMORY[8 * 320 + 319], 9);
    EXPECT_EQ(VIDEO_MEMORY[9 * 320], 1);
    EXPECT_GT(gfx_screen_changes, changes);
    // Ends the watch while the canvas still exists, since row_marks points at its pixels.
    gfx_watch_rows(nullptr);
    gfx_free_bitmap(src);
    gfx_free_bitmap(inked);
}

// direct_screen pointed at a 320 x 200 buffer between canaries.
struct Screen {
    std::vector<uint8_t> block = std::vector<uint8_t>(PAD + SCREEN_BYTES + PAD, CANARY);
    // Initialised before the constructor body redirects direct_screen, so it holds the pointer
    // that the destructor puts back. Screens must therefore end in reverse order of creation, as
    // scoped objects do.
    uint8_t* saved = direct_screen;
    Screen() {
        std::memset(block.data() + PAD, 0, SCREEN_BYTES);
        direct_screen = block.data() + PAD;
    }
    ~Screen() { direct_screen = saved; }
    uint8_t at(int x, int y) const { return block[PAD + y * 320 + x]; }
    bool canaries_intact() const {
        // One index walks both pads, the one before the pixels and the one behind them.
        for (size_t i = 0; i < PAD; ++i)
            if (block[i] != CANARY || block[PAD + SCREEN_BYTES + i] != CANARY) return false;
        return true;
    }
};

TEST(Zoom, SkipsNarrowCallsAndRowsAboveTheScreen) {
    // Source pixel (x, y) = y + 1 (rows) or x & 0xFF (columns), 320 x 200.
    std::vector<uint8_t> by_row(SCREEN_BYTES), by_col(SCREEN_BYTES);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Rows hold 1 to 200, never 0, so a 0 on the screen means that nothing was drawn
            // there.
            by_row[y * 320 + x] = static_cast<uint8_t>(y + 1);
            by_col[y * 320 + x] = static_cast<uint8_t>(x & 0xFF);
        }
    {
        Screen s;
        // A width of 2 and, in the next call, a height of 2 are each enough to make the zoom draw
        // nothing.
        gfx_zoom_to_screen(10, 10, 2, 100, 320, 200, by_row.data());
        gfx_zoom_to_screen(10, 10, 100, 2, 320, 200, by_row.data());
        EXPECT_EQ(s.at(10, 10), 0);
    }
    {
        // With y = -10 the first ten rows are skipped and the source still
        // advanced for them.
        Screen s;
        gfx_zoom_to_screen(0, -10, 320, 200, 320, 200, by_row.data());
        // Screen row 0 shows source row 10, whose value is 11. The 200-row picture then ends at
        // screen row 189, and the rows below keep their 0.
        for (int y = 0; y < 190; ++y) ASSERT_EQ(s.at(5, y), y + 11) << y;
        for (int y = 190; y < 200; ++y) ASSERT_EQ(s.at(5, y), 0) << y;
    }
    {
        // A negative x keeps the mapping of the visible columns.
        Screen s;
        gfx_zoom_to_screen(-10, 0, 320, 200, 320, 200, by_col.data());
        for (int x = 0; x < 310; ++x) ASSERT_EQ(s.at(x, 3), (x + 10) & 0xFF) << x;
        EXPECT_EQ(s.at(310, 3), 0);
        EXPECT_TRUE(s.canaries_intact());
    }
    {
        // The editor's last zoom step, (1, 1, 318, 198): the whole frame
        // squeezed inside a one-pixel border that is left alone.
        Screen s;
        gfx_zoom_to_screen(1, 1, 318, 198, 320, 200, by_row.data());
        EXPECT_EQ(s.at(0, 0), 0);
        EXPECT_EQ(s.at(1, 1), 1);
        // The last of the 198 rows is number 197, and 197 * 200 / 198 rounds down to source row
        // 198, which holds 199.
        EXPECT_EQ(s.at(318, 198), 199);
        EXPECT_EQ(s.at(319, 199), 0);
    }
}

// Huge, negative and mixed coordinates, a hand-set clip rectangle larger than
// the target, and huge stretch rectangles: nothing is written outside the
// target (or the screen) and every call returns promptly.
TEST(Guard, NoCoordinatesWriteOutsideTheTarget) {
    // Both int limits, values at and past the 16-bit range, and values around the 16 x 12 canvas:
    // 11 is its last row and 16 the first column outside.
    const int values[] = {INT_MIN, -70000, -32768, -1000, -17,   -1,    0,
                          5,       11,     16,     1000,  32767, 70000, INT_MAX};
    std::vector<uint8_t> table(65536, 3);
    Bitmap* small = make_bitmap(5, 3, [](int x, int y) { return x + y + 1; });
    Bitmap* big = make_bitmap(40, 40, [](int x, int) { return x % 3; });
    Canvas c(16, 12, 1);
    for (int pass = 0; pass < 2; ++pass) {
        gfx_set_target(c.bitmap);
        // Set after the target, which would reset it. A clip rectangle reaching beyond the canvas
        // must not widen what may be written.
        if (pass == 1) clip_rect = {-100, -100, 30000, 30000};
        gfx_set_colour(2);
        for (int x1 : values)
            for (int y1 : values) {
                gfx_put_bitmap(x1, y1, big, false);
                gfx_put_bitmap(x1, y1, small, true);
                for (int mode = MAP_COPY; mode <= MAP_SOLID; ++mode)
                    gfx_put_mapped(x1, y1, big, table.data(), mode);
                // With 14 values for each of four coordinates this makes 38416 rectangles per
                // pass, so a call whose time grew with the size of the coordinates would be felt
                // here.
                for (int x2 : values)
                    for (int y2 : values) {
                        gfx_fill_box(x1, y1, x2, y2);
                        gfx_line(x1, y1, x2, y2);
                        gfx_rectangle(x1, y1, x2, y2);
                        gfx_xor_box(x1, y1, x2, y2, 0x55);
                        gfx_stretch(x1, y1, x2, y2, big, false);
                        gfx_stretch(x1, y1, x2, y2, small, true);
                        gfx_stretch_mapped(x1, y1, x2, y2, small, table.data(), MAP_BLEND);
                    }
            }
        // Checked once per pass, so a failure names the pass but not the coordinates that caused
        // it.
        ASSERT_TRUE(c.canaries_intact()) << "pass " << pass;
    }
    // Redirects direct_screen for the zoom calls below, so that writes just outside the 320 x 200
    // screen hit canaries.
    Screen s;
    std::vector<uint8_t> src(256 * 256, 4);
    for (int x : values)
        for (int y : values)
            for (int w : {3, 7, 320, 100000, INT_MAX})
                for (int h : {3, 199, 200000, INT_MAX})
                    gfx_zoom_to_screen(x, y, w, h, 256, 256, src.data());
    EXPECT_TRUE(s.canaries_intact());
    gfx_free_bitmap(small);
    gfx_free_bitmap(big);
}

} // namespace
