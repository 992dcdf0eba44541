// unsaved_test.cpp -- unsaved changes end to end on the fixture data folder:
// the box that asks before a painted map is replaced or the editor ends (by
// each of its ways, with each answer), the title's mark, saves that say so,
// a file another program changed since it was read, and the recovery file of
// a run ended by a signal.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/app/fixture.h"
#include "tests/app/script.h"
#include "tests/support/support.h"

namespace {

using apptest::at;
using apptest::menu_choice;
using v3test::RunResult;
using v3test::TempDir;

// A right-button stroke over the view cells of map cells (42, 16) and
// (43, 16), painting the current tile 0 over tiles 10 and 11.
std::string stroke(int frame) {
    return at(frame, "mouse 100 60") + at(frame + 1, "down right") + at(frame + 3, "mouse 116 60") +
           at(frame + 5, "up right") + at(frame + 6, "mouse 220 150");
}

// The fixture's world map, with the stroke's cells painted when `painted`.
std::vector<uint8_t> aldmere(const TempDir& dir, bool painted) {
    std::vector<uint8_t> file = v3test::read_file(dir / "fixture-aldmere.vrw");
    if (painted) file[16 * 64 + 42] = file[16 * 64 + 43] = 0;
    return file;
}

// The fixture folder with a copy of the world map as it was written.
void write_data(const TempDir& dir) {
    apptest::write_fixture(dir.path);
    std::filesystem::copy_file(dir / "game/aldmere.vrw", dir / "fixture-aldmere.vrw");
}

// The titles the script's "title" lines printed, in order.
std::vector<std::string> titles(const std::string& err) {
    std::vector<std::string> found;
    for (size_t at = err.find("title: "); at != std::string::npos;
         at = err.find("title: ", at + 1)) {
        size_t end = err.find('\n', at);
        found.push_back(err.substr(at + 7, end - at - 7));
    }
    return found;
}

constexpr int FILE_MENU_X = 10, MAPS_MENU_X = 130;
constexpr int QUIT_ITEM_Y = 9 + 8 * 8, HARROWGATE_ITEM_Y = 9 + 8 * 7, SAVE_MAP_ITEM_Y = 9 + 8 * 2;

// Each way out of the painted map, with each answer. Y saves the map and
// goes on, N goes on without saving, Esc and a click outside the box stay
// (and a later Ctrl-Q and N end the run), a click on a choice answers as its
// key; on the fixture's unchanged map no box comes and the way goes on at
// once.
TEST(Unsaved, EveryWayOutAsksAndEveryAnswerIsKept) {
    struct Way {
        const char* name;
        std::string script; // from frame 60
        int box_from;       // the frame by which the box is open
        bool quits;         // the way ends the program (else Harrowgate is loaded)
    };
    const Way ways[] = {
        {"Ctrl-Q", at(60, "key ctrl-q"), 62, true},
        {"Alt-W", at(60, "key alt-w"), 62, true},
        {"Quit", menu_choice(60, FILE_MENU_X, 20, QUIT_ITEM_Y), 72, true},
        {"window close", at(60, "quit"), 62, true},
        {"Maps item", menu_choice(60, MAPS_MENU_X, 150, HARROWGATE_ITEM_Y), 72, false},
    };
    struct Answer {
        const char* name;
        std::string mouse; // where the pointer is when it comes
        std::string keys;
        bool goes_on; // the way goes on
        bool saved;
    };
    // The choices line, "Y: save   N: discard   Esc: stay", runs from x 63
    // on row 97.
    const Answer answers[] = {
        {"Y", "mouse 20 180", "key y", true, true},
        {"N", "mouse 20 180", "key n", true, false},
        {"Esc", "mouse 20 180", "key esc", false, false},
        {"click outside", "mouse 20 180", "click left", false, false},
        {"click on Y: save", "mouse 80 98", "click left", true, true},
        {"click on N: discard", "mouse 150 98", "click left", true, false},
        {"click on Esc: stay", "mouse 220 98", "click left", false, false},
    };
    for (bool painted : {true, false})
        for (const Way& way : ways)
            for (const Answer& answer : answers) {
                if (!painted && &answer != &answers[0]) continue; // one run is enough
                SCOPED_TRACE(std::string(way.name) + ", " + answer.name +
                             (painted ? "" : ", unchanged map"));
                TempDir dir, shots;
                write_data(dir);
                std::string script = painted ? stroke(40) : "";
                script += at(50, "title") + way.script;
                // With nothing to ask about, the key falls to the editor
                // (where y and n do nothing) or to nobody.
                script += at(way.box_from, answer.mouse) + at(way.box_from + 1, answer.keys);
                script += at(way.box_from + 8, "title") + at(way.box_from + 9, "key ctrl-q") +
                          at(way.box_from + 12, "key n");
                RunResult r = v3test::run_script(dir, shots.path, script, {"-skip"});
                EXPECT_EQ(r.status, 0) << r.err;
                const bool saved = painted && answer.saved;
                EXPECT_EQ(v3test::read_file(dir / "game/aldmere.vrw"), aldmere(dir, saved));
                std::vector<std::string> seen = titles(r.err);
                ASSERT_GE(seen.size(), 1u) << r.err;
                EXPECT_EQ(seen[0], painted ? "*aldmere.vrw - V3MAPED" : "aldmere.vrw - V3MAPED");
                const bool stays = painted && !answer.goes_on;
                if (way.quits && !stays) {
                    // Ended at once: the title line after the answer never ran.
                    EXPECT_EQ(seen.size(), 1u) << r.err;
                    continue;
                }
                ASSERT_EQ(seen.size(), 2u) << r.err;
                if (stays)
                    EXPECT_EQ(seen[1], "*aldmere.vrw - V3MAPED");
                else
                    EXPECT_EQ(seen[1], "hgt.vrw - V3MAPED");
                EXPECT_EQ(r.err.find("Map not saved"), std::string::npos) << r.err;
            }
}

// The box over the editor's frame: drawn while it asks, gone once it is
// answered; a successful save says so in the same box the failures use.
TEST(Unsaved, TheBoxCoversTheFrameOnlyWhileItAsks) {
    TempDir dir, shots;
    write_data(dir);
    const std::string script =
        stroke(40) + at(50, "shot before.png") + at(52, "key ctrl-q") + at(56, "shot box.png") +
        at(57, "key esc") + at(60, "shot after.png") +
        menu_choice(62, FILE_MENU_X, 20, SAVE_MAP_ITEM_Y) + at(76, "mouse 220 150") +
        at(78, "shot saved.png") + at(80, "title") + at(82, "key ctrl-q");
    RunResult r = v3test::run_script(dir, shots.path, script, {"-skip"});
    ASSERT_EQ(r.status, 0) << r.err;
    const v3test::IndexedImage before = v3test::read_shot(shots / "before.png"),
                               box = v3test::read_shot(shots / "box.png"),
                               after = v3test::read_shot(shots / "after.png"),
                               saved = v3test::read_shot(shots / "saved.png");
    // Pixels of the view whose cells the editor does not animate (the view
    // starts at map cell 36, 13 on row 8; the stroke's cells hold tile 0).
    auto still = [](int x, int y) {
        if (x >= 288 || y < 8) return false;
        const int cx = 36 + x / 16, cy = 13 + (y - 8) / 16;
        const int t = cy == 16 && (cx == 42 || cx == 43) ? 0 : apptest::fixture_map_tile(cx, cy);
        return !(t == 0 || t == 6 || t == 7 || t == 11 || t == 12 || (t >= 16 && t <= 30) ||
                 (t >= 32 && t <= 34));
    };
    auto differing = [&](const v3test::IndexedImage& a, const v3test::IndexedImage& b, int x0,
                         int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += still(x, y) && a.at(x, y) != b.at(x, y);
        return n;
    };
    // The two lines of the box around the middle of the screen, rows 86..103;
    // the map around it as it was.
    EXPECT_GT(differing(before, box, 70, 86, 250, 103), 500);
    EXPECT_EQ(differing(before, box, 0, 110, 100, 199), 0);
    EXPECT_EQ(differing(before, after, 70, 86, 250, 103), 0);
    // "Map saved: aldmere.vrw" on the boxed line of the failures (row 96,
    // from x 94), where it crosses still cells.
    EXPECT_GT(differing(after, saved, 96, 94, 127, 102), 100);
    EXPECT_EQ(v3test::read_file(dir / "game/aldmere.vrw"), aldmere(dir, true));
    EXPECT_EQ(titles(r.err), std::vector<std::string>{"aldmere.vrw - V3MAPED"});
    EXPECT_EQ(r.err.find("v3maped:"), std::string::npos) << r.err; // success is no error
}

// The tile set's changes are asked about with the map's: Y saves both. A
// save that fails keeps the editor running with its failure line, and the
// edits are still there to be asked about.
TEST(Unsaved, TheTileSetIsAskedAboutTooAndAFailedSaveStays) {
    // The tile editor (key e) on tile 0: the right button takes a colour from
    // the palette and paints a pixel, S keeps the edit; it is timed in
    // seconds.
    const std::string script = stroke(40) + at(48, "key e") +
                               "@1.0 mouse 142 67\n@1.1 down right\n@1.2 up right\n"
                               "@1.3 mouse 60 60\n@1.4 down right\n@1.5 up right\n"
                               "@1.7 key s\n@2.0 key ctrl-q\n@2.2 key y\n@2.4 title\n"
                               "@2.6 key ctrl-q\n@2.8 key n\n";
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a folder where the tile set goes" : "saved");
        TempDir dir, shots;
        write_data(dir);
        const std::vector<uint8_t> tiles_before = v3test::read_file(dir / "surface.v00");
        if (blocked) {
            std::filesystem::remove(dir / "surface.v00");
            std::filesystem::create_directory(dir / "surface.v00");
        }
        RunResult r = v3test::run_script(dir, shots.path, script, {"-skip"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The map is saved first either way.
        EXPECT_EQ(v3test::read_file(dir / "game/aldmere.vrw"), aldmere(dir, true));
        if (!blocked) {
            const std::vector<uint8_t> tiles_after = v3test::read_file(dir / "surface.v00");
            EXPECT_EQ(tiles_after.size(), tiles_before.size());
            EXPECT_NE(tiles_after, tiles_before);
            EXPECT_TRUE(titles(r.err).empty()) << r.err; // ended at the Y
            continue;
        }
        EXPECT_NE(r.err.find("v3maped: Tile set not saved: surface.v00: Is a directory\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(titles(r.err), std::vector<std::string>{"*aldmere.vrw - V3MAPED"});
    }
}

// Starts the editor headless in `dir` with `args` after "--headless", its
// standard error into `err_file` and its standard output to nowhere; with
// `in`, a pipe's read end becomes its standard input.
pid_t start_editor(const TempDir& dir, const std::string& err_file,
                   const std::vector<std::string>& args, const int* in = nullptr) {
    const std::string program = v3test::build_dir() + "/v3maped";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--headless")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (in) {
            dup2(in[0], 0);
            close(in[1]);
        }
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the editor of `pid` to end: its exit status (-1 when a signal
// ended it) and what it wrote to `err_file`.
RunResult finish(pid_t pid, const std::string& err_file) {
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<uint8_t> err = v3test::read_file(err_file);
    r.err.assign(err.begin(), err.end());
    return r;
}

// Starts the editor headless without a script on the fixture, keys from a
// pipe; `between` runs once the editor waits for its first key, then `keys`
// are typed and the pipe is closed.
RunResult type_keys(const TempDir& dir, const std::function<void()>& between,
                    const std::string& keys) {
    int in[2];
    if (pipe(in) != 0) return {};
    const std::string err_file = dir / "stderr.txt";
    const pid_t pid = start_editor(dir, err_file, {"-skip"}, in);
    close(in[0]);
    // The editor blocks on standard input in its main loop: no key comes
    // until this one is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    between();
    for (char c : keys) {
        if (write(in[1], &c, 1) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(in[1]);
    return finish(pid, err_file);
}

// Another program saved the tile set while the editor had it: `s` asks
// before it writes over that, Y writes, N leaves the other program's file.
TEST(Unsaved, AFileChangedOnDiskIsNotSavedOverSilently) {
    for (char answer : {'y', 'n'}) {
        SCOPED_TRACE(answer);
        TempDir dir;
        write_data(dir);
        const std::vector<uint8_t> ours = v3test::read_file(dir / "surface.v00");
        const std::vector<uint8_t> theirs(ours.size(), 7);
        RunResult r = type_keys(
            dir,
            [&] {
                v3test::write_file(dir / "theirs.tmp", theirs);
                std::filesystem::rename(dir / "theirs.tmp", dir / "surface.v00");
            },
            std::string("s") + answer + "\x11");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(v3test::read_file(dir / "surface.v00"), answer == 'y' ? ours : theirs);
    }
}

// Runs the editor headless on the fixture in `dir` with `script` until the
// capture `ready` is written, then sends it SIGTERM: its exit status (-1
// when a signal killed it) and standard error.
RunResult terminate_when(const TempDir& dir, const TempDir& shots, const std::string& script,
                         const std::string& ready) {
    v3test::write_text(dir / "script.txt", script);
    const std::string err_file = dir / "stderr.txt";
    const pid_t pid =
        start_editor(dir, err_file, {"--script=script.txt", "--shots=" + shots.path, "-skip"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!v3test::file_exists(shots / ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGTERM);
    return finish(pid, err_file);
}

// A run ended by SIGTERM with the map painted keeps the edits beside the map
// and says so, also while the box of a closed window waits for an answer;
// the next run that loads the map says once how to look at them and take
// them.
TEST(Unsaved, ASignalLeavesARecoveryFileThatTheNextRunTellsOf) {
    // A far-away last line keeps the run going until the signal comes.
    const std::string box =
        stroke(40) + at(50, "quit") + at(54, "shot box.png") + at(50000000, "key ctrl-q");
    for (bool in_box : {true, false}) {
        SCOPED_TRACE(in_box ? "while the box asks" : "in the main loop");
        TempDir dir, shots;
        write_data(dir);
        RunResult r = in_box ? terminate_when(dir, shots, box, "box.png")
                             : terminate_when(dir, shots,
                                              stroke(40) + at(50, "shot painted.png") +
                                                  at(50000000, "key ctrl-q"),
                                              "painted.png");
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_NE(r.err.find("v3maped: the unsaved edits of game\\aldmere.vrw are in "
                             "game\\aldmere.vrw.recovered\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(v3test::read_file(dir / "game/aldmere.vrw"), aldmere(dir, false));
        EXPECT_EQ(v3test::read_file(dir / "game/aldmere.vrw.recovered"), aldmere(dir, true));
        if (in_box) continue;

        // The next run, and Harrowgate and Aldmere again from the Maps menu:
        // one notice, naming both files.
        RunResult next = v3test::run_script(dir, shots.path,
                                            menu_choice(40, MAPS_MENU_X, 150, HARROWGATE_ITEM_Y) +
                                                menu_choice(60, MAPS_MENU_X, 150, 9 + 8 * 3) +
                                                at(80, "key ctrl-q"),
                                            {"-skip"});
        EXPECT_EQ(next.status, 0) << next.err;
        const std::string game = std::filesystem::canonical(dir / "game").string();
        const std::string notice =
            "v3map diff " + game + "/aldmere.vrw " + game + "/aldmere.vrw.recovered\n";
        const size_t first = next.err.find(notice);
        EXPECT_NE(first, std::string::npos) << next.err;
        EXPECT_EQ(next.err.find(notice, first + 1), std::string::npos) << next.err;
        EXPECT_NE(next.err.find("take them: mv " + game + "/aldmere.vrw.recovered " + game +
                                "/aldmere.vrw\n"),
                  std::string::npos)
            << next.err;
    }
}

} // namespace
