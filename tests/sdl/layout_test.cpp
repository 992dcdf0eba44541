// layout_test.cpp -- the letterbox and the window <-> screen mapping.
#include "platform/sdl/sdl_layout.h"

#include <gtest/gtest.h>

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

TEST(SdlLayout, DefaultScaleAndPrescale) {
    EXPECT_EQ(sdl_default_scale(1280, 1024 - 48, 320, 240), 4);
    EXPECT_EQ(sdl_default_scale(1920, 1080 - 48, 320, 240), 4);
    EXPECT_EQ(sdl_default_scale(1920, 1080 - 48, 320, 200), 5);
    EXPECT_EQ(sdl_default_scale(300, 200, 320, 240), 1); // tiny desktop: still a window

    // The sharp step covers the target so the smoothed step only shrinks.
    EXPECT_EQ(sdl_prescale_factor(320, 1280, 0), 4);
    EXPECT_EQ(sdl_prescale_factor(200, 960, 0), 5);     // 4:3 stretch: 1000 rows shrunk to 960
    EXPECT_EQ(sdl_prescale_factor(320, 100, 0), 1);     // smaller than the picture
    EXPECT_EQ(sdl_prescale_factor(320, 8000, 2048), 6); // within the renderer's texture limit
}

} // namespace
