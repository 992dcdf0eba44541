// tile_editor_test.cpp -- the tile editor: its picture on the screen, painting
// in the grid, picking colours from both palettes, i, s and Esc.
//
// The editor shows no frames while it runs, so its scripts are timed in
// seconds, and buttons are pressed and released with down and up.
#include <array>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/editor_state.h"
#include "platform/mouse.h"
#include "tests/screens/screens.h"
#include "tests/support/support.h"
#include "tiles/tiles.h"
#include "tiles/tiles_edit.h"

namespace {

using screens::Screens;
using screens::tile_pixel;

constexpr int TILE = 5;

std::array<uint8_t, 256> tile_now() {
    std::array<uint8_t, 256> t{};
    std::copy(tile_set + TILE * 256, tile_set + TILE * 256 + 256, t.begin());
    return t;
}

std::array<uint8_t, 256> tile_before() {
    std::array<uint8_t, 256> t{};
    for (int p = 0; p < 256; ++p) t[p] = tile_pixel(TILE, p % 16, p / 16);
    return t;
}

TEST_F(Screens, TileEditorDrawsGridPreviewPaletteAndColourBoxes) {
    editor.current_tile = TILE;
    tile_set[TILE * 256 + 4 * 16 + 3] = 0; // pixel (3, 4)
    play({"@0.1 key esc"});
    tiles_edit();
    // Nothing is shown after the editor's last drawing: the screen is its picture.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            uint8_t c = tile_set[TILE * 256 + y * 16 + x];
            for (int k = 1; k < 8; ++k) ASSERT_EQ(screen_at(8 * x + k, 8 * y + 4), c);
            ASSERT_EQ(screen_at(280 + x, 20 + y), c) << "preview " << x << ", " << y;
        }
    // A cell's top and left edges are its own: colour 1 for pixel 0, else 0.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(screen_at(24 + k, 32), 1);
        EXPECT_EQ(screen_at(24, 32 + k), 1);
        EXPECT_EQ(screen_at(32 + k, 32), 0);
    }
    EXPECT_EQ(screen_at(128, 128), 0);
    EXPECT_EQ(screen_at(129, 60), 0);
    for (int c = 0; c < 256; ++c) {
        int x = 130 + 5 * (c / 16), y = 40 + 5 * (c % 16);
        ASSERT_EQ(screen_at(x, y), c);
        ASSERT_EQ(screen_at(x + 4, y + 4), c);
    }
    EXPECT_EQ(screen_at(50, 180), 0);
    EXPECT_EQ(screen_at(90, 190), 0);
    EXPECT_EQ(screen_at(100, 180), 15);
    EXPECT_EQ(screen_at(140, 190), 15);
    EXPECT_EQ(screen_at(141, 190), 0);
    // The driver's pointer is hidden again on the way out.
    int x, y, buttons;
    bool shown = true;
    mouse_state(x, y, buttons, shown);
    EXPECT_FALSE(shown);
}

struct EditCase {
    const char* name;
    bool cga;
    std::vector<std::string> lines;
    std::vector<std::array<int, 3>> changes; // x, y, colour of the pixels changed
    bool inverted;                           // every pixel complemented
};

