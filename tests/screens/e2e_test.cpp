// e2e_test.cpp -- the title, the notice, the tile chooser and the tile editor
// in the real program on the generated data set, reached the way a user
// reaches them (start-up, menus, the strip, keys), checked on captures and on
// the files the editor saves afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

using v3test::IndexedImage;
using v3test::RunResult;
using v3test::TempDir;

// A copy of the generated data set, run with a script.
struct DataRun {
    TempDir dir, shots, scratch;
    RunResult result;
    bool ready = false;

    DataRun() {
        std::string data = v3test::build_dir() + "/data";
        if (!std::filesystem::exists(data + "/v3maped.ndb")) return;
        std::filesystem::copy(data, dir.path, std::filesystem::copy_options::recursive);
        ready = true;
    }
    void run(const std::string& script, std::vector<std::string> args = {}) {
        result = v3test::run_script(dir, shots.path, script, args);
    }
    IndexedImage shot(const std::string& name) const { return v3test::read_shot(shots / name); }
    // An entry of the data set's database, taken out with the container tool.
    std::vector<uint8_t> entry(const std::string& name) const {
        std::string out = scratch / name;
        RunResult r =
            v3test::run(v3test::build_dir() + "/vldb", {dir / "v3maped.ndb", "extract", name, out});
        EXPECT_EQ(r.status, 0) << name << ": " << r.out << r.err;
        return v3test::read_file(out);
    }
};

#define SKIP_WITHOUT_DATA(run)                                                                     \
    if (!(run).ready) GTEST_SKIP() << "no generated data set"

// The ink of the generated font: glyph of character c at (col, row), read
// from the picture in font.v01 (one run-length stream from byte 128).
struct Font {
    std::vector<uint8_t> picture;
    explicit Font(const std::vector<uint8_t>& file) : picture(64000, 0) {
        size_t at = 128, p = 0;
        auto next = [&] { return at < file.size() ? file[at++] : uint8_t{255}; };
        while (p < picture.size()) {
            uint8_t b = next();
            int n = 1;
            if ((b & 0xC0) == 0xC0) n = b & 0x3F, b = next();
            for (; n > 0 && p < picture.size(); --n) picture[p++] = b;
        }
    }
    bool ink(char c, int col, int row) const {
        int g = c - 32;
        return picture[(6 * (g / 53) + row) * 320 + 6 * (g % 53) + col] != 0;
    }
};

// Counts the ink pixels of `text`, drawn from (x, y), that are not `colour`.
// A line wider than the screen runs past its edges, and what runs past one
// edge lands at the other, one row up or down: such characters, and those
// beside them, are not counted.
int text_misses(const IndexedImage& img, const Font& font, int x, int y, const std::string& text,
                uint8_t colour) {
    int misses = 0, inked = 0;
    const int margin = 6 * static_cast<int>(text.size()) > img.width ? 6 : 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int left = x + 6 * static_cast<int>(i);
        if (left < margin || left + 6 > img.width - margin) continue;
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; ++col)
                if (font.ink(text[i], col, row)) {
                    ++inked;
                    misses += img.at(left + col, y + row) != colour;
                }
    }
    EXPECT_GT(inked, 0);
    return misses;
}

// Where a centred single line starts. The font draws every text one pixel
// left of and above the position it is given.
int centred_x(const std::string& text) {
    return 160 - 3 * static_cast<int>(text.size()) - 1;
}

// The menu items without a command: menu, item, where to click the menu's
// title, the menu's left edge, and the item's text.
struct NoticePair {
    int menu, item, title_x, menu_x;
    const char* text;
};
const NoticePair NOTICE_PAIRS[] = {
    {1, 1, 10, 0, "Open Map      Ctrl-O"},
    {1, 3, 10, 0, "Save Map As..."},
    {1, 5, 10, 0, "Open Tileset  Ctrl-T"},
    {1, 7, 10, 0, "Save Tileset As..."},
    {2, 2, 50, 35, "Special Object Mode    s"},
    {2, 4, 50, 35, "Browse Special Objects l"},
    {2, 9, 50, 35, "Enter TEST (game) mode"},
    {3, 5, 100, 86, "View Special Objects      l"},
    {3, 6, 100, 86, "View Miscellanious...Ctrl-b"},
    {3, 7, 100, 86, "View Eggs...         Ctrl-h"},
    {4, 1, 130, 121, "->Dungeons Mode"},
    {4, 2, 130, 121, "->Others Mode"},
};

