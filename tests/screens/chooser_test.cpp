// chooser_test.cpp -- the tile chooser: which tile a click picks, what
// cancels, the page while it waits and the chosen tile under the held button.
#include <string>

#include "app/state.h"
#include "editor/editor_state.h"
#include "sound/sound.h"
#include "tests/screens/screens.h"
#include "tests/support/support.h"
#include "tiles/tiles.h"
#include "tiles/tiles_choose.h"

namespace {

using screens::Screens;
using screens::tile_pixel;

TEST_F(Screens, ChooserClickPicksTheTileUnderItOrCancels) {
    struct Case {
        int x, y;
        int tile;   // current_tile afterwards; 42 is the one before
        int effect; // the effect the click played
    };
    const Case cases[] = {
        {60, 40, 0, EFFECT_CLICK},   {219, 167, 79, EFFECT_CLICK}, {75, 56, 10, EFFECT_CLICK},
        {100, 168, 42, EFFECT_DROP}, {59, 100, 42, EFFECT_DROP},   {220, 100, 42, EFFECT_DROP},
        {150, 3, 42, EFFECT_DROP},   {300, 100, 42, EFFECT_DROP},  {0, 0, 42, EFFECT_DROP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "click at " << c.x << ", " << c.y);
        TearDown();
        SetUp();
        editor.current_tile = 42;
        play({"@f2 mouse " + std::to_string(c.x) + " " + std::to_string(c.y), "@f3 click left"});
        tiles_choose();
        EXPECT_EQ(editor.current_tile, c.tile);
        EXPECT_EQ(editor.current_effect, c.effect);
        // The chooser returns with the release, one frame after the press.
        EXPECT_LE(frames(), 5);
    }
}

TEST_F(Screens, ChooserShowsThePageAndThenTheChosenTileUnderThePointer) {
    v3test::TempDir shots;
    std::string page = shots / "page.png", next = shots / "next.png", held = shots / "held.png";
    play({"@f2 mouse 30 100", "@f3 shot " + page, "@f4 shot " + next, "@f5 mouse 75 56",
          "@f6 down left", "@f8 mouse 150 100", "@f10 shot " + held, "@f11 up left"});
    tiles_choose();
    EXPECT_EQ(editor.current_tile, 10);

    v3test::IndexedImage a, b, c;
    ASSERT_TRUE(v3test::read_indexed_png(page, a));
    ASSERT_TRUE(v3test::read_indexed_png(next, b));
    ASSERT_TRUE(v3test::read_indexed_png(held, c));

    // While waiting: the blank menu bar, the bare strip, grey around the page,
    // the 80 tiles at 60 + 16c, 40 + 16r, and the pointer tile at the mouse.
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(a.at(x, 0), 7);
        EXPECT_EQ(a.at(x, 6), 7);
        EXPECT_EQ(a.at(x, 7), 15);
    }
    for (int y = 8; y < 200; y += 7) EXPECT_EQ(a.at(300, y), screens::STRIP_COLOUR) << y;
    EXPECT_EQ(a.at(59, 100), 7);
    EXPECT_EQ(a.at(220, 100), 7);
    EXPECT_EQ(a.at(100, 168), 7);
    for (int t = 0; t < 80; ++t) {
        bool flows = t == 0 || (t >= 32 && t <= 34);
        int left = 60 + 16 * (t % 10), top = 40 + 16 * (t / 10);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (!flows) {
                    ASSERT_EQ(a.at(left + x, top + y), tile_pixel(t, x, y)) << "tile " << t;
                } else {
                    // One row further down on the next frame.
                    ASSERT_EQ(b.at(left + x, top + (y + 1) % 16), a.at(left + x, top + y))
                        << "flowing tile " << t;
                }
            }
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(a.at(30 + x, 100 + y), tile_pixel(80, x, y));

    // Held after the click: the prepared frame without the page, the chosen
    // tile following the mouse.
    EXPECT_EQ(c.at(60, 40), 7);
    EXPECT_EQ(c.at(75, 56), 7);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(c.at(150 + x, 100 + y), tile_pixel(10, x, y));
}

TEST_F(Screens, TilePageDrawsTheEightyTilesOpaquely) {
    tile_set[5 * 256 + 17] = 0; // colour 0 is copied too
    back_buffer->pixels()[(40 + 1) * 320 + 60 + 16 * 5 + 1] = 99;
    tiles_draw_page();
    EXPECT_EQ(back_buffer->pixels()[(40 + 1) * 320 + 60 + 16 * 5 + 1], 0);
    EXPECT_EQ(back_buffer->pixels()[(40 + 16 * 7 + 15) * 320 + 60 + 16 * 9 + 15],
              tile_pixel(79, 15, 15));
    EXPECT_EQ(back_buffer->pixels()[39 * 320 + 60], 0);   // above the page
    EXPECT_EQ(back_buffer->pixels()[168 * 320 + 219], 0); // below it
}

} // namespace
