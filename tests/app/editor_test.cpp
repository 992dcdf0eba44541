// editor_test.cpp -- the editor's main loop and menus, driven end to end
// through scripts on the fixture data folder: painting and saving, edge
// scrolling, the balloon, the strip, the grid, the keys, the menus' geometry
// and choices, loading maps and quitting.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/app/fixture.h"
#include "tests/support/support.h"

namespace {

using v3test::IndexedImage;
using v3test::RunResult;
using v3test::TempDir;

struct EditorRun {
    TempDir dir, shots;
    RunResult result;

    // Starts the editor on the fixture (without the title) with the script;
    // `prepare` may change the data folder first.
    explicit EditorRun(const std::string& script, std::vector<std::string> args = {},
                       const std::function<void(const TempDir&)>& prepare = nullptr) {
        apptest::write_fixture(dir.path);
        if (prepare) prepare(dir);
        args.insert(args.begin(), "-skip");
        result = v3test::run_script(dir, shots.path, script, args);
    }
    IndexedImage shot(const std::string& name) const { return v3test::read_shot(shots / name); }
};

// Tiles the editor animates while it runs; their pixels depend on the passes.
bool animated(int t) {
    return t == 0 || (t >= 32 && t <= 34) || t == 12 || t == 79 || (t >= 16 && t <= 30) ||
           (t >= 64 && t <= 78) || t == 6 || t == 7 || t == 11;
}

// The fixture map's pixel at map pixel (px, py) (wrapping), -1 on an
// animated tile.
int map_pixel(int px, int py) {
    px = ((px % 1024) + 1024) % 1024;
    py = ((py % 1024) + 1024) % 1024;
    int tile = apptest::fixture_map_tile(px / 16, py / 16);
    if (animated(tile)) return -1;
    return apptest::fixture_tile_pixel(tile, px % 16, py % 16);
}

// What the view shows at screen (x, y) with cell (vx, vy) at its top left,
// the view origin at (left, top) and the scroll offsets (dx, dy).
int view_pixel(int x, int y, int vx = 36, int vy = 13, int dx = 0, int dy = 0, int left = 0,
               int top = 8) {
    return map_pixel(16 * vx + dx + x - left, 16 * vy + dy + y - top);
}

int tile_pixel(int t, int x, int y) {
    return animated(t) ? -1 : apptest::fixture_tile_pixel(t, x, y);
}

// Counts the pixels of the rectangle that differ from want(x, y) (-1: any).
int wrong_pixels(const IndexedImage& img, int x0, int y0, int x1, int y1,
                 const std::function<int(int, int)>& want) {
    int wrong = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int w = want(x, y);
            if (w >= 0 && img.at(x, y) != w) ++wrong;
        }
    return wrong;
}

// The strip's seven slots around `current`.
void expect_strip(const IndexedImage& img, int current) {
    for (int k = 0; k < 7; ++k) {
        int t = (current + k - 3 + 80) % 80;
        EXPECT_EQ(
            wrong_pixels(img, 294, 15 + 25 * k, 309, 30 + 25 * k,
                         [&](int x, int y) { return tile_pixel(t, x - 294, y - 15 - 25 * k); }),
            0)
            << "slot " << k << " should hold tile " << t;
    }
}

// The scroll position (16 * cells + offset, from the start cell vx, vy)
// that the shot's view shows, along one axis (0 x, 1 y: the fixture's map
// repeats two columns to the right a row lower) within -48..48; false when
// none fits.
bool view_offset(const IndexedImage& img, int axis, int& found, int vx = 36, int vy = 13) {
    for (int d = -48; d <= 48; ++d) {
        int dx = axis == 0 ? d : 0, dy = axis == 1 ? d : 0;
        bool fits = true;
        int compared = 0;
        for (int y = 30; y <= 170 && fits; y += 7)
            for (int x = 40; x <= 270 && fits; x += 11) {
                int w = view_pixel(x, y, vx, vy, dx, dy);
                if (w < 0) continue;
                ++compared;
                fits = img.at(x, y) == w;
            }
        if (fits && compared > 50) {
            found = d;
            return true;
        }
    }
    return false;
}

std::string frame(int n) {
    return "@f" + std::to_string(n) + " ";
}

// ------------------------------------------------------------- painting

