// tools_test.cpp -- the map tools in the running editor, end to end on the
// fixture data folder: fast strokes, the rectangle, the fill, the pick, copy
// and paste, each with its undo and redo, checked by the saved map against a
// model of the operation written here; what follows the pointer; and the
// keys the menus print beside their items.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands.h"
#include "editor/menu.h"
#include "tests/app/fixture.h"
#include "tests/support/support.h"

namespace {

using v3test::IndexedImage;
using v3test::TempDir;

// ------------------------------------------------------------------ the model

struct Cell {
    int x, y;
};

int wrap(int v) {
    return ((v % 64) + 64) % 64;
}

// From a to b the shorter way round, in -32..31.
int delta(int a, int b) {
    int d = wrap(b - a);
    return d >= 32 ? d - 64 : d;
}

// The map as the test expects it, [x][y].
struct Grid {
    std::array<std::array<int, 64>, 64> t{};
    int& at(int x, int y) { return t[wrap(x)][wrap(y)]; }
    int at(int x, int y) const { return t[wrap(x)][wrap(y)]; }
};

Grid fixture_grid() {
    Grid g;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) g.t[x][y] = apptest::fixture_map_tile(x, y);
    return g;
}

// The straight line's cells: one for each step of the longer axis, the other
// rounded to the nearest cell (halves away from zero).
std::vector<Cell> line(Cell a, Cell b) {
    const int dx = delta(a.x, b.x), dy = delta(a.y, b.y);
    const int n = std::max(std::abs(dx), std::abs(dy));
    std::vector<Cell> cells;
    for (int i = 0; i <= n; ++i) {
        const double f = n == 0 ? 0.0 : static_cast<double>(i) / n;
        cells.push_back({wrap(a.x + static_cast<int>(std::lround(dx * f))),
                         wrap(a.y + static_cast<int>(std::lround(dy * f)))});
    }
    return cells;
}

// The map file the editor saves from a grid (the fixture's tail is 0xAA).
std::vector<uint8_t> file_of(const Grid& g) {
    std::vector<uint8_t> bytes(4648, 0xAA);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) bytes[y * 64 + x] = static_cast<uint8_t>(g.t[x][y] * 4);
    return bytes;
}

std::vector<uint8_t> map_file_with(const std::function<int(int, int)>& tile) {
    Grid g;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) g.t[x][y] = tile(x, y);
    return file_of(g);
}

// ------------------------------------------------------------------ scripts

// A script: events one or more frames apart from frame 40 on (after the
// opening zoom), with the view moved to (vx, vy) first by its keys.
struct Script {
    std::string text;
    int frame = 40;
    int vx = 36, vy = 13;

    Script& then(const std::string& event, int gap = 2) {
        text += "@f" + std::to_string(frame) + " " + event + "\n";
        frame += gap;
        return *this;
    }
    Script& view(int x, int y) {
        std::string keys = std::string(static_cast<size_t>(wrap(x - vx)), '6') +
                           std::string(static_cast<size_t>(wrap(y - vy)), '2');
        vx = x;
        vy = y;
        return keys.empty() ? *this : then("type " + keys);
    }
    Script& tile(int t) { return t == 0 ? *this : then("type " + std::string(t, '3')); }
    // The pointer to the middle of map cell c, which the view must show.
    Script& to(Cell c) {
        const int i = delta(vx, c.x), j = delta(vy, c.y);
        EXPECT_TRUE(i >= 0 && i < 18 && j >= 0 && j < 12) << "cell " << c.x << "," << c.y;
        return then("mouse " + std::to_string(16 * i + 8) + " " + std::to_string(8 + 16 * j + 8));
    }
    Script& drag(const char* button, std::vector<Cell> cells) {
        to(cells[0]).then(std::string("down ") + button);
        for (size_t k = 1; k < cells.size(); ++k) to(cells[k]);
        return then(std::string("up ") + button);
    }
    Script& with(const char* key, const std::function<void(Script&)>& inner) {
        then(std::string("hold ") + key);
        inner(*this);
        return then(std::string("release ") + key);
    }
    // Shift and a left drag from a to b: the block, held at b.
    Script& copy(Cell a, Cell b) {
        return with("lshift", [&](Script& s) { s.drag("left", {a, b}); });
    }
    std::string saved_and_quit() {
        then("key ctrl-s");
        then("key ctrl-q");
        return text;
    }
};

struct ToolRun {
    TempDir dir, shots;
    v3test::RunResult result;
    ToolRun(const std::string& script, const std::vector<uint8_t>& map = {},
            const std::function<void(const TempDir&)>& prepare = nullptr) {
        apptest::write_fixture(dir.path);
        if (!map.empty()) v3test::write_file(dir / "game/aldmere.vrw", map);
        if (prepare) prepare(dir);
        result = v3test::run_script(dir, shots.path, script, {"-skip"});
    }
    std::vector<uint8_t> saved() const { return v3test::read_file(dir / "game/aldmere.vrw"); }
};