TEST(ScreensE2E, NoticeShowsEachItemsTextAndTheMenuStaysOpen) {
    DataRun r;
    SKIP_WITHOUT_DATA(r);
    // For each pair: open the menu, press and release on the item, capture
    // the notice, a key, capture the menu again, close it with a press
    // outside.
    std::string script;
    int f = 40;
    for (size_t k = 0; k < std::size(NOTICE_PAIRS); ++k) {
        const NoticePair& p = NOTICE_PAIRS[k];
        auto at = [&](int offset) { return "@f" + std::to_string(f + offset) + " "; };
        std::string n = std::to_string(k);
        script += at(0) + "mouse " + std::to_string(p.title_x) + " 3\n" + at(1) + "click left\n" +
                  at(4) + "mouse " + std::to_string(p.menu_x + 20) + " " +
                  std::to_string(8 * p.item + 8) + "\n" + at(6) + "click left\n" + at(10) +
                  "shot notice" + n + ".png\n" + at(11) + "key a\n" + at(14) + "shot menu" + n +
                  ".png\n" + at(15) + "mouse 200 150\n" + at(16) + "click left\n";
        f += 20;
    }
    script += "@f" + std::to_string(f) + " key ctrl-q\n";
    r.run(script, {"-skip"});
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    Font font(r.entry("font.v01"));

    for (size_t k = 0; k < std::size(NOTICE_PAIRS); ++k) {
        const NoticePair& p = NOTICE_PAIRS[k];
        SCOPED_TRACE(p.text);
        std::string n = std::to_string(k);
        IndexedImage notice = r.shot("notice" + n + ".png");
        const std::string line = "Ver:0.08 -- Function(" + std::to_string(p.menu) + "," +
                                 std::to_string(p.item) + ",\"" + p.text + "\")";
        EXPECT_EQ(text_misses(notice, font, centred_x(line), 189, line, 12), 0);
        if (k == 0) {
            const std::string press = "Press a key or Click the mouse to continue";
            EXPECT_EQ(text_misses(notice, font, centred_x(press), 61, press, 10), 0);
            const std::string web = "https://v3maped.example.org/";
            EXPECT_EQ(text_misses(notice, font, centred_x(web), 45, web, 14), 0);
        }
        // Back in the editor with the menu still open and the item lit.
        IndexedImage menu = r.shot("menu" + n + ".png");
        EXPECT_EQ(text_misses(menu, font, p.menu_x + 2, 9 + 8 * (p.item - 1) + 2, p.text, 15), 0);
        EXPECT_EQ(menu.at(p.menu_x + 1, 9 + 8 * p.item - 7), 1); // the highlight bar
    }
}