TEST(EditorPaint, DraggedCellsAndAStripTileAreSavedFromTheFileMenu) {
    // Tile 79 comes from the strip's slot 2 (current tile 0 less one); the
    // file stores it as 12, its first animation frame.
    std::string script = frame(40) + "mouse 8 16\n" + frame(41) + "down right\n" + frame(43) +
                         "mouse 24 16\n" + frame(45) + "mouse 40 16\n" + frame(47) + "up right\n" +
                         frame(49) + "mouse 300 70\n" + frame(50) + "click left\n" + frame(53) +
                         "mouse 8 40\n" + frame(54) + "down right\n" + frame(56) + "up right\n" +
                         frame(58) + "mouse 10 3\n" + frame(59) + "click left\n" + frame(62) +
                         "mouse 20 24\n" + frame(64) + "click left\n" + frame(66) +
                         "shot saved.png\n" + frame(68) + "key ctrl-q\n";
    EditorRun run(script);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    EXPECT_EQ(run.result.err, "");

    std::vector<uint8_t> want(4648, 0xAA);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) want[y * 64 + x] = apptest::fixture_map_tile(x, y) * 4;
    for (int x = 36; x <= 38; ++x) want[13 * 64 + x] = 0;
    want[15 * 64 + 36] = 12 * 4;
    EXPECT_EQ(v3test::read_file(run.dir / "game/aldmere.vrw"), want);

    // "Save Map" keeps the File menu open.
    IndexedImage img = run.shot("saved.png");
    EXPECT_EQ(img.at(0, 9), 15);
    EXPECT_EQ(img.at(125, 83), 8);
}

// ------------------------------------------------------------ scrolling

