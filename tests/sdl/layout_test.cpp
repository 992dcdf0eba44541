// layout_test.cpp -- the letterbox and the window <-> screen mapping.
#include "platform/sdl/sdl_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FitCase {
    int area_w, area_h, aspect_w, aspect_h;
    SdlRect want;
};

TEST(SdlLayout, FitsTheLargestCentredRectangle) {
    const FitCase cases[] = {
        {640, 480, 4, 3, {0, 0, 640, 480}},       // exact 4:3 window
        {1920, 1080, 4, 3, {240, 0, 1440, 1080}}, // wide full screen: bars left and right
        {640, 600, 4, 3, {0, 60, 640, 480}},      // tall window: bars above and below
        {641, 481, 4, 3, {0, 0, 641, 480}},       // odd sizes round down, never overflow
        {640, 400, 320, 200, {0, 0, 640, 400}},   // square pixels
        {1920, 1080, 320, 200, {96, 0, 1728, 1080}}, {0, 0, 4, 3, {0, 0, 0, 0}}, // minimised window
    };
    for (const FitCase& c : cases) {
        SdlRect got = sdl_fit_rect(c.area_w, c.area_h, c.aspect_w, c.aspect_h);
        EXPECT_EQ(got.x, c.want.x) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(got.y, c.want.y) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(got.w, c.want.w) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(got.h, c.want.h) << c.area_w << "x" << c.area_h;
    }
}

// The editor scrolls when the pointer touches x = 0, x = 319, y = 0 or
// y = 199, so the window's outermost pixels, the bars and anything outside
// the window must give exactly those edges.
TEST(SdlLayout, EdgesAreReachableInWindowsAndFullScreen) {
    struct Area {
        int w, h, aspect_w, aspect_h;
    };
    const Area areas[] = {
        {320, 240, 4, 3},   {640, 480, 4, 3},  {1280, 960, 4, 3},    {1919, 1079, 4, 3},
        {1920, 1080, 4, 3}, {800, 1000, 4, 3}, {640, 400, 320, 200}, {333, 211, 320, 200},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(testing::Message()
                     << a.w << "x" << a.h << " " << a.aspect_w << ":" << a.aspect_h);
        const SdlRect r = sdl_fit_rect(a.w, a.h, a.aspect_w, a.aspect_h);
        int sx = -1, sy = -1;
        sdl_window_to_screen(r, 0, 0, sx, sy); // window corner (maybe over a bar)
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 0);
        sdl_window_to_screen(r, a.w - 1, a.h - 1, sx, sy); // opposite window corner
        EXPECT_EQ(sx, 319);
        EXPECT_EQ(sy, 199);
        sdl_window_to_screen(r, r.x, r.y, sx, sy); // the picture's first pixel
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 0);
        sdl_window_to_screen(r, r.x + r.w - 1, r.y + r.h - 1, sx, sy); // its last
        EXPECT_EQ(sx, 319);
        EXPECT_EQ(sy, 199);
        sdl_window_to_screen(r, -50, a.h + 50, sx, sy); // dragged outside the window
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 199);
        sdl_window_to_screen(r, a.w + 50, -50, sx, sy);
        EXPECT_EQ(sx, 319);
        EXPECT_EQ(sy, 0);
        // One step inside the picture's edge is no longer the edge.
        sdl_window_to_screen(r, r.x + (r.w + 319) / 320, r.y + (r.h + 199) / 200, sx, sy);
        EXPECT_EQ(sx, 1);
        EXPECT_EQ(sy, 1);
    }
}

TEST(SdlLayout, ScreenToWindowRoundTripsAndIsMonotonic) {
    const SdlRect rects[] = {
        sdl_fit_rect(320, 240, 4, 3),     sdl_fit_rect(1280, 960, 4, 3),
        sdl_fit_rect(1920, 1080, 4, 3),   sdl_fit_rect(700, 550, 4, 3),
        sdl_fit_rect(640, 400, 320, 200), sdl_fit_rect(1000, 700, 320, 200),
    };
    for (const SdlRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        int prev_wx = -1, prev_wy = -1;
        for (int s = 0; s < 320; ++s) {
            int wx = 0, wy = 0, sx = 0, sy = 0;
            sdl_screen_to_window(r, s, s % 200, wx, wy);
            EXPECT_GE(wx, r.x);
            EXPECT_LT(wx, r.x + r.w);
            sdl_window_to_screen(r, wx, wy, sx, sy);
            ASSERT_EQ(sx, s);
            ASSERT_EQ(sy, s % 200);
            EXPECT_GT(wx, prev_wx);
            if (s < 200) {
                EXPECT_GT(wy, prev_wy);
            }
            prev_wx = wx;
            prev_wy = wy;
        }
    }
}

TEST(SdlLayout, DefaultScale) {
    EXPECT_EQ(sdl_default_scale(1280, 1024 - 48, 320, 240), 4);
    EXPECT_EQ(sdl_default_scale(1920, 1080 - 48, 320, 240), 4);
    EXPECT_EQ(sdl_default_scale(1920, 1080 - 48, 320, 200), 5);
    EXPECT_EQ(sdl_default_scale(300, 200, 320, 240), 1); // tiny desktop: still a window
}

TEST(SdlLayout, OnlyPixelsThatStraddleTwoCellsMixThem) {
    std::vector<SdlTap> taps;
    // A whole factor: every window pixel shows one cell.
    sdl_sharp_taps(320, 1280, taps);
    for (int x = 0; x < 1280; ++x) {
        ASSERT_EQ(taps[static_cast<size_t>(x)].cell, x / 4) << x;
        ASSERT_EQ(taps[static_cast<size_t>(x)].weight, 256) << x;
    }
    // 200 rows in 960 (the 4:3 stretch, 4.8 rows each): a mixed row at each
    // boundary that falls inside a window row, every fifth boundary exact.
    sdl_sharp_taps(200, 960, taps);
    struct Case {
        int y, cell, weight;
    };
    for (const Case& c : {Case{0, 0, 256}, Case{3, 0, 256}, Case{4, 0, 204}, Case{5, 1, 256},
                          Case{9, 1, 153}, Case{23, 4, 256}, Case{24, 5, 256}, Case{959, 199, 256}})
        EXPECT_TRUE(taps[static_cast<size_t>(c.y)].cell == c.cell &&
                    taps[static_cast<size_t>(c.y)].weight == c.weight)
            << c.y << ": " << taps[static_cast<size_t>(c.y)].cell << " "
            << taps[static_cast<size_t>(c.y)].weight;
    int mixed = 0;
    for (const SdlTap& t : taps) mixed += t.weight != 256;
    EXPECT_EQ(mixed, 160);
    // Shrinking (the text screen in a small window): the cell under each
    // pixel's middle, never past the last.
    sdl_sharp_taps(400, 240, taps);
    EXPECT_EQ(taps[0].cell, 0);
    EXPECT_EQ(taps[239].cell, 399);
    for (const SdlTap& t : taps) EXPECT_EQ(t.weight, 256);
}

} // namespace