TEST_F(Screens, TileEditorPaintsPicksAndKeepsOrDropsTheEdit) {
    const EditCase cases[] = {
        {"left click at the grid's last pixel",
         false,
         {"@0.1 mouse 127 127", "@0.2 down left", "@0.3 up left", "@0.4 key s"},
         {{15, 15, 0}},
         false},
        {"just right of the grid paints and picks nothing",
         false,
         {"@0.1 mouse 128 10", "@0.2 down right", "@0.3 up right", "@0.4 mouse 0 0",
          "@0.5 down right", "@0.6 up right", "@0.7 key s"},
         {{0, 0, 15}},
         false},
        {"right click on the swatch of colour 37, then paint",
         false,
         {"@0.1 mouse 142 67", "@0.2 down right", "@0.3 up right", "@0.4 mouse 8 0",
          "@0.5 down right", "@0.6 up right", "@0.7 key s"},
         {{1, 0, 37}},
         false},
        {"a left drag paints a trail",
         false,
         {"@0.1 mouse 0 64", "@0.2 down left", "@0.3 mouse 8 64", "@0.4 mouse 16 64",
          "@0.5 up left", "@0.6 key s"},
         {{0, 8, 0}, {1, 8, 0}, {2, 8, 0}},
         false},
        {"both buttons paint nothing",
         false,
         {"@0.1 mouse 20 20", "@0.2 down left", "@0.2 down right", "@0.3 up left", "@0.3 up right",
          "@0.4 key s"},
         {},
         false},
        {"i twice restores the working copy",
         false,
         {"@0.1 key i", "@0.2 key i", "@0.3 key s"},
         {},
         false},
        {"i once, then Esc, leaves the tile", false, {"@0.1 key i", "@0.2 key esc"}, {}, false},
        {"i once, then s", false, {"@0.1 key i", "@0.2 key s"}, {}, true},
        {"s at once writes the tile back unchanged", false, {"@0.1 key s"}, {}, false},
        {"capital S and I are no commands",
         false,
         {"@0.1 key I", "@0.2 key S", "@0.3 key esc"},
         {},
         false},
        {"painting, then Esc, drops the edit",
         false,
         {"@0.1 mouse 0 0", "@0.2 down left", "@0.3 up left", "@0.4 key esc"},
         {},
         false},
        {"CGA: right of the bars picks colour 0",
         true,
         {"@0.1 mouse 200 50", "@0.2 down right", "@0.3 up right", "@0.4 mouse 0 0",
          "@0.5 down right", "@0.6 up right", "@0.7 key s"},
         {{0, 0, 0}},
         false},
        {"CGA: the second bar is colour 11, the last ends at row 104",
         true,
         {"@0.1 mouse 194 57", "@0.2 down left", "@0.3 up left", "@0.4 mouse 0 0", "@0.5 down left",
          "@0.6 up left", "@0.7 mouse 130 105", "@0.8 down right", "@0.9 up right",
          "@1.0 mouse 8 0", "@1.1 down right", "@1.2 up right", "@1.3 key s"},
         {{0, 0, 11}, {1, 0, 0}},
         false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        cga_tiles = c.cga;
        editor.current_tile = TILE;
        play(c.lines);
        tiles_edit();

        std::array<uint8_t, 256> want = tile_before();
        if (c.inverted)
            for (uint8_t& p : want) p = static_cast<uint8_t>(255 - p);
        for (const auto& [x, y, colour] : c.changes)
            want[y * 16 + x] = static_cast<uint8_t>(colour);
        EXPECT_EQ(tile_now(), want);
        EXPECT_EQ(tile_set[(TILE + 1) * 256], tile_pixel(TILE + 1, 0, 0)); // others untouched
    }
}

TEST_F(Screens, TileEditorShowsAnInversionFromTheNextRedraw) {
    editor.current_tile = TILE;
    play({"@0.1 key i", "@0.2 mouse 200 150", "@0.3 down left", "@0.4 up left", "@0.5 key esc"});
    tiles_edit();
    // A click elsewhere draws nothing: the grid still shows the tile.
    EXPECT_EQ(screen_at(4, 4), tile_pixel(TILE, 0, 0));

    TearDown();
    SetUp();
    editor.current_tile = TILE;
    play({"@0.1 key i", "@0.2 mouse 8 8", "@0.3 down right", "@0.4 up right", "@0.5 key esc"});
    tiles_edit();
    EXPECT_EQ(screen_at(12, 12), 15);                         // the painted pixel
    EXPECT_EQ(screen_at(4, 4), 255 - tile_pixel(TILE, 0, 0)); // the inverted rest
    EXPECT_EQ(screen_at(280, 20), 255 - tile_pixel(TILE, 0, 0));
    EXPECT_EQ(tile_now(), tile_before()); // Esc: the tile set keeps the tile
}

TEST_F(Screens, TileEditorShowsTheDriversPointerOnEveryVisit) {
    // The driver counts its shows and hides; a visit that left the count
    // lower would keep the pointer hidden on the next one.
    v3test::TempDir shots;
    editor.current_tile = TILE;
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        std::string shot = shots / ("visit" + std::to_string(visit) + ".png");
        // Each visit's lines at seconds v + 0.1 .. v + 0.6 of the run.
        auto at = [&](int tenths) {
            return "@" + std::to_string(visit) + "." + std::to_string(tenths);
        };
        play({at(1) + " mouse 60 60", at(2) + " shot " + shot, at(3) + " mouse 140 45",
              at(4) + " down left", at(5) + " up left", at(6) + " key esc"});
        tiles_edit();
        v3test::IndexedImage img;
        ASSERT_TRUE(v3test::read_indexed_png(shot, img));
        auto light = [&](int x, int y) {
            const uint8_t* p = &img.palette[3 * img.at(x, y)];
            return p[0] + p[1] + p[2];
        };
        EXPECT_LT(light(60, 60), 60);      // the arrow's dark tip
        EXPECT_GT(light(61, 63), 3 * 200); // its light inside
        int x, y, buttons;
        bool shown = true;
        mouse_state(x, y, buttons, shown);
        EXPECT_FALSE(shown);
    }
}

TEST_F(Screens, TileEditorCgaPaletteIsFourBars) {
    cga_tiles = true;
    editor.current_tile = TILE;
    play({"@0.1 key esc"});
    tiles_edit();
    const struct {
        int y, colour;
    } rows[] = {{40, 0}, {56, 0}, {57, 11}, {72, 11}, {73, 13}, {88, 13}, {89, 15}, {104, 15}};
    for (const auto& r : rows) {
        EXPECT_EQ(screen_at(130, r.y), r.colour) << r.y;
        EXPECT_EQ(screen_at(194, r.y), r.colour) << r.y;
        EXPECT_EQ(screen_at(195, r.y), 0) << r.y;
    }
    EXPECT_EQ(screen_at(150, 105), 0);
}

} // namespace
