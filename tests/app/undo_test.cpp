// undo_test.cpp -- Ctrl-Z and Ctrl-Y in the running editor, end to end on
// the fixture data folder: strokes going and coming in the captures, the
// saved file holding what was on screen, undo never writing the file, and
// the history forgotten when another map is loaded, and "DROP" heard only
// when an undo or redo changes cells.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/fixture.h"
#include "tests/app/script.h"
#include "tests/support/support.h"

namespace {

using apptest::at;
using apptest::menu_choice;
using v3test::IndexedImage;
using v3test::TempDir;

// A right-button stroke from screen (x0, y) to (x1, y), one cell a step.
std::string stroke(int frame, int x0, int x1, int y) {
    std::string s = at(frame, "mouse " + std::to_string(x0) + " " + std::to_string(y)) +
                    at(frame + 1, "down right");
    int f = frame + 3;
    for (int x = x0 + 16; x <= x1; x += 16, f += 2)
        s += at(f, "mouse " + std::to_string(x) + " " + std::to_string(y));
    return s + at(f, "up right");
}

struct UndoRun {
    TempDir dir, shots;
    v3test::RunResult result;
    explicit UndoRun(const std::string& script, const std::vector<uint8_t>& hgt = {}) {
        apptest::write_fixture(dir.path);
        if (!hgt.empty()) v3test::write_file(dir / "game/HGT.VRW", hgt);
        v3test::write_text(dir / "script.txt", script);
        result = v3test::run(
            v3test::build_dir() + "/v3maped",
            {"--headless", "--script=" + (dir / "script.txt"), "--shots=" + shots.path, "-skip"},
            dir.path);
    }
    IndexedImage shot(const std::string& name) const {
        IndexedImage img;
        EXPECT_TRUE(v3test::read_indexed_png(shots / name, img)) << name;
        if (img.pixels.empty()) img = {320, 200, std::vector<uint8_t>(64000, 0), {}};
        return img;
    }
};

// True when view cell (i, j) (the view starts at map cell 36, 13 on screen
// row 8) shows tile t, which must be one the editor does not animate.
bool cell_shows(const IndexedImage& img, int i, int j, int t) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (img.at(16 * i + x, 8 + 16 * j + y) != apptest::fixture_tile_pixel(t, x, y))
                return false;
    return true;
}

int original(int x, int y) {
    return apptest::fixture_map_tile(x, y);
}

// Where the mouse rests while the screen is captured, clear of the cells.
const std::string REST = "mouse 200 150";

TEST(EditorUndo, StrokesGoAndComeAndTheSavedFileShowsWhatIsOnScreen) {
    // Tile 2, then tile 3 (the key 3 steps the current tile): stroke 1 over
    // the map's cells (36..38, 13), which hold 62, 63 and 0; stroke 2 on
    // (36, 15), which holds 2.
    std::string script = at(38, "key 3") + at(39, "key 3") + stroke(40, 8, 40, 16) +
                         at(50, "key 3") + stroke(52, 8, 8, 40) + at(58, REST) +
                         at(60, "shot painted.png") + at(61, "key ctrl-z") +
                         at(63, "shot undo1.png") + at(64, "key ctrl-z") +
                         at(66, "shot undo2.png") + at(67, "key ctrl-z") + // nothing left
                         at(69, "key ctrl-y") + at(71, "shot redo1.png");
    // "Save Map" (File, item 3), then one more undo that only the screen sees.
    script += menu_choice(74, 10, 20, 9 + 8 * 2) + at(88, "mouse 260 190") + at(89, "click left") +
              at(92, REST) + at(93, "key ctrl-z") + at(95, "shot after_save.png") +
              at(97, "key ctrl-q") + at(99, "key n"); // the undo left the map changed
    UndoRun run(script);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;

    IndexedImage painted = run.shot("painted.png");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cell_shows(painted, i, 0, 2)) << i;
    EXPECT_TRUE(cell_shows(painted, 0, 2, 3));

    IndexedImage undo1 = run.shot("undo1.png");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cell_shows(undo1, i, 0, 2)) << i;
    EXPECT_TRUE(cell_shows(undo1, 0, 2, original(36, 15)));

    IndexedImage undo2 = run.shot("undo2.png");
    EXPECT_TRUE(cell_shows(undo2, 0, 0, original(36, 13)));
    EXPECT_TRUE(cell_shows(undo2, 1, 0, original(37, 13)));
    EXPECT_FALSE(cell_shows(undo2, 2, 0, 2)); // tile 0 again (it flows)
    EXPECT_TRUE(cell_shows(undo2, 0, 2, original(36, 15)));

    IndexedImage redo1 = run.shot("redo1.png");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cell_shows(redo1, i, 0, 2)) << i;
    EXPECT_TRUE(cell_shows(redo1, 0, 2, original(36, 15))); // stroke 2 stays undone

    // The file holds stroke 1 only: the state at "Save Map". The undo after
    // it changed the screen, never the file.
    std::vector<uint8_t> want(4648, 0xAA);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) want[y * 64 + x] = static_cast<uint8_t>(original(x, y) * 4);
    for (int x = 36; x <= 38; ++x) want[13 * 64 + x] = 2 * 4;
    EXPECT_EQ(v3test::read_file(run.dir / "game/aldmere.vrw"), want);
    IndexedImage after_save = run.shot("after_save.png");
    EXPECT_TRUE(cell_shows(after_save, 0, 0, original(36, 13)));
}