// ------------------------------------------------------------------ strokes

TEST(MapTools, AFastStrokePaintsEveryCellOnTheLineBetweenPasses) {
    struct Case {
        const char* name;
        Cell view;
        std::vector<Cell> stroke; // one pass each
    };
    const Case cases[] = {
        {"across the view and back", {36, 13}, {{36, 13}, {53, 21}, {40, 20}, {41, 14}}},
        {"across both edges of the map", {60, 63}, {{60, 63}, {13, 10}}},
        {"up and left over the edges", {60, 63}, {{12, 9}, {61, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.tile(5).view(c.view.x, c.view.y).drag("right", c.stroke);
        ToolRun run(s.saved_and_quit());
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        Grid want = fixture_grid();
        for (size_t k = 0; k + 1 < c.stroke.size(); ++k)
            for (Cell cell : line(c.stroke[k], c.stroke[k + 1])) want.at(cell.x, cell.y) = 5;
        EXPECT_EQ(run.saved(), file_of(want));
    }
}

// ------------------------------------------------------------------ tools and undo

// A map for the fill: tile 2 with walls of tile 3 down columns 10 and 50,
// so that one side runs across the map's left and right edges, and a cell of
// 2 at (55, 20) walled in on its four sides (its corners touch the rest).
int walled(int x, int y) {
    if (x == 10 || x == 50) return 3;
    if ((x == 55 && (y == 19 || y == 21)) || (y == 20 && (x == 54 || x == 56))) return 3;
    return 2;
}

TEST(MapTools, EachToolIsOneStepThatUndoAndRedoTakeBackAndDoAgain) {
    struct Case {
        const char* name;
        std::vector<uint8_t> map;         // empty: the fixture's
        std::function<void(Script&)> act; // with tile 5 current
        std::function<void(Grid&)> model; // the operation on the map
    };
    const Case cases[] = {
        {"rectangle dragged up and left",
         {},
         [](Script& s) {
             s.with("lshift", [](Script& t) { t.drag("right", {{44, 18}, {42, 16}, {40, 15}}); });
         },
         [](Grid& g) {
             for (int x = 40; x <= 44; ++x)
                 for (int y = 15; y <= 18; ++y) g.at(x, y) = 5;
         }},
        {"rectangle across the map's edges",
         {},
         [](Script& s) {
             s.view(60, 63).with("lshift", [](Script& t) { t.drag("right", {{62, 63}, {2, 1}}); });
         },
         [](Grid& g) {
             for (int x = 62; x <= 66; ++x)
                 for (int y = 63; y <= 65; ++y) g.at(x, y) = 5;
         }},
        {"fill across the map's edge, 4-connected", map_file_with(walled),
         [](Script& s) {
             s.view(56, 13).to({60, 15}).with("lctrl", [](Script& t) { t.then("click right"); });
         },
         [](Grid& g) {
             for (int x = 0; x < 64; ++x)
                 for (int y = 0; y < 64; ++y)
                     if ((x < 10 || x > 50) && g.at(x, y) == 2 && !(x == 55 && y == 20))
                         g.at(x, y) = 5;
         }},
        {"paste across the map's edges",
         {},
         [](Script& s) {
             // The block 59..61 x 53..55, held at its top left, stamped there
             // at (62, 63).
             s.view(56, 52).copy({61, 55}, {59, 53}).to({62, 63}).then("click right");
         },
         [](Grid& g) {
             const Grid before = g;
             for (int i = 0; i < 3; ++i)
                 for (int j = 0; j < 3; ++j) g.at(62 + i, 63 + j) = before.at(59 + i, 53 + j);
         }},
        {"a stroke of stamps",
         {},
         [](Script& s) {
             s.copy({40, 15}, {41, 16}).drag("right", {{38, 14}, {50, 20}});
         },
         [](Grid& g) {
             const Grid source = fixture_grid();
             for (Cell c : line({38, 14}, {50, 20}))
                 for (int i = -1; i <= 0; ++i)
                     for (int j = -1; j <= 0; ++j)
                         g.at(c.x + i, c.y + j) = source.at(41 + i, 16 + j);
         }},
    };
    const char* endings[] = {"", "key ctrl-z", "key ctrl-z|key ctrl-y"};
    for (const Case& c : cases) {
        for (const char* ending : endings) {
            SCOPED_TRACE(std::string(c.name) + ", then " + ending);
            Script s;
            s.tile(5);
            c.act(s);
            std::string e = ending;
            for (size_t at = 0; !e.empty();) {
                size_t bar = e.find('|', at);
                s.then(e.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
            ToolRun run(s.saved_and_quit(), c.map);
            ASSERT_EQ(run.result.status, 0) << run.result.err;
            Grid before;
            if (c.map.empty())
                before = fixture_grid();
            else
                for (int x = 0; x < 64; ++x)
                    for (int y = 0; y < 64; ++y) before.t[x][y] = c.map[y * 64 + x] / 4;
            Grid after = before;
            c.model(after);
            const bool undone = std::string(ending) == "key ctrl-z";
            EXPECT_EQ(run.saved(), file_of(undone ? before : after));
        }
    }
}

TEST(MapTools, APickOrAStripTileOrEscDropsTheBlockAndTheBrushPaintsAgain) {
    // Each case ends with a right click on (45, 20); the block would stamp
    // (40, 14) there.
    struct Case {
        const char* name;
        bool copy_first;
        std::function<void(Script&)> act;
        int tile; // what (45, 20) then holds
    };
    const int under = apptest::fixture_map_tile(38, 17);
    const Case cases[] = {
        {"middle click picks", false,
         [](Script& s) {
             s.to({38, 17}).then("click middle");
         },
         under},
        {"k picks", false,
         [](Script& s) {
             s.to({38, 17}).then("key k");
         },
         under},
        {"a pick drops the block", true,
         [](Script& s) {
             s.to({38, 17}).then("key k");
         },
         under},
        {"Esc drops the block", true, [](Script& s) { s.then("key esc"); }, 5},
        {"the strip's middle slot drops the block", true,
         [](Script& s) { s.then("mouse 300 95").then("click left", 3); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.tile(5);
        if (c.copy_first) s.copy({40, 14}, {40, 14});
        c.act(s);
        s.to({45, 20}).then("click right");
        ToolRun run(s.saved_and_quit());
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        Grid want = fixture_grid();
        want.at(45, 20) = c.tile;
        EXPECT_EQ(run.saved(), file_of(want));
    }
}

// True when the 16 x 16 box at (x0, y0) of the shot shows tile t (outside
// the pointer's box at (px, py)).
bool box_shows(const IndexedImage& img, int x0, int y0, int t, int px, int py) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            if (sx < 0 || sx >= 287 || sy < 8 || sy >= 200) continue;
            if (sx >= px && sx < px + 16 && sy >= py && sy < py + 16) continue;
            if (img.at(sx, sy) != apptest::fixture_tile_pixel(t, x, y)) return false;
        }
    return true;
}

TEST(MapTools, TheRectangleGrowsInTileAndTheBlockFollowsThePointer) {
    // Tile 5 current. A rectangle from view cell (1, 1) to (3, 2), shot while
    // held; then a block of view cells (0..1, 8), tiles 14 and 15, held at
    // its right cell, shot with the pointer at (200, 100).
    Script s;
    s.tile(5).then("hold lshift").to({37, 14}).then("down right").to({39, 15});
    s.then("shot rect.png").then("up right").then("release lshift");
    s.copy({36, 21}, {37, 21}).then("mouse 200 100").then("shot block.png");
    ToolRun run(s.saved_and_quit());
    ASSERT_EQ(run.result.status, 0) << run.result.err;

    IndexedImage rect = v3test::read_shot(run.shots / "rect.png");
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            EXPECT_TRUE(box_shows(rect, 16 * i, 8 + 16 * j, 5, 56, 40)) << i << "," << j;
    EXPECT_TRUE(box_shows(rect, 16 * 4, 8 + 16, apptest::fixture_map_tile(40, 14), 56, 40));

    IndexedImage block = v3test::read_shot(run.shots / "block.png");
    EXPECT_TRUE(box_shows(block, 200 - 8 - 16, 100 - 8, 14, 200, 100));
    EXPECT_TRUE(box_shows(block, 200 - 8, 100 - 8, 15, 200, 100));
}

// ------------------------------------------------------------------ the menus' keys

TEST(MenuKeys, EveryPrintedKeyRunsItsItemWhereTheKeyTableLeavesItFree) {
    // The key an item text prints at its end: "Ctrl-O" (either case) or a
    // lone letter after two spaces; 0 when none.
    auto printed_key = [](const std::string& text) {
        const size_t n = text.size();
        if (n > 6 && (text.compare(n - 6, 5, "Ctrl-") == 0 || text.compare(n - 6, 5, "ctrl-") == 0))
            return std::tolower(text[n - 1]) & 31;
        if (n > 3 && text[n - 2] == ' ' && std::islower(text[n - 1])) return int{text[n - 1]};
        return 0;
    };
    auto row_of = [](int key) -> const EditorCommand* {
        for (const EditorCommand& c : editor_commands())
            if (std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) return &c;
        return nullptr;
    };
    int printed = 0;
    for (int m = 1; m <= MENU_COUNT; ++m)
        for (int i = 1; i <= menu_defs[m - 1].item_count; ++i) {
            const std::string text = menu_defs[m - 1].items[i - 1];
            const int key = printed_key(text);
            if (key == 0) continue;
            ++printed;
            SCOPED_TRACE(text);
            const EditorCommand* row = row_of(key);
            if (key == 17 || key == 8) { // Ctrl-Q: the main loop's; Ctrl-H arrives as Backspace
                EXPECT_EQ(row, nullptr);
                continue;
            }
            ASSERT_NE(row, nullptr);
            const bool runs_item = row->menu == m && i >= row->item && i < row->item + row->items;
            if (key == 'b' || key == 's' || (key == 'l' && m == 3))
                EXPECT_FALSE(runs_item) << "the key table's meaning, or the first item's, holds";
            else
                EXPECT_TRUE(runs_item);
        }
    EXPECT_EQ(printed, 17);
    // Tab is Ctrl-I.
    ASSERT_NE(row_of(9), nullptr);
    EXPECT_EQ(row_of(9)->item, 6);
}

// The whole generated data set with a map of tile 2 only, which does not
// move, so two runs show the same map whatever their frame counts.
struct DataRun {
    TempDir dir, shots;
    v3test::RunResult result;
    explicit DataRun(const std::string& script) {
        std::filesystem::copy(v3test::build_dir() + "/data", dir.path,
                              std::filesystem::copy_options::recursive);
        v3test::write_file(dir / "game/aldmere.vrw", map_file_with([](int, int) { return 2; }));
        result = v3test::run_script(dir, shots.path, script, {"-skip"});
    }
    IndexedImage shot() const { return v3test::read_shot(shots / "s.png"); }
};

TEST(MenuKeys, APrintedKeyShowsWhatItsItemShows) {
    // The pointer rests where the item was chosen; the shots are compared
    // left of the strip (whose slots animate) below the menus and the tile
    // chooser's page, where the grid, the notice's last line and the
    // chooser's words are.
    struct Case {
        const char* key;
        int title_x, item;
    };
    const Case cases[] = {
        {"ctrl-o", 10, 1}, {"ctrl-t", 10, 5},  {"ctrl-g", 50, 3},
        {"l", 50, 4},      {"ctrl-b", 100, 6}, {"t", 100, 1},
    };
    auto differing = [](const IndexedImage& a, const IndexedImage& b) {
        int n = 0;
        for (int y = 170; y < 200; ++y)
            for (int x = 0; x < 288; ++x) n += a.at(x, y) != b.at(x, y);
        return n;
    };
    Script nothing;
    nothing.then("shot s.png").then("key ctrl-q");
    DataRun plain(nothing.text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string item_at =
            "mouse " + std::to_string(c.title_x + 10) + " " + std::to_string(9 + 8 * c.item);
        Script by_menu;
        by_menu.then("mouse " + std::to_string(c.title_x) + " 3").then("click left", 4);
        by_menu.then(item_at).then("down left", 4).then("up left", 6).then("shot s.png");
        by_menu.then("mouse 10 190").then("click left", 4).then("key ctrl-q");
        Script by_key;
        by_key.then(item_at).then(std::string("key ") + c.key, 6).then("shot s.png");
        by_key.then("mouse 10 190").then("click left", 4).then("key ctrl-q");
        DataRun menu(by_menu.text), key(by_key.text);
        ASSERT_EQ(menu.result.status, 0) << menu.result.err;
        ASSERT_EQ(key.result.status, 0) << key.result.err;
        EXPECT_EQ(differing(menu.shot(), key.shot()), 0);
        EXPECT_GT(differing(plain.shot(), key.shot()), 0) << "the key did nothing to be seen";
    }
}

TEST(MenuKeys, CtrlSSavesTheMapAndTabAndCtrlISaveTheTileSet) {
    for (const char* key : {"tab", "ctrl-i"}) {
        SCOPED_TRACE(key);
        Script s;
        s.then(std::string("key ") + key).then("key ctrl-q");
        // A tile set file longer than a save makes it.
        ToolRun run(s.text, {}, [](const TempDir& d) {
            std::vector<uint8_t> set = v3test::read_file(d / "surface.v00");
            set.resize(set.size() + 100, 1);
            v3test::write_file(d / "surface.v00", set);
        });
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(v3test::read_file(run.dir / "surface.v00").size(), 30481u);
        EXPECT_EQ(run.saved(), file_of(fixture_grid())) << "the map is not saved";
    }
    // Ctrl-S: a painted cell reaches the file (the tools' tests save so too).
    Script s;
    s.tile(5).to({40, 15}).then("click right");
    ToolRun run(s.saved_and_quit());
    Grid want = fixture_grid();
    want.at(40, 15) = 5;
    EXPECT_EQ(run.saved(), file_of(want));
}

} // namespace
