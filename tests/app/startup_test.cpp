// startup_test.cpp -- the real program, headless: help, the setup dialog from
// standard input, the fixed screen layout on a data folder, and the ways
// start-up ends early.
#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <thread>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/fixture.h"
#include "tests/support/support.h"

namespace {

using v3test::IndexedImage;
using v3test::RunResult;
using v3test::TempDir;

std::string program() {
    return v3test::build_dir() + "/v3maped";
}

RunResult run_in(const std::string& dir, std::vector<std::string> args,
                 const std::string& input = "") {
    args.insert(args.begin(), "--headless");
    return v3test::run(program(), args, dir, input);
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = v3test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

const char HELP_TEXT[] =
    "\nTo use additional arguments:  DOS>V3MAPED [command line arguments]\n"
    "No options will load with default configuration or if no config, the setup.\n"
    "Where: \n"
    "       [-S]  Goes to Config Setup\n"
    "       [-NS] No Digital Sound whatsoever.\n"
    "       [-NM] No MIDI music.\n"
    "       [-NA] No Audio (no music nor digital effects).\n"
    "       [-SKIP] Skip title page, go right to Map Editor.\n"
    "       [-SX]  Starting X map position, ie -SX 10\n"
    "       [-SY]  Starting Y map position     -SY 10\n"
    "       [-F] Frame limiter value 0-25 -F 4 \n"
    "       [-MID] Midi driver file (ie: -MID GENMIDI.ADV)\n"
    "       [-C] (config.cfg) Specify Config File Location. -C C:v3mapedmy.cfg\n";

const char BANNER_VERSION[] =
    "Version 0.08 March 14, 1996 (Minor Update) (THIS IS AN ALPHA VERSION!!!!)\n";

TEST(Startup, HelpWordsPrintTheHelpAndEndWithStatus1) {
    TempDir dir;
    for (const char* word : {"-?", "-h", "-HELP", "/?", "/Help"}) {
        SCOPED_TRACE(word);
        // Help comes in the first pass, before the database is needed.
        RunResult r = run_in(dir.path, {"-skip", word, "-s"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(HELP_TEXT), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\nVarrow III: Map Editor"), 0u);
        EXPECT_NE(r.out.find(BANNER_VERSION), std::string::npos);
        EXPECT_NE(r.out.find("Type:  \"V3MAPED -?\"  for command line help\n"), std::string::npos);
        EXPECT_EQ(r.out.find("SETUP"), std::string::npos);
    }
}

TEST(Startup, UnknownHostOptionIsAUsageError) {
    RunResult r = run_in("", {"--no-such-option"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
}

struct SetupCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* file;               // the configuration file expected to be written
    std::string contents;           // its contents
    std::vector<std::string> shown; // texts expected on the console
    std::string err = "";           // standard error: what the setup accepted and corrected
};

TEST(Setup, DialogFromStandardInput) {
    const SetupCase cases[] = {
        {"wrong path, keys, bad numbers, then a full answer",
         {"-s"},
         "nowhere\ngame\nxqY0\nabc\n12\n3\n99\n",
         1,
         "v3maped.cfg",
         "game\\\nyes\ngenmidi.adv\n99\n",
         {"*** SETUP FOR Varrow 3 Map Editor ALPHA ***\n"
          "   (Note: You can re-run setup again later by typing V3MAPED -s)\n",
          "Example: C:\\games\\varrow3  -- Enter Aborts\n>",
          "We didn't find Varrow 3 at: nowhere\\, try again..\n",
          "Do you want digital sound--(Y)es or (N)o? \nYes\n",
          "\nNow choose your MIDI music source:\n\n1.  No MIDI music at all\n",
          "11. PC Speaker beeps -- for those without sanity\nNow choose: \n",
          "Invalid number, choose from 1-11!\n", "\nEnter limiter value between 0-25? ",
          "\n\n*** You have finished setup ***\n",
          "You can re-run this setup program at anytime by typing V3MAPED -s\n"},
         "v3maped: limiter value 99 is outside 0-25; written as typed\n"},
        // A typed trailing backslash gets a second one.
        {"trailing backslash, no sound, choice 8",
         {"-s"},
         "game\\\nN8\nfast\n",
         1,
         "v3maped.cfg",
         "game\\\\\nnope\nSBP2FM.adv\n0\n",
         {"No\n"},
         "v3maped: limiter value \"fast\" is not a number; 0 written\n"},
        {"-c other.cfg -s writes other.cfg",
         {"-c", "other.cfg", "-s"},
         "game\ny1\n5\n",
         1,
         "other.cfg",
         "game\\\nyes\nnone\n5\n",
         {}},
        {"-s -c other.cfg writes the default file",
         {"-s", "-c", "other.cfg"},
         "game\ny11\n5\n",
         1,
         "v3maped.cfg",
         "game\\\nyes\nPCSPKR.adv\n5\n",
         {}},
        // An aborted setup leaves the configuration as it was.
        {"empty path aborts",
         {"-s"},
         "\n",
         255,
         "v3maped.cfg",
         "old\\\nyes\nnone\n7\n",
         {"No V3 location specified... exiting...\n"}},
        // Input that ends before the dialog is complete abandons it instead of
        // asking for ever.
        {"input ends at the MIDI question",
         {"-s"},
         "game\ny",
         255,
         "v3maped.cfg",
         "old\\\nyes\nnone\n7\n",
         {"Now choose: \n\nNo more input: setup abandoned"}},
        {"input ends at the sound question",
         {"-s"},
         "game\n",
         255,
         "v3maped.cfg",
         "old\\\nyes\nnone\n7\n",
         {"(Y)es or (N)o? \n\nNo more input: setup abandoned"}},
        // A line break of CR LF is one Enter: no answer is lost to the LF.
        {"CR LF line ends",
         {"-s"},
         "game\r\ny1\r\n5\r\n",
         1,
         "v3maped.cfg",
         "game\\\nyes\nnone\n5\n",
         {}},
        {"input ends at the limiter question",
         {"-s"},
         "game\nn2\n",
         255,
         "v3maped.cfg",
         "old\\\nyes\nnone\n7\n",
         {"between 0-25? \nNo more input: setup abandoned"}},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        apptest::write_fixture(dir.path);
        std::filesystem::remove(dir / "v3maped.cfg");
        if (c.status == 255) v3test::write_text(dir / c.file, c.contents);
        RunResult r = run_in(dir.path, c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        ASSERT_TRUE(v3test::file_exists(dir / c.file));
        EXPECT_EQ(read_text(dir / c.file), c.contents);
        for (const std::string& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(count_of(r.out, "Invalid number"),
                  std::string(c.name).find("bad") != std::string::npos ? 3 : 0);
        if (std::string(c.file) == "other.cfg") {
            EXPECT_FALSE(v3test::file_exists(dir / "v3maped.cfg"));
        }
    }
}

TEST(Setup, LongGameDirectoryIsAccepted) {
    TempDir dir;
    std::string long_dir = "game/" + std::string(120, 'x');
    std::filesystem::create_directories(dir / long_dir);
    v3test::write_text(dir / (long_dir + "/HGT.VRW"), "map");
    RunResult r = run_in(dir.path, {"-s"}, long_dir + "\ny1\n0\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(read_text(dir / "v3maped.cfg"), long_dir + "\\\nyes\nnone\n0\n");
}

TEST(Setup, RunsWhenTheConfigurationIsMissingOrCorrupt) {
    TempDir dir;
    apptest::write_fixture(dir.path);
    std::filesystem::remove(dir / "v3maped.cfg");
    RunResult missing = run_in(dir.path, {}, "\n");
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.out.find("*** SETUP FOR Varrow 3 Map Editor ALPHA ***"), std::string::npos);
    EXPECT_EQ(missing.out.find("Config file corrupt"), std::string::npos);

    // The aborted setup wrote nothing; an empty file is called corrupt.
    EXPECT_FALSE(v3test::file_exists(dir / "v3maped.cfg"));
    v3test::write_text(dir / "v3maped.cfg", "");
    RunResult corrupt = run_in(dir.path, {}, "game\nn1\n3\n");
    EXPECT_EQ(corrupt.status, 1);
    EXPECT_NE(corrupt.out.find("Config file corrupt, re-running setup\n*** SETUP"),
              std::string::npos);
    EXPECT_EQ(read_text(dir / "v3maped.cfg"), "game\\\nnope\nnone\n3\n");
}

// Starts the editor on a data folder, ends the title with Esc after its first
// frame, takes a shot of the first frame after the opening zoom (33 frames)
// and presses the quit key (Ctrl-Q unless given).
RunResult run_layout(const std::string& dir, const std::string& shot,
                     std::vector<std::string> args = {}, const std::string& quit_key = "ctrl-q") {
    std::string script = dir + "/quit.txt";
    v3test::write_text(script, "@f1 key esc\n@f36 shot layout.png\n@f37 key " + quit_key + "\n");
    args.insert(args.begin(), {"--script=" + script, "--shots=" + shot});
    return run_in(dir, args);
}

// Tiles the editor animates while it runs (flowing water, figures with two
// frames, waving rows): their pixels on a shot depend on the passes made.
bool animated(int t) {
    return t == 0 || (t >= 32 && t <= 34) || t == 12 || t == 79 || (t >= 16 && t <= 30) ||
           (t >= 64 && t <= 78) || t == 6 || t == 7 || t == 11;
}

// What the tile strip and the menu bar's frame look like: the strip's slots
// hold tiles 77, 78, 79, 0, 1, 2, 3 (current tile 0 in the middle; animated
// ones are not compared) and its foot the icons 81 and 82, given by
// tile_pixel(t, x, y).
template <typename TilePixel>
void expect_fixed_layout(const IndexedImage& img, TilePixel tile_pixel) {
    for (int x = 0; x < 320; ++x) EXPECT_EQ(img.at(x, 7), 15) << "menu bar line at x " << x;
    // The strip's white left edge, but for where the icons cover it.
    for (int y = 8; y < 200; ++y)
        if (y < 183 || y > 198) {
            EXPECT_EQ(img.at(288, y), 15) << "strip edge at y " << y;
        }
    EXPECT_EQ(img.at(300, 10), 7);
    for (int k = 0; k < 7; ++k) {
        int t = 14 + 25 * k;
        SCOPED_TRACE("slot " + std::to_string(k));
        for (int c = 5; c <= 22; ++c) EXPECT_EQ(img.at(288 + c, t), 15);
        for (int r = t; r <= t + 17; ++r) EXPECT_EQ(img.at(288 + 5, r), 15);
        for (int c = 6; c <= 22; ++c) EXPECT_EQ(img.at(288 + c, t + 17), 8);
        for (int r = t + 1; r <= t + 17; ++r) EXPECT_EQ(img.at(288 + 22, r), 8);
        int tile = (k + 77) % 80;
        if (animated(tile)) continue;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(img.at(294 + x, t + 1 + y), tile_pixel(tile, x, y))
                    << "tile " << tile << " pixel " << x << ", " << y;
    }
    for (int icon = 0; icon < 2; ++icon)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(img.at(288 + 16 * icon + x, 183 + y), tile_pixel(81 + icon, x, y))
                    << "icon " << 81 + icon << " pixel " << x << ", " << y;
    for (int r = 87; r <= 108; ++r) {
        EXPECT_EQ(img.at(288 + 3, r), 12);
        EXPECT_EQ(img.at(288 + 25, r), 12);
    }
    for (int c = 3; c <= 24; ++c) {
        EXPECT_EQ(img.at(288 + c, 87), 12);
        EXPECT_EQ(img.at(288 + c, 108), 12);
    }
    EXPECT_EQ(img.at(288 + 4, 88), 7);
    EXPECT_EQ(img.at(288 + 26, 88), 7);
}

TEST(Layout, FixtureDataShowsStripMenuBarAndMap) {
    struct Case {
        std::vector<std::string> args;
        int first_x, first_y; // the map cell at the view's top left
        const char* quit_key; // Alt-W (0, 17) ends the editor like Ctrl-Q
    };
    const Case cases[] = {
        {{}, 36, 13, "ctrl-q"},
        // Wrapping: the cell right of column 63 is column 0.
        {{"-SX", "63", "-sy", "-2"}, 63, 62, "alt-w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_x);
        TempDir dir, shots;
        apptest::write_fixture(dir.path);
        RunResult r = run_layout(dir.path, shots.path, c.args, c.quit_key);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, "\nVarrow III: Map Editor -- by the V3MAPED team\n"), 2);
        EXPECT_EQ(count_of(r.out, BANNER_VERSION), 2);
        EXPECT_EQ(count_of(r.out, "Initializing Map Editor...  Wait one moment...\n"), 1);

        IndexedImage img;
        ASSERT_TRUE(v3test::read_indexed_png(shots / "layout.png", img));
        ASSERT_EQ(img.width, 320);
        ASSERT_EQ(img.height, 200);
        expect_fixed_layout(img, apptest::fixture_tile_pixel);

        // The menu bar: grey, with the fixture font's 'F' in colour 15 at
        // (0, 0) and its shadow in colour 0 one pixel down and right.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 320; ++x) {
                bool ink = x < 6 && apptest::fixture_font_ink('F', x, y);
                bool shadow =
                    x >= 1 && x < 7 && y >= 1 && apptest::fixture_font_ink('F', x - 1, y - 1);
                int want = ink ? 15 : shadow ? 0 : 7;
                ASSERT_EQ(img.at(x, y), want) << "menu bar at " << x << ", " << y;
            }

        // The map view: cells 16 x 16 from (0, 8), wrapping at the map's edge.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                int tile = apptest::fixture_map_tile((c.first_x + i) % 64, (c.first_y + j) % 64);
                if (animated(tile)) continue;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        ASSERT_EQ(img.at(16 * i + x, 8 + 16 * j + y),
                                  apptest::fixture_tile_pixel(tile, x, y))
                            << "cell " << i << ", " << j << " pixel " << x << ", " << y;
            }
        // Row 199 is the last row of the twelfth cells; the thirteenth are
        // in the BackBuffer's margin, off the screen.
        int i = 0, tile = 0;
        while (
            animated(tile = apptest::fixture_map_tile((c.first_x + i) % 64, (c.first_y + 11) % 64)))
            ++i;
        EXPECT_EQ(img.at(16 * i, 199), apptest::fixture_tile_pixel(tile, 0, 15));
    }
}

TEST(Layout, GeneratedDataSetStartsAndLeavesNothingBehind) {
    std::string data = v3test::build_dir() + "/data";
    if (!std::filesystem::exists(data + "/v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    TempDir dir, shots, scratch;
    std::filesystem::copy(data, dir.path, std::filesystem::copy_options::recursive);
    std::vector<std::string> new_names;
    for (const char* name : {"$v3TEMP$.TMP", "$v3data$.tmp", "midi1.dat", "v3maped.pal"})
        if (!v3test::file_exists(dir / name)) new_names.push_back(name);
    RunResult r = run_layout(dir.path, shots.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, BANNER_VERSION), 2);
    IndexedImage img;
    ASSERT_TRUE(v3test::read_indexed_png(shots / "layout.png", img));
    std::string db = dir / "v3maped.ndb";
    std::vector<uint8_t> tiles = apptest::database_entry(db, "surface.v00", scratch.path);
    expect_fixed_layout(img, [&](int t, int x, int y) { return tiles[t * 256 + y * 16 + x]; });

    // The menu bar's text in the generated font: each character 6 pixels on
    // from (0, 0) in colour 15 over its shadow in colour 0 at (1, 1).
    std::vector<uint8_t> font =
        apptest::font_picture(apptest::database_entry(db, "font.v01", scratch.path));
    std::vector<uint8_t> bar(320 * 7, 7);
    const std::string text = "File  Options  View  Maps  --  Varrow III Map Editor";
    int inked = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int g = text[i] - 32;
        for (int layer = 0; layer < 2; ++layer)
            for (int row = 0; row < 6; ++row)
                for (int col = 0; col < 6; ++col) {
                    if (font[(6 * (g / 53) + row) * 320 + 6 * (g % 53) + col] == 0) continue;
                    int x = 6 * static_cast<int>(i) + col + (layer == 0), y = row + (layer == 0);
                    bar[y * 320 + x] = layer == 0 ? 0 : 15;
                    inked += layer;
                }
    }
    EXPECT_GT(inked, 100) << "the generated font has ink for the menu bar's letters";
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(img.at(x, y), bar[y * 320 + x]) << "menu bar at " << x << ", " << y;

    // The view's top-left cells show the world map's tiles from the tile set.
    std::vector<uint8_t> map = v3test::read_file(dir / "game/aldmere.vrw");
    ASSERT_EQ(map.size(), 4648u);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            int tile = map[(13 + j) * 64 + 36 + i] / 4;
            if (animated(tile)) continue;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(img.at(16 * i + x, 8 + 16 * j + y), tiles[tile * 256 + y * 16 + x])
                        << "cell " << i << ", " << j << " (tile " << tile << ") pixel " << x << ", "
                        << y;
        }
    // Temporary files and what start-up took out of the database are gone.
    for (const std::string& name : new_names) EXPECT_FALSE(v3test::file_exists(dir / name)) << name;
}

// Options the editor accepts but ignores or corrects run the editor all the
// same and say so in one line each, once although the line is read twice.
TEST(Startup, IgnoredAndCorrectedOptionsSaySoOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-skp"}, "v3maped: unknown option -skp ignored (V3MAPED -? lists the options)\n"},
        {{"-c:", "other.cfg"},
         "v3maped: unknown option -c: ignored (V3MAPED -? lists the options)\n"
         "v3maped: unknown option other.cfg ignored (V3MAPED -? lists the options)\n"},
        {{"-mid", "GenMidi.ADV"}, "v3maped: MIDI driver file genmidi.adv not found; ignored\n"},
        {{"-f", "30"}, "v3maped: frame limiter -f 30 is outside 0-25; used as given\n"},
        {{"-F", "-1"}, "v3maped: frame limiter -f -1 is outside 0-25; used as given\n"},
        {{"-f", "4x"}, "v3maped: frame limiter -f \"4x\" is not a number; 4 used\n"},
        {{"-sx", "70", "-sy", "13"}, "v3maped: start position -sx 70 is outside 0-63; 6 used\n"},
        {{"-sy", "down"}, "v3maped: start position -sy \"down\" is not a number; 0 used\n"},
        {{"-skip", "-f"}, "v3maped: -f has no value; ignored\n"},
        // What is in range says nothing.
        {{"-f", "25", "-SX", "0", "-sy", "63", "-SKIP", "-ns", "-nm", "-na"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        TempDir dir, shots;
        apptest::write_fixture(dir.path);
        RunResult r = run_layout(dir.path, shots.path, c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(v3test::file_exists(shots / "layout.png"));
    }
}

struct EarlyEndCase {
    const char* name;
    void (*damage)(const TempDir&);
    std::string shown;
    int status;
};

TEST(Startup, EarlyEnds) {
    const EarlyEndCase cases[] = {
        {"database signature",
         [](const TempDir& d) {
             std::vector<uint8_t> db = apptest::make_empty_database();
             db[8] = 'X';
             v3test::write_file(d / "v3maped.ndb", db);
         },
         "FATAL ERROR (Corrupted Database)\nFile Error: 2, Not a Dorvan VL Database file\n", 255},
        {"database missing", [](const TempDir& d) { std::filesystem::remove(d / "v3maped.ndb"); },
         "FATAL ERROR (Corrupted Database)\nFile Error: 1, Database does not exist...\n", 255},
        {"database cut short",
         [](const TempDir& d) { std::filesystem::resize_file(d / "v3maped.ndb", 5); },
         "FATAL ERROR (Corrupted Database)\n", 255},
        {"tile names missing",
         [](const TempDir& d) { std::filesystem::remove(d / "tilename.dvn"); },
         "Name file not found (TILENAME.DVN", 255},
        {"font missing", [](const TempDir& d) { std::filesystem::remove(d / "font.v01"); },
         "Failure on: font.v01", 255},
        {"font damaged in the database",
         [](const TempDir& d) {
             // The font comes out of the database into the temporary file,
             // which the error exit must remove again.
             std::filesystem::remove(d / "font.v01");
             std::vector<uint8_t> db = apptest::make_empty_database();
             const std::string name = "font.v01";
             const uint32_t data_at = 13 + 27 + 1, size = 10;
             db[11] = 1; // one entry
             std::vector<uint8_t> record(27, 0);
             std::copy(name.begin(), name.end(), record.begin());
             auto put32 = [&record](int at, uint32_t v) {
                 for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
             };
             put32(14, data_at);
             put32(18, size);
             put32(22, data_at + size);
             record[26] = 1;
             db.insert(db.end(), record.begin(), record.end());
             db.insert(db.end(), size, 0x55); // not a font picture
             db.push_back(0);                 // the empty description
             v3test::write_file(d / "v3maped.ndb", db);
         },
         "Failure on: font.v01", 255},
        {"blending table missing",
         [](const TempDir& d) { std::filesystem::remove(d / "trans.dat"); },
         "Blending table not found (TRANS.DAT)\n", 255},
    };
    for (const EarlyEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, shots;
        apptest::write_fixture(dir.path);
        c.damage(dir);
        RunResult r = run_layout(dir.path, shots.path);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_FALSE(v3test::file_exists(shots / "layout.png"));
        EXPECT_FALSE(v3test::file_exists(dir / "$v3TEMP$.TMP"));
    }
}

} // namespace

namespace {

TEST(Startup, QuitFromTheHostEndsInOrder) {
    struct Case {
        const char* name;
        bool config;
        std::string script;
    };
    const Case cases[] = {
        {"in the editor", true, "@f2 quit\n"},
        {"in the setup", false, "@0.5 type gam\n@1 quit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        apptest::write_fixture(dir.path);
        if (!c.config) std::filesystem::remove(dir / "v3maped.cfg");
        v3test::write_text(dir / "script.txt", c.script);
        RunResult r = run_in(dir.path, {"--script=" + (dir / "script.txt")});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, BANNER_VERSION), 2);
        EXPECT_FALSE(v3test::file_exists(dir / "$v3TEMP$.TMP"));
    }
}

} // namespace

namespace {

// A copy of the generated data set in `dir`; false when there is none.
bool copy_data_set(const TempDir& dir) {
    std::string data = v3test::build_dir() + "/data";
    if (!std::filesystem::exists(data + "/v3maped.ndb")) return false;
    std::filesystem::copy(data, dir.path, std::filesystem::copy_options::recursive);
    return true;
}

} // namespace

// The temporary files entries are served through are the run's own: a link
// at the fixed names is never written through nor touched, a file of a run
// that is gone is removed, and nothing of this run stays.
TEST(Startup, TheTemporaryFilesAreTheRunsOwn) {
    TempDir dir;
    if (!copy_data_set(dir)) GTEST_SKIP() << "no generated data set";
    v3test::write_text(dir / "victim", "precious");
    std::filesystem::create_symlink(dir / "victim", dir / "$v3TEMP$.TMP");
    std::filesystem::create_symlink(dir / "victim", dir / "$v3data$.tmp");
    // A process that has ended: its id names nobody now.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string orphan = "$v3TEMP$.TMP~v3-" + std::to_string(gone);
    const std::string live = "$v3TEMP$.TMP~v3-" + std::to_string(getpid());
    v3test::write_text(dir / orphan, "left by a killed run");
    v3test::write_text(dir / live, "in use by a running one");
    // A map save's temporary file, beside the map.
    const std::string save_temp = ".aldmere.vrw~v3-" + std::to_string(gone) + ".Ab12Cd";
    v3test::write_text(dir / ("game/" + save_temp), "half a map");
    RunResult r = run_in(dir.path, {"-skip"}, "\x11");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "$v3TEMP$.TMP"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "$v3data$.tmp"));
    EXPECT_EQ(v3test::run_files(dir.path), std::vector<std::string>{live});
    EXPECT_TRUE(v3test::run_files(dir / "game").empty());
}

// An entry that cannot be taken out of the database (here a file-size limit
// stands in for a full disk) keeps the start-up's own line and adds one on
// standard error with the entry, the folder and the system's reason.
TEST(Startup, AnEntryThatCannotBeExtractedSaysWhy) {
    TempDir dir;
    if (!copy_data_set(dir)) GTEST_SKIP() << "no generated data set";
    // 2 KB: the tile names (901 bytes) fit, the font (5515 bytes) does not.
    RunResult r = v3test::run(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" --headless -skip", program()},
        dir.path);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_NE(r.out.find("Failure on: font.v01"), std::string::npos) << r.out;
    const std::string folder = std::filesystem::canonical(dir.path).string();
    EXPECT_NE(r.err.find("v3maped: cannot extract font.v01 from the database into " + folder +
                         ": File too large\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(v3test::file_exists(dir / "$v3TEMP$.TMP"));
}

// Two editors in one data folder at once, each saving the unedited tile set
// well into the animation: both start and end cleanly, the tile set is the
// one read, and neither leaves a temporary file.
TEST(Startup, TwoEditorsInOneFolderAtOnce) {
    TempDir dir;
    if (!copy_data_set(dir)) GTEST_SKIP() << "no generated data set";
    // The tile set is read from the database; a save puts it on disk.
    const RunResult entry = v3test::run(v3test::build_dir() + "/vldb",
                                        {"v3maped.ndb", "extract", "surface.v00", "-"}, dir.path);
    const std::vector<uint8_t> surface(entry.out.begin(), entry.out.end());
    ASSERT_EQ(surface.size(), 30481u);
    // The editor that saves second finds the file changed since it read it
    // and asks: Y saves over it (for the first, the key does nothing).
    v3test::write_text(dir / "save.txt", "@f200 key s\n@f203 key y\n@f206 key ctrl-q\n");
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        std::array<RunResult, 2> runs;
        std::array<std::thread, 2> editors;
        for (size_t i = 0; i < editors.size(); ++i)
            editors[i] = std::thread([&, i] {
                runs[i] = run_in(dir.path, {"--script=save.txt", "-skip"});
            });
        for (std::thread& t : editors) t.join();
        for (const RunResult& r : runs) EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(v3test::read_file(dir / "surface.v00"), surface);
        EXPECT_TRUE(v3test::run_files(dir.path).empty());
    }
}

// Inputs that never end are refused with a message past the limit of their
// kind, never read into memory or copied onto the disk without end.
TEST(Startup, EndlessInputsAreRefused) {
    TempDir dir;
    if (!copy_data_set(dir)) GTEST_SKIP() << "no generated data set";
    v3test::write_text(dir / "quit.txt", "@f5 key ctrl-q\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"a configuration",
         {"-c", "/dev/zero", "-skip"},
         1,
         "Config file /dev/zero is no configuration: it holds more than 16384 bytes"},
        {"a MIDI driver file",
         {"--script=quit.txt", "-mid", "/dev/zero", "-skip"},
         0,
         "MIDI driver file /dev/zero holds more than a driver can (256 KB); ignored"},
        {"a script", {"--script=/dev/zero"}, 2, "the line is longer than 4096 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_in(dir.path, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(v3test::file_exists(dir / "midi1.dat"));
        EXPECT_TRUE(v3test::run_files(dir.path).empty());
    }
}

// A quit signal while the start-up waits on a MIDI driver file that never
// comes (a pipe with no writer) ends the run in the orderly way, at once.
TEST(Startup, AQuitSignalEndsAWaitForTheMidiDriver) {
    TempDir dir;
    if (!copy_data_set(dir)) GTEST_SKIP() << "no generated data set";
    ASSERT_EQ(mkfifo((dir / "driver.adv").c_str(), 0644), 0);
    const std::string err_file = dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        const std::string path = program();
        execl(path.c_str(), path.c_str(), "--headless", "-mid", "driver.adv", "-skip", nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the run went on after SIGTERM";
    }
    const std::string err = read_text(err_file);
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << err;
    EXPECT_EQ(err.find("MIDI driver file"), std::string::npos) << err;
    EXPECT_TRUE(v3test::run_files(dir.path).empty());
}