TEST(EditorUndo, LoadingAnotherMapForgetsTheStrokes) {
    // Harrowgate is all tile 5. A stroke on Aldmere, then Harrowgate from
    // the Maps menu (item 7): Ctrl-Z must not put Aldmere's cells into it.
    std::vector<uint8_t> hgt(4648, 0x55);
    for (int i = 0; i < 4096; ++i) hgt[i] = 5 * 4;
    // N lets the stroke go when Harrowgate replaces the painted map.
    std::string script = at(38, "key 3") + at(39, "key 3") + stroke(40, 8, 40, 16) +
                         menu_choice(50, 130, 150, 9 + 8 * 7) + at(62, "key n") + at(64, REST) +
                         at(66, "key ctrl-z") + at(68, "key ctrl-y") + at(70, "shot hgt.png");
    // Close the Maps menu with a press outside, then File, "Save Map".
    script += at(72, "mouse 10 3") + at(73, "click left") + menu_choice(78, 10, 20, 9 + 8 * 2) +
              at(95, "key ctrl-q");
    UndoRun run(script, hgt);
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    IndexedImage img = run.shot("hgt.png");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cell_shows(img, i, 0, 5)) << i;
    EXPECT_EQ(v3test::read_file(run.dir / "game/HGT.VRW"), hgt);
}

// The loudest sample of a 16-bit stereo WAV file as --audio-out writes it,
// between two times (seconds); -1 when the file is not such a file.
int wav_peak(const std::vector<uint8_t>& b, double from, double to) {
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" || b[22] != 2 ||
        b[34] != 16)
        return -1;
    int rate = b[24] | b[25] << 8 | b[26] << 16;
    size_t first = 44 + static_cast<size_t>(from * rate) * 4;
    size_t end = std::min(b.size(), 44 + static_cast<size_t>(to * rate) * 4);
    int peak = 0;
    for (size_t i = first; i + 1 < end; i += 2)
        peak =
            std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(b[i] | b[i + 1] << 8))));
    return peak;
}

TEST(EditorUndo, AnUndoOrRedoThatChangesCellsDrops) {
    // The whole data set, with its sound effects, and the card set up as the
    // options give it (no BLASTER of the test's own).
    const char* blaster = std::getenv("BLASTER");
    std::string saved = blaster ? blaster : "";
    unsetenv("BLASTER");
    TempDir dir;
    std::filesystem::copy(v3test::build_dir() + "/data", dir.path,
                          std::filesystem::copy_options::recursive);
    // A stroke at 2 s; Ctrl-Z at 3.5 s; Ctrl-Z with nothing left at 5 s;
    // Ctrl-Y at 6.5 s.
    v3test::write_text(dir / "s.txt", "@2 mouse 120 90\n@2 down right\n@2.05 up right\n"
                                      "@3.5 key ctrl-z\n@5 key ctrl-z\n@6.5 key ctrl-y\n"
                                      "@7.5 quit\n@7.6 key n\n");
    v3test::RunResult r = v3test::run(
        v3test::build_dir() + "/v3maped",
        {"--headless", "--script=" + (dir / "s.txt"), "--audio-out=" + (dir / "a.wav"), "-skip"},
        dir.path);
    if (blaster) setenv("BLASTER", saved.c_str(), 1);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> wav = v3test::read_file(dir / "a.wav");
    ASSERT_GT(wav_peak(wav, 2.0, 2.3), 1000) << "the stroke's DROP";
    EXPECT_EQ(wav_peak(wav, 3.0, 3.5), 0) << "silence before the undo";
    EXPECT_GT(wav_peak(wav, 3.5, 3.8), 1000) << "the undo's DROP";
    EXPECT_EQ(wav_peak(wav, 4.5, 6.5), 0) << "an undo with nothing to undo is silent";
    EXPECT_GT(wav_peak(wav, 6.5, 6.8), 1000) << "the redo's DROP";
}

} // namespace
