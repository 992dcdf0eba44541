// gem_test.cpp -- the gem peer map and the map overview over the editor.
#include <gtest/gtest.h>

#include <vector>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/editor_state.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/core.h"
#include "tests/views/world.h"
#include "views/gem.h"

namespace {

using viewstest::fill_map;
using viewstest::fill_tiles;

std::vector<std::vector<uint8_t>> screens;
void look() {
    screens.emplace_back(VIDEO_MEMORY, VIDEO_MEMORY + SCREEN_BYTES);
}

class MapViews : public ::testing::Test {
  protected:
    void SetUp() override {
        screens.clear();
        viewstest::reset_world();
        // Every tile of many colours, so new samples show; tile 0 is colour 0.
        fill_tiles([](int t, int x, int y) {
            return static_cast<uint8_t>(t == 0 ? 0 : 32 + (t * 7 + x * 3 + y * 5) % 200);
        });
        fill_map([](int x, int y) { return x < 8 ? 0 : (x + y) % 80; });
        app_srand(3);
    }
    void TearDown() override { host_core_reset(); }
};

TEST_F(MapViews, GemMapGlittersUntilAKey) {
    // 33 zoom steps in, then the loop's frames.
    viewstest::start_script({"@f40 quit", "@f41 quit", "@f44 key q"});
    viewstest::set_probe(look);
    gem_run();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0], screens[1]);
    EXPECT_FALSE(input_kbhit()); // the key was read
    // The zoom back out: 33 more frames.
    EXPECT_EQ(host_frames_shown(), 44 + 33);
}

TEST_F(MapViews, OverviewFollowsThePointerAndEndsOnTheRelease) {
    viewstest::start_script(
        {"@f2 mouse 319 199", "@f4 down left", "@f6 quit", "@f7 quit", "@f9 up left"});
    viewstest::set_probe(look);
    gem_navigate();
    // The press did not end it; the release did.
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_GE(host_frames_shown(), 9);
    EXPECT_EQ(editor.view_x, 63);
    EXPECT_EQ(editor.view_y, 49);
    // The same overview for the whole visit.
    EXPECT_EQ(screens[0], screens[1]);
    // Colour 0 of the texture shows as 31 (the left columns of the map).
    EXPECT_EQ(screens[0][100 * 320 + 10], 31);
}

TEST_F(MapViews, OverviewAtTheTopLeftCornerAndEndedByAKey) {
    viewstest::start_script({"@f2 mouse 0 0", "@f5 key a", "@f5 key b"});
    editor.view_x = 20;
    editor.view_y = 20;
    gem_navigate();
    EXPECT_EQ(editor.view_x, 0);
    EXPECT_EQ(editor.view_y, 0);
    ASSERT_TRUE(input_kbhit());
    EXPECT_EQ(input_getch(), 'b');
}

} // namespace