TEST(EditorScroll, EdgesMoveTheViewByTheStepEveryScrollRatePasses) {
    struct Case {
        const char* name;
        int mouse_x, mouse_y;
        int sign_x, sign_y;
    };
    const Case cases[] = {
        {"right edge", 319, 100, 1, 0},
        {"left edge, through cell 0 to 63", 0, 100, -1, 0},
        {"bottom edge", 160, 199, 0, 1},
        {"top edge", 160, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = frame(38) + "mouse " + std::to_string(c.mouse_x) + " " +
                             std::to_string(c.mouse_y) + "\n";
        for (int f = 40; f < 70; ++f) script += frame(f) + "shot s" + std::to_string(f) + ".png\n";
        script += frame(71) + "key ctrl-q\n";
        // Start with column 0 at the left, so the left edge wraps to 63.
        EditorRun run(script, {"-sx", c.sign_x < 0 ? "0" : "36"});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        std::vector<int> moved;
        for (int f = 40; f < 70; ++f) {
            int d = 0;
            ASSERT_TRUE(view_offset(run.shot("s" + std::to_string(f) + ".png"),
                                    c.sign_x != 0 ? 0 : 1, d, c.sign_x < 0 ? 0 : 36, 13))
                << "frame " << f;
            moved.push_back(d * (c.sign_x != 0 ? c.sign_x : c.sign_y));
        }
        // SR = FL / 5 = 2 and SS = 2: two pixels every third pass, through
        // offset 16 into the next cell without a jump.
        for (size_t i = 1; i < moved.size(); ++i) {
            int step = moved[i] - moved[i - 1];
            EXPECT_TRUE(step == 0 || step == 2) << "frame " << 40 + i << " moved " << step;
            if (i >= 3) {
                EXPECT_EQ(moved[i] - moved[i - 3], 2) << "frame " << 40 + i;
            }
        }
        EXPECT_GT(moved.back(), 16);
    }
}

TEST(EditorScroll, IncreaseScrollSpeedAtZeroGivesTheSlowestRate) {
    // -f 0: FL 0, SR 0, so the view moves 2 pixels every pass; one "Increase
    // Scroll Speed" makes SR 255: one step in 256 passes.
    std::string script = frame(38) + "mouse 319 100\n";
    for (int f = 40; f <= 45; ++f) script += frame(f) + "shot a" + std::to_string(f) + ".png\n";
    script += frame(46) + "mouse 50 3\n" + frame(47) + "click left\n" + frame(50) +
              "mouse 60 57\n" + frame(51) + "click left\n" + frame(54) + "mouse 80 74\n" +
              frame(56) + "click left\n" + frame(59) + "mouse 100 190\n" + frame(60) +
              "click left\n" + frame(62) + "mouse 319 100\n" + frame(64) + "shot b0.png\n" +
              frame(104) + "shot b1.png\n" + frame(106) + "key ctrl-q\n";
    EditorRun run(script, {"-f", "0"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    int last = 0, ox = 0;
    for (int f = 40; f <= 45; ++f) {
        ASSERT_TRUE(view_offset(run.shot("a" + std::to_string(f) + ".png"), 0, ox));
        if (f > 40) {
            EXPECT_EQ(ox - last, 2) << "frame " << f;
        }
        last = ox;
    }
    int before = 0, after = 0;
    ASSERT_TRUE(view_offset(run.shot("b0.png"), 0, before));
    ASSERT_TRUE(view_offset(run.shot("b1.png"), 0, after));
    EXPECT_LE(after - before, 2) << "40 passes at SR 255";
}

// -------------------------------------------------------- balloon, cursor

TEST(EditorBalloon, LeftButtonShowsTheNameBoxWithoutCursorAndSticksToTheLeft) {
    struct Case {
        int mouse_x;
        int box_left, box_right; // bx - 2 .. bx + 6n - 8, bx = x - 3n not below 0
    };
    // Under (150, 100) is tile 17 ("17: tile 17\n", 12 characters), under
    // (20, 100) and (2, 100) tiles 9 and 8 (10 characters).
    const Case cases[] = {{150, 112, 178}, {20, 0, 52}, {2, 0, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouse_x);
        std::string x = std::to_string(c.mouse_x);
        EditorRun run(frame(36) + "key 3\n" + frame(38) + "mouse " + x + " 100\n" + frame(40) +
                      "shot free.png\n" + frame(41) + "down left\n" + frame(44) +
                      "shot held.png\n" + frame(45) + "up left\n" + frame(47) + "key ctrl-q\n");
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        IndexedImage held = run.shot("held.png");
        // The box: rows 92..99 darkened from box_left to box_right (the
        // fixture font draws nothing for these characters).
        auto map_at = [](int px, int py) { return view_pixel(px, py); };
        int changed = 0, total = 0;
        for (int y = 92; y <= 99; ++y)
            for (int px = c.box_left; px <= c.box_right; ++px) {
                int w = map_at(px, y);
                if (w < 0) continue;
                ++total;
                changed += held.at(px, y) != w;
            }
        EXPECT_EQ(changed, total);
        for (int y = 92; y <= 99; ++y) {
            for (int px : {c.box_left - 1, c.box_right + 1}) {
                if (px >= 0 && map_at(px, y) >= 0) {
                    EXPECT_EQ(held.at(px, y), map_at(px, y)) << px << ", " << y;
                }
            }
        }
        // Left of the pointer and below the box: the cursor tile (1) without
        // a button, the map with the left button held.
        if (c.mouse_x >= 8) {
            int x0 = c.mouse_x - 8;
            EXPECT_EQ(wrong_pixels(run.shot("free.png"), x0, 100, x0 + 7, 107,
                                   [&](int px, int py) { return tile_pixel(1, px - x0, py - 92); }),
                      0);
            EXPECT_EQ(wrong_pixels(held, x0, 100, x0 + 7, 107, map_at), 0);
        }
    }
}

// -------------------------------------------------------------- strip

TEST(EditorStrip, ClicksActWhereTheButtonIsReleased) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> path; // pressed at the first, released at the last
        int current;
    };
    const Case cases[] = {
        {"slot 0", {{300, 20}}, 77},
        {"pressed on slot 0, released on slot 6", {{300, 20}, {300, 170}}, 3},
        {"released in the map: cancelled", {{300, 20}, {100, 100}}, 0},
        // Back over the strip while held, the press is taken up again.
        {"through the map and back to slot 6", {{300, 20}, {100, 100}, {300, 170}}, 3},
        {"right arrow", {{300, 190}}, 1},
        {"left arrow", {{290, 190}}, 79},
        {"middle slot", {{300, 95}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script;
        int f = 40;
        for (size_t i = 0; i < c.path.size(); ++i) {
            script += frame(f) + "mouse " + std::to_string(c.path[i].first) + " " +
                      std::to_string(c.path[i].second) + "\n";
            if (i == 0) script += frame(f + 1) + "down left\n";
            f += 3;
        }
        script += frame(f) + "shot held.png\n" + frame(f + 1) + "up left\n" + frame(f + 2) +
                  "mouse 160 5\n" + frame(f + 4) + "shot after.png\n" + frame(f + 5) +
                  "key ctrl-q\n";
        EditorRun run(script);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        expect_strip(run.shot("after.png"), c.current);
    }
}

TEST(EditorStrip, PressedSlotIsFramedInGreenWhileHeld) {
    EditorRun run(frame(40) + "mouse 300 45\n" + frame(41) + "down left\n" + frame(44) +
                  "shot held.png\n" + frame(45) + "up left\n" + frame(46) + "mouse 160 5\n" +
                  frame(48) + "shot after.png\n" + frame(49) + "key ctrl-q\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    IndexedImage held = run.shot("held.png"), after = run.shot("after.png");
    EXPECT_EQ(held.at(291, 38), 10);
    EXPECT_EQ(held.at(291, 58), 10);
    EXPECT_EQ(held.at(313, 38), 10);
    EXPECT_EQ(held.at(300, 38), 10);
    EXPECT_EQ(held.at(291, 13), 7);
    EXPECT_EQ(held.at(291, 90), 12); // the red marker drawn again
    EXPECT_EQ(after.at(291, 38), 7);
    expect_strip(after, 78);
}

// ---------------------------------------------------------------- keys

TEST(EditorKeys, KeyTable) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> keys;
        std::function<int(int, int)> want; // the view at (x, y), -1: not compared
    };
    auto view_at = [](int vx, int vy, int left = 0, int top = 8) {
        return [=](int x, int y) { return view_pixel(x, y, vx, vy, 0, 0, left, top); };
    };
    const Case cases[] = {
        {"4 and 6", {}, {"4", "4", "6"}, view_at(35, 13)},
        {"8 and 2", {}, {"2", "2", "2", "8"}, view_at(36, 15)},
        {"4 at column 0 wraps to 63", {"-sx", "0"}, {"4"}, view_at(63, 13)},
        {"8 at row 0 wraps to 63", {"-sy", "0"}, {"8"}, view_at(36, 63)},
        {"apostrophe moves the view right, the margin cleared",
         {},
         {"'", "'"},
         [](int x, int y) { return x < 2 ? 0 : view_pixel(x, y, 36, 13, 0, 0, 2, 8); }},
        {"F1 is the semicolon", {}, {"f1", "f1", "f1"}, view_at(36, 13, -3, 8)},
        // The sheet of tiles goes into the frame, which the next pass covers.
        {"? and F5 leave no sheet on the screen", {}, {"?", "f5"}, view_at(36, 13)},
        {"full stop moves the view down",
         {},
         {"."},
         [](int x, int y) { return y == 8 ? 0 : view_pixel(x, y, 36, 13, 0, 0, 0, 9); }},
        {"minus takes a column away",
         {},
         {"-", "-"},
         [](int x, int y) { return x >= 272 ? 0 : view_pixel(x, y); }},
        {"left bracket takes a row away",
         {},
         {"[", "["},
         [](int x, int y) { return y >= 184 ? 0 : view_pixel(x, y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = frame(36) + "mouse 160 3\n";
        int f = 38;
        for (const std::string& k : c.keys) script += frame(f++) + "key " + k + "\n";
        script += frame(f + 3) + "shot keys.png\n" + frame(f + 4) + "key ctrl-q\n";
        EditorRun run(script, c.args);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        // The view without the strip, the menu bar and the pointer's corner.
        EXPECT_EQ(wrong_pixels(run.shot("keys.png"), 0, 8, 287, 199,
                               [&](int x, int y) {
                                   return (x >= 150 && x < 180 && y < 20) ? -1 : c.want(x, y);
                               }),
                  0);
    }
}

TEST(EditorKeys, TileAndPointerKeys) {
    EditorRun run(frame(36) + "mouse 160 3\n" + frame(38) + "key 3\n" + frame(39) + "key 3\n" +
                  frame(40) + "key 9\n" + frame(41) + "key x\n" + frame(42) + "key x\n" +
                  frame(43) + "key x\n" + frame(46) + "shot a.png\n" + frame(47) + "key 9\n" +
                  frame(48) + "key 9\n" + frame(49) + "key z\n" + frame(50) + "key z\n" +
                  frame(51) + "key z\n" + frame(54) + "shot b.png\n" + frame(55) + "key ctrl-q\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    IndexedImage a = run.shot("a.png"), b = run.shot("b.png");
    expect_strip(a, 1);
    expect_strip(b, 79);
    // The pointer is tile 83, then 80 again (the fixture's blending table
    // shows the pointer's own pixels).
    EXPECT_EQ(wrong_pixels(a, 160, 3, 175, 18,
                           [](int x, int y) { return tile_pixel(83, x - 160, y - 3); }),
              0);
    EXPECT_EQ(wrong_pixels(b, 160, 3, 175, 18,
                           [](int x, int y) { return tile_pixel(80, x - 160, y - 3); }),
              0);
}

TEST(EditorKeys, GeometryAndPointerKeysStayInsideTheBuffers) {
    // Far more presses than the view and the tile set have room for: each
    // value stops at its limit, so the way back is as long as from there.
    // Pointer: 264 at most, 81 after 183 steps back. Columns and rows: 22
    // and 15 at most, 0 at least, then 3. Origin: x within -320..320 and y
    // within -220..220, then (0, 8) again.
    const std::pair<char, int> presses[] = {
        {'x', 300}, {'+', 30}, {']', 30}, {'\'', 400}, {'.', 300},  {'z', 183}, {'-', 60},
        {'[', 60},  {'+', 3},  {']', 3},  {';', 900},  {'\'', 320}, {',', 700}, {'.', 228}};
    // Each line types at most 1000 keys (the console holds 1024).
    std::string script = frame(36) + "mouse 150 100\n";
    int f = 37;
    for (auto [key, n] : presses) script += frame(f++) + "type " + std::string(n, key) + "\n";
    script += frame(f + 2) + "shot back.png\n" + frame(f + 3) + "key ctrl-q\n";
    EditorRun run(script);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    IndexedImage img = run.shot("back.png");
    // Three by three cells at (0, 8), the rest of the view area cleared, the
    // pointer tile 81 at (150, 100).
    EXPECT_EQ(wrong_pixels(img, 0, 8, 286, 199,
                           [](int x, int y) {
                               if (x >= 150 && x < 166 && y >= 100 && y < 116)
                                   return tile_pixel(81, x - 150, y - 100);
                               if (x >= 142 && x < 158 && y >= 92 && y < 108) return -1; // cursor
                               return x < 48 && y < 56 ? view_pixel(x, y) : 0;
                           }),
              0);
}

TEST(EditorKeys, FrameRateLineCalculatesForTheFirst900Frames) {
    // On the generated data set, whose font has every character: the fifth
    // character of the line (b) is "(" of "(Calculating)" until 900 frames
    // have been counted, then the first digit of the rate.
    const std::string data = v3test::build_dir() + "/data";
    if (!std::filesystem::exists(data + "/v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    TempDir dir, shots, scratch;
    std::filesystem::copy(data, dir.path, std::filesystem::copy_options::recursive);
    v3test::write_text(dir / "rate.txt", frame(36) + "mouse 160 3\n" + frame(38) + "key b\n" +
                                             frame(100) + "shot early.png\n" + frame(1000) +
                                             "shot late.png\n" + frame(1001) + "key ctrl-q\n");
    RunResult r = v3test::run(v3test::build_dir() + "/v3maped",
                              {"--headless", "--script=rate.txt", "--shots=" + shots.path, "-skip"},
                              dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> font = apptest::font_picture(
        apptest::database_entry(dir / "v3maped.ndb", "font.v01", scratch.path));
    // Where the glyph's ink is, the text's colour 13 (drawn at (0, 190):
    // its cells start one pixel up and left).
    auto shows = [&](const IndexedImage& img, int index, char ch) {
        int g = ch - 32;
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; ++col) {
                bool ink = font[(6 * (g / 53) + row) * 320 + 6 * (g % 53) + col] != 0;
                int x = -1 + 6 * index + col, y = 189 + row;
                if (x >= 0 && (img.at(x, y) == 13) != ink) return false;
            }
        return true;
    };
    IndexedImage early, late;
    ASSERT_TRUE(v3test::read_indexed_png(shots / "early.png", early));
    ASSERT_TRUE(v3test::read_indexed_png(shots / "late.png", late));
    EXPECT_TRUE(shows(early, 0, 'F') && shows(early, 1, 'R') && shows(early, 2, ':'));
    EXPECT_TRUE(shows(early, 4, '('));
    EXPECT_TRUE(shows(late, 0, 'F') && shows(late, 1, 'R'));
    EXPECT_FALSE(shows(late, 4, '('));
    bool digit = false;
    for (char d = '1'; d <= '9'; ++d) digit = digit || shows(late, 4, d);
    EXPECT_TRUE(digit) << "a rate after 900 frames";
}

// ---------------------------------------------------------------- menus

// Clicks a menu title, then presses at `press` and releases at `release`.
std::string menu_choice(int title_x, std::pair<int, int> press, std::pair<int, int> release,
                        int at) {
    std::string s = frame(at) + "mouse " + std::to_string(title_x) + " 3\n" + frame(at + 1) +
                    "click left\n" + frame(at + 4) + "mouse " + std::to_string(press.first) + " " +
                    std::to_string(press.second) + "\n" + frame(at + 6) + "down left\n";
    s += frame(at + 8) + "mouse " + std::to_string(release.first) + " " +
         std::to_string(release.second) + "\n" + frame(at + 10) + "up left\n";
    return s;
}

// The raised panel of a menu at (x, y), w x h, as blitted (cut at x 319),
// but for the pointer's 16 x 16 at (px, py).
void expect_panel(const IndexedImage& img, int x, int y, int w, int h, int px, int py) {
    auto check = [&](int sx, int sy, int want, const char* where) {
        bool pointer = sx >= px && sx < px + 16 && sy >= py && sy < py + 16;
        if (sx < 320 && !pointer) {
            EXPECT_EQ(img.at(sx, sy), want) << where << " at " << sx << ", " << sy;
        }
    };
    for (int c = 0; c < w; ++c) {
        check(x + c, y, 15, "top row");
        check(x + c, y + h - 1, c == 0 ? 15 : 8, "bottom row");
    }
    for (int r = 0; r < h; ++r) {
        check(x, y + r, 15, "left column");
        check(x + w - 1, y + r, r == 0 ? 15 : 8, "right column");
    }
}

TEST(EditorMenus, TitlesOpenTheirMenusWithTheHighlightUnderTheMouse) {
    struct Case {
        int title_x;
        int x, w, h, items;
    };
    const Case cases[] = {
        {10, 0, 126, 75, 9}, {50, 35, 155, 75, 9}, {100, 86, 174, 60, 7}, {130, 121, 137, 120, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title_x);
        // The mouse on the last item: its bar is rows 8k - 7 .. 8k of the menu.
        int k = c.items, mouse_y = 9 + 8 * k;
        EditorRun run(frame(40) + "mouse " + std::to_string(c.title_x) + " 3\n" + frame(41) +
                      "click left\n" + frame(44) + "mouse " + std::to_string(c.x + 40) + " " +
                      std::to_string(mouse_y) + "\n" + frame(47) + "shot open.png\n" + frame(48) +
                      "key ctrl-q\n");
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        IndexedImage img = run.shot("open.png");
        expect_panel(img, c.x, 9, c.w, c.h, c.x + 40, mouse_y);
        int bar_right = c.x + c.w - 3;
        EXPECT_EQ(img.at(bar_right, 9 + 8 * k - 7), 1);
        EXPECT_EQ(img.at(bar_right, 9 + 8 * k), 1);
        EXPECT_EQ(img.at(bar_right + 1, 9 + 8 * k), 7);
        EXPECT_EQ(img.at(bar_right, 9 + 8 * k - 8), 7);
        if (9 + 8 * k + 1 < 9 + c.h - 1) {
            EXPECT_EQ(img.at(bar_right, 9 + 8 * k + 1), 7);
        }
    }
}

TEST(EditorMenus, OptionsOpensTheRatesEffectsAndMusicMenusAtTheMouse) {
    struct Case {
        int item; // of Options
        int mouse_x;
        int w, h;
    };
    // Options item k lies at y 9 + 8k - 4 .. 9 + 8k + 3.
    const Case cases[] = {{6, 60, 139, 52}, {7, 60, 130, 130}, {8, 60, 160, 50}, {8, 185, 160, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " at x " << c.mouse_x);
        int y = 9 + 8 * c.item;
        EditorRun run(menu_choice(50, {c.mouse_x, y}, {c.mouse_x, y}, 40) + frame(54) +
                      "shot sub.png\n" + frame(55) + "key ctrl-q\n");
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        IndexedImage img = run.shot("sub.png");
        int x0 = c.mouse_x - 15, y0 = y - 5;
        expect_panel(img, x0, y0, c.w, c.h, c.mouse_x, y);
        if (x0 + c.w > 320) {
            // Cut at the screen's edge: the next rows start with the map.
            for (int r = 1; r < c.h; ++r)
                for (int x = 0; x < x0 + c.w - 320; ++x) {
                    int w = view_pixel(x, y0 + r);
                    if (w >= 0) {
                        ASSERT_EQ(img.at(x, y0 + r), w) << x << ", " << y0 + r;
                    }
                }
        }
    }
}

TEST(EditorMenus, AnItemActsOnlyWhenPressedAndReleasedOnIt) {
    struct Case {
        const char* name;
        std::pair<int, int> press, release;
        bool grid;      // "Show Tile Grid" ran
        bool menu_open; // the Options menu still shows
    };
    const int grid_y = 9 + 8 * 3;
    const Case cases[] = {
        {"press and release on Show Tile Grid", {60, grid_y}, {60, grid_y}, true, false},
        {"press on it, release on Edit Current Tile", {60, grid_y}, {60, 9 + 8 * 5}, false, true},
        // Held from above the items onto one, the highlight is captured.
        {"press in the top rows, slide onto it and release", {60, 11}, {60, grid_y}, true, false},
        {"press outside the menu: closed", {250, 150}, {250, 150}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun run(menu_choice(50, c.press, c.release, 40) + frame(54) + "mouse 108 100\n" +
                      frame(57) + "shot after.png\n" + frame(58) + "key ctrl-q\n");
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        IndexedImage img = run.shot("after.png");
        EXPECT_EQ(img.at(35, 9) == 15 && img.at(35 + 154, 10) == 8, c.menu_open);
        // Grid lines x = 16i and y = 16i + 8 in XOR 15; their crossings and
        // the cell box's corners are inverted twice.
        int line = view_pixel(16, 140), crossing = view_pixel(16, 136);
        ASSERT_GE(line, 0);
        ASSERT_GE(crossing, 0);
        EXPECT_EQ(img.at(16, 140), c.grid ? (line ^ 15) : line);
        EXPECT_EQ(img.at(16, 136), crossing);
        if (c.grid) {
            // The mouse's cell is (96, 88)-(111, 103); its box from (97, 89).
            EXPECT_EQ(img.at(97, 89), view_pixel(97, 89));
            EXPECT_EQ(img.at(111, 89), view_pixel(111, 89));
            EXPECT_EQ(img.at(100, 89), view_pixel(100, 89) ^ 15);
            EXPECT_EQ(img.at(97, 91), view_pixel(97, 91) ^ 15);
        }
    }
}

TEST(EditorMenus, MapsLoadWithTheMenuOpenAndFailuresAreReported) {
    // Harrowgate (item 7) is a sea of tile 5; Ember (item 8) is missing.
    auto prepare = [](const TempDir& d) {
        std::vector<uint8_t> map(4648, 0x55);
        for (int i = 0; i < 4096; ++i) map[i] = 5 * 4;
        v3test::write_file(d / "game/HGT.VRW", map);
    };
    int hgt_y = 9 + 8 * 7, ember_y = 9 + 8 * 8, save_y = 9 + 8 * 2;
    std::string script = menu_choice(130, {150, hgt_y}, {150, hgt_y}, 40) + frame(53) +
                         "mouse 150 " + std::to_string(hgt_y) + "\n" + frame(55) +
                         "shot hgt.png\n" + frame(56) + "mouse 150 " + std::to_string(ember_y) +
                         "\n" + frame(58) + "down left\n" + frame(60) + "up left\n";
    script += frame(62) + "shot ember.png\n" + frame(250) + "shot later.png\n";
    // A press outside closes the Maps menu; then the File menu.
    script += frame(254) + "mouse 10 3\n" + frame(255) + "click left\n";
    // "Save Map" now aims at the missing file.
    script += menu_choice(10, {20, save_y}, {20, save_y}, 260) + frame(275) + "key ctrl-q\n";
    EditorRun run(script, {}, prepare);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    IndexedImage hgt = run.shot("hgt.png"), ember = run.shot("ember.png"),
                 later = run.shot("later.png");
    auto sea = [](int x, int y) { return tile_pixel(5, x % 16, (y - 8) % 16); };
    for (const IndexedImage* img : {&hgt, &ember, &later}) {
        // The menu is still open over the new map (the failure line crosses
        // it on the second shot).
        if (img != &ember) expect_panel(*img, 121, 9, 137, 120, 150, img == &hgt ? hgt_y : ember_y);
        EXPECT_EQ(img->at(121, 9), 15);
        EXPECT_EQ(img->at(257, 128), 8);
        EXPECT_EQ(wrong_pixels(*img, 0, 140, 110, 199, sea), 0);
    }
    // The failure line (a darkened box across the middle) for about two
    // seconds: shown right away, gone after 188 frames.
    EXPECT_NE(ember.at(100, 98), sea(100, 98));
    EXPECT_EQ(later.at(100, 98), sea(100, 98));
    EXPECT_NE(run.result.err.find("v3maped: Map not loaded: game\\ember.vrw\n"), std::string::npos)
        << run.result.err;
    EXPECT_NE(run.result.err.find("v3maped: Map not saved: game\\ember.vrw: No such file or "
                                  "directory\n"),
              std::string::npos)
        << run.result.err;
    EXPECT_FALSE(v3test::file_exists(run.dir / "game/ember.vrw"));
    EXPECT_EQ(v3test::read_file(run.dir / "game/aldmere.vrw").size(), 4648u);
}

TEST(EditorMenus, FailedTileSetSavesAreReported) {
    // A folder where the file should be: the save cannot put the new file in
    // its place. "Base Tile Mode" (Options item 1) switches to the CGA shapes.
    struct Case {
        const char* name;
        const char* blocked;
        std::string script;
        const char* line;
    };
    int save_y = 9 + 8 * 6, base_y = 9 + 8 * 1;
    const Case cases[] = {
        {"key s", "surface.v00", frame(40) + "key s\n" + frame(42) + "key ctrl-q\n",
         "v3maped: Tile set not saved: surface.v00: Is a directory\n"},
        {"Save Tileset", "surface.v00",
         menu_choice(10, {20, save_y}, {20, save_y}, 40) + frame(54) + "key ctrl-q\n",
         "v3maped: Tile set not saved: surface.v00: Is a directory\n"},
        // The failed save leaves the tiles in the colours a reload of the
        // shapes gives: the set has changed, and Ctrl-Q asks (N lets it go).
        {"key s in CGA mode", "game/shapes.vrw",
         menu_choice(50, {60, base_y}, {60, base_y}, 40) + frame(54) + "key s\n" + frame(56) +
             "key ctrl-q\n" + frame(60) + "key n\n",
         "v3maped: Tile set not saved: game\\shapes.vrw: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun run(c.script, {}, [&](const TempDir& d) {
            std::filesystem::remove(d / c.blocked);
            std::filesystem::create_directories(d / c.blocked);
        });
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_NE(run.result.err.find(c.line), std::string::npos) << run.result.err;
        EXPECT_TRUE(std::filesystem::is_directory(run.dir / c.blocked));
    }
}

// A save that the disk refuses names the system's cause: a full disk and a
// read-only one (each a file system of its own, mounted for the run where the
// system lets the test do that), and a file-size limit.
TEST(EditorMenus, FailedSavesNameTheCause) {
    const bool can_mount =
        v3test::run("/usr/bin/unshare", {"-m", "sh", "-c", "mount -t tmpfs tmpfs /mnt"}).status ==
        0;
    struct Case {
        const char* what;
        const char* setup; // shell lines run in the data folder first
        bool needs_mount;
        const char* detail;
    };
    const std::string full = "mkdir kept && cp -r game/. kept && "
                             "mount -t tmpfs -o size=64k tmpfs game && cp -r kept/. game && "
                             "(dd if=/dev/zero of=game/filler bs=1k count=64 2>/dev/null; true)";
    const std::string read_only = "mount --bind game game && mount -o remount,ro,bind game";
    const Case cases[] = {
        {"a full disk", full.c_str(), true, "No space left on device"},
        {"a read-only disk", read_only.c_str(), true, "Read-only file system"},
        {"a file-size limit", "trap '' XFSZ; ulimit -f 4", false, "File too large"},
    };
    int save_y = 9 + 8 * 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_mount && !can_mount) continue;
        TempDir dir, shots;
        apptest::write_fixture(dir.path);
        const std::vector<uint8_t> before = v3test::read_file(dir / "game/aldmere.vrw");
        v3test::write_text(dir / "script.txt", menu_choice(10, {20, save_y}, {20, save_y}, 40) +
                                                   frame(60) + "key ctrl-q\n");
        const std::string command =
            std::string(c.setup) + " && exec \"$0\" --headless --script=script.txt -skip";
        RunResult r =
            c.needs_mount
                ? v3test::run("/usr/bin/unshare",
                              {"-m", "sh", "-c", command, v3test::build_dir() + "/v3maped"},
                              dir.path)
                : v3test::run("/bin/sh", {"-c", command, v3test::build_dir() + "/v3maped"},
                              dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("v3maped: Map not saved: game\\aldmere.vrw: ") + c.detail +
                             "\n"),
                  std::string::npos)
            << r.err;
        // The old file is whole (the full disk's goes with its file system).
        if (c.setup != full.c_str()) {
            EXPECT_EQ(v3test::read_file(dir / "game/aldmere.vrw"), before);
        }
    }
}

// Save Map over a map with two hard links, its own mode and (where the test
// may give it one) another owner: both names see the painted map, and the
// file keeps its mode and owner.
TEST(EditorMenus, SaveMapKeepsModeOwnerAndHardLinks) {
    const bool root = ::geteuid() == 0;
    int save_y = 9 + 8 * 2;
    EditorRun run(frame(40) + "mouse 100 100\n" + frame(41) + "down right\n" + frame(43) +
                      "up right\n" + menu_choice(10, {20, save_y}, {20, save_y}, 50) + frame(70) +
                      "key ctrl-q\n",
                  {}, [&](const TempDir& d) {
                      const std::string map = d / "game/aldmere.vrw";
                      ASSERT_EQ(::chmod(map.c_str(), 0640), 0);
                      if (root) {
                          ASSERT_EQ(::chown(map.c_str(), 1234, 2345), 0);
                      }
                      ASSERT_EQ(::link(map.c_str(), (d / "other.vrw").c_str()), 0);
                  });
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string map = run.dir / "game/aldmere.vrw";
    struct stat saved {
    }, other{};
    ASSERT_EQ(::stat(map.c_str(), &saved), 0);
    ASSERT_EQ(::stat((run.dir / "other.vrw").c_str(), &other), 0);
    EXPECT_EQ(saved.st_ino, other.st_ino);
    EXPECT_EQ(saved.st_nlink, 2u);
    EXPECT_EQ(saved.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(saved.st_uid, 1234u);
        EXPECT_EQ(saved.st_gid, 2345u);
    }
    TempDir fresh;
    apptest::write_fixture(fresh.path);
    EXPECT_NE(v3test::read_file(map), v3test::read_file(fresh / "game/aldmere.vrw"))
        << "the painted cell is saved";
    EXPECT_EQ(v3test::read_file(run.dir / "other.vrw"), v3test::read_file(map));
}

TEST(EditorMenus, QuitEndsTheProgramInOrder) {
    int quit_y = 9 + 8 * 8;
    EditorRun run(menu_choice(10, {20, quit_y}, {20, quit_y}, 40));
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    size_t first = run.result.out.find("Version 0.08");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(run.result.out.find("Version 0.08", first + 1), std::string::npos);
}

} // namespace