TEST(ScreensE2E, TitleWaitsUnderTheEditorAfterThreeKeysAndComesBackFromAbout) {
    DataRun r;
    SKIP_WITHOUT_DATA(r);
    // Start-up title: three keys, then a click in the waiting phase. Then
    // "About Map Editor" (File item 9): the title again, over the open menu.
    r.run("@f1 mouse 10 190\n@f2 key a\n@f4 key b\n@f6 key c\n@f10 shot waiting.png\n"
          "@f12 click left\n@f60 mouse 10 3\n@f61 click left\n@f64 mouse 20 80\n"
          "@f66 click left\n@f70 key a\n@f72 key b\n@f74 key c\n@f78 shot about.png\n"
          "@f80 key esc\n@f84 shot menu.png\n@f86 key ctrl-q\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    Font font(r.entry("font.v01"));
    std::vector<uint8_t> tiles = r.entry("surface.v00");
    const std::string press = "Press Mouse button or a key to continue";
    const std::string title = "MAP EDITOR";
    for (const char* name : {"waiting.png", "about.png"}) {
        SCOPED_TRACE(name);
        IndexedImage img = r.shot(name);
        EXPECT_EQ(text_misses(img, font, centred_x(press), 99, press, 10), 0);
        EXPECT_EQ(text_misses(img, font, centred_x(title), 135, title, 9), 0);
        // The tile logo at (73, 109): its first tiles, 47, 49 and 57.
        const int logo[] = {47, 49, 57};
        int wrong = 0;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    wrong += img.at(73 + 16 * k + x, 109 + y) != tiles[logo[k] * 256 + y * 16 + x];
        EXPECT_EQ(wrong, 0);
    }
    // After the About screen the File menu is still open.
    EXPECT_EQ(text_misses(r.shot("menu.png"), font, 2, 9 + 8 * 8 + 2, "About Map Editor", 15), 0);
}

// The current tile as the strip's middle slot shows it: -1 when it is not
// the tile set's tile t.
int slot_mismatches(const IndexedImage& img, const std::vector<uint8_t>& tiles, int t) {
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            wrong += img.at(294 + x, 90 + y) != tiles[t * 256 + y * 16 + x];
    return wrong;
}

TEST(ScreensE2E, ChooserFromTheStripAndTheViewMenu) {
    DataRun r;
    SKIP_WITHOUT_DATA(r);
    // The strip's chooser icon, a click on tile 10; the icon again and a
    // click just below the page (cancelled); View Tiles and tile 51.
    r.run("@f40 mouse 308 190\n@f41 click left\n@f45 mouse 75 56\n@f46 click left\n"
          "@f50 shot first.png\n"
          "@f52 mouse 308 190\n@f53 click left\n@f57 mouse 100 168\n@f58 click left\n"
          "@f62 shot cancelled.png\n"
          "@f64 mouse 100 3\n@f65 click left\n@f68 mouse 100 16\n@f70 click left\n"
          "@f74 mouse 90 120\n@f76 click left\n@f80 shot second.png\n@f82 key ctrl-q\n",
          {"-skip"});
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<uint8_t> tiles = r.entry("surface.v00");
    EXPECT_EQ(slot_mismatches(r.shot("first.png"), tiles, 10), 0);
    EXPECT_EQ(slot_mismatches(r.shot("cancelled.png"), tiles, 10), 0);
    EXPECT_EQ(slot_mismatches(r.shot("second.png"), tiles, 51), 0);
}

TEST(ScreensE2E, TileEditorEditIsSavedWithTheTileSet) {
    DataRun r;
    SKIP_WITHOUT_DATA(r);
    // Tile 1 (key 3), the editor (key e); right button takes colour 37 from
    // its swatch and paints pixel (0, 0); left button paints pixel (15, 15)
    // in colour 0; s keeps the edit, and the main loop's s saves the set.
    // The editor shows no frames, so its lines are timed in seconds.
    r.run("@f40 key 3\n@f41 key e\n@1.0 mouse 60 60\n@1.05 shot editor.png\n"
          "@1.1 mouse 142 67\n@1.2 down right\n@1.3 up right\n@1.4 mouse 0 0\n"
          "@1.5 down right\n@1.6 up right\n@1.7 mouse 127 127\n@1.8 down left\n@1.9 up left\n"
          "@2.0 key s\n@2.5 key s\n@2.7 key ctrl-q\n",
          {"-skip"});
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<uint8_t> before = r.entry("surface.v00");
    std::vector<uint8_t> saved = v3test::read_file(r.dir / "surface.v00");
    ASSERT_EQ(saved.size(), before.size());
    std::vector<uint8_t> want(before.begin() + 256, before.begin() + 512);
    want[0] = 37;
    want[255] = 0;
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 256, saved.begin() + 512), want);
    // Tiles the editor does not animate are saved as they were.
    for (int t : {2, 3, 10, 40, 63, 80, 100})
        EXPECT_TRUE(std::equal(saved.begin() + t * 256, saved.begin() + t * 256 + 256,
                               before.begin() + t * 256))
            << "tile " << t;

    // While the editor waits, the mouse driver's arrow is on the screen.
    IndexedImage img = r.shot("editor.png");
    auto rgb = [&](int x, int y) {
        const uint8_t* p = &img.palette[3 * img.at(x, y)];
        return p[0] + p[1] + p[2];
    };
    EXPECT_LT(rgb(60, 60), 60);      // the arrow's dark outline at its tip
    EXPECT_GT(rgb(61, 63), 3 * 200); // its light inside
}

TEST(ScreensE2E, TileEditorInCgaModePicksFromTheFourBars) {
    DataRun r;
    SKIP_WITHOUT_DATA(r);
    // Options, "Base Tile Mode": the game's CGA tiles. Tile 1 in the editor:
    // the right button takes colour 0 right of the bars and paints pixel
    // (0, 0); the left takes 11 from the second bar and paints (1, 0). The
    // main loop's s then writes the game's shapes.vrw.
    r.run("@f40 mouse 50 3\n@f41 click left\n@f44 mouse 60 16\n@f46 click left\n"
          "@f50 key 3\n@f51 key e\n"
          "@1.1 mouse 200 50\n@1.2 down right\n@1.3 up right\n@1.4 mouse 0 0\n"
          "@1.5 down right\n@1.6 up right\n@1.7 mouse 150 60\n@1.8 down left\n@1.9 up left\n"
          "@2.0 mouse 8 0\n@2.1 down left\n@2.2 up left\n@2.3 key s\n@2.5 key s\n"
          "@2.7 key ctrl-q\n",
          {"-skip"});
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    std::vector<uint8_t> before = v3test::read_file(v3test::build_dir() + "/data/game/shapes.vrw");
    std::vector<uint8_t> saved = v3test::read_file(r.dir / "game/shapes.vrw");
    ASSERT_EQ(saved.size(), 5120u);
    ASSERT_EQ(before.size(), 5120u);
    // Row 0 of tile 1 is byte 64 on: pixel 0 in the top two bits, pixel 1
    // in the next two.
    std::vector<uint8_t> want(before.begin() + 64, before.begin() + 128);
    want[0] = static_cast<uint8_t>((want[0] & 0x0F) | (1 << 4));
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 64, saved.begin() + 128), want);
    for (int t : {2, 3, 10, 40, 63})
        EXPECT_TRUE(std::equal(saved.begin() + t * 64, saved.begin() + t * 64 + 64,
                               before.begin() + t * 64))
            << "tile " << t;
}

} // namespace
