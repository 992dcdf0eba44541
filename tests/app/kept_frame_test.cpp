// kept_frame_test.cpp -- the main loop keeps its frame between passes and
// brings back and shows only the rows that changed; what it shows must be
// what composing and showing every frame whole shows. The real program plays
// the same random session twice in children of this test (each on a fresh
// copy of the generated data set: its font, names and animated tiles), once
// each way, with a capture at every frame: mouse
// moves and jumps to the screen's edges, the three buttons (painting, the
// balloon, picks, strip clicks), Shift and Ctrl held (rectangles, fills,
// copies and pastes), the menus opened and closed, keys that move and
// reshape the view, toggle the grid and the status lines, change the pace of
// the animation, undo and redo, and the globe and the gem map over the frame.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "editor/view.h"
#include "platform/host.h"
#include "tests/app/script.h"
#include "tests/support/support.h"

namespace {

using apptest::at;

constexpr int FIRST_FRAME = 40; // after the opening zoom
constexpr int FRAMES = 900;

std::string shot_name(int frame) {
    return "f" + std::to_string(frame) + ".png";
}

// The session: a capture at every frame, and around it random input.
std::string random_session(unsigned seed) {
    std::mt19937 rng(seed);
    const auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    // Keys that stay inside the editor's own frame (no view or tool of its
    // own, no saving, no quitting).
    const char* const keys[] = {"ctrl-z", "ctrl-y", "4", "6", "8", "2", "3", "9",     "k",
                                "esc",    "?",      "b", "m", "q", "w", "x", "z",     "'",
                                ";",      ".",      ",", "+", "-", "]", "[", "ctrl-g"};
    std::string script;
    int x = 150, y = 100;
    bool held[3] = {false, false, false}; // left, right, middle
    const char* const button_names[] = {"left", "right", "middle"};
    bool shift = false, ctrl = false;
    int menu_frames = 0; // frames left of a menu's visit
    for (int f = FIRST_FRAME; f < FIRST_FRAME + FRAMES; ++f) {
        if (menu_frames > 0) {
            // Over the open menu without a button, then a press far from
            // every menu closes it.
            if (--menu_frames == 0) {
                script += at(f, "mouse 250 150") + at(f, "click left");
            } else {
                script += at(f, "mouse " + std::to_string(pick(0, 120)) + " " +
                                    std::to_string(pick(10, 100)));
            }
            script += at(f, "shot " + shot_name(f));
            continue;
        }
        if (chance(80)) {
            x += pick(-12, 12);
            y += pick(-12, 12);
        } else if (chance(30)) {
            // A screen edge: the view scrolls.
            x = chance(50) ? pick(0, 286) : (chance(50) ? 0 : 319);
            y = x == 0 || x == 319 ? pick(8, 180) : (chance(50) ? 0 : 199);
        } else {
            x = pick(0, 319);
            y = pick(8, 199);
        }
        x = std::clamp(x, 0, 319);
        y = std::clamp(y, 0, 199);
        // The menu bar's titles and the strip's foot (the chooser and the
        // navigator) start loops of their own: the pointer keeps off them.
        if (y < 8 && x < 160) y = 8;
        if (x >= 288 && y >= 183) y = 182;
        script += at(f, "mouse " + std::to_string(x) + " " + std::to_string(y));
        for (int b = 0; b < 3; ++b)
            if (chance(b == 2 ? 2 : 7)) {
                held[b] = !held[b];
                script += at(f, std::string(held[b] ? "down " : "up ") + button_names[b]);
            }
        if (chance(2)) {
            shift = !shift;
            script += at(f, shift ? "hold lshift" : "release lshift");
        }
        if (chance(2)) {
            ctrl = !ctrl;
            script += at(f, ctrl ? "hold lctrl" : "release lctrl");
        }
        if (chance(4)) script += at(f, std::string("key ") + keys[rng() % std::size(keys)]);
        // The globe and the gem map run loops of their own over the frame;
        // the next key or button ends them.
        if (chance(1)) script += at(f, chance(50) ? "key g" : "key v");
        if (chance(1) && !held[0] && !held[1] && !held[2] && !shift && !ctrl) {
            const int titles[] = {10, 50, 100, 135};
            script +=
                at(f, "mouse " + std::to_string(titles[rng() % 4]) + " 3") + at(f, "click left");
            menu_frames = pick(3, 12);
        }
        script += at(f, "shot " + shot_name(f));
    }
    for (int b = 0; b < 3; ++b)
        if (held[b]) script += at(FIRST_FRAME + FRAMES, std::string("up ") + button_names[b]);
    script += at(FIRST_FRAME + FRAMES, "release lshift") +
              at(FIRST_FRAME + FRAMES, "release lctrl") + at(FIRST_FRAME + FRAMES + 1, "quit") +
              at(FIRST_FRAME + FRAMES + 3, "key n");
    return script;
}

const std::string DATA_SET = v3test::build_dir() + "/data";

// Plays the script in a child of this process on a fresh copy of the data
// set, the main loop keeping its frame or not; the child's exit status.
int play(bool keep_frame, const v3test::TempDir& dir, const v3test::TempDir& shots,
         const std::string& script) {
    std::filesystem::copy(DATA_SET, dir.path, std::filesystem::copy_options::recursive);
    v3test::write_text(dir / "script.txt", script);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        std::vector<std::string> args = {"v3maped", "--headless",
                                         "--script=" + (dir / "script.txt"),
                                         "--shots=" + shots.path, "-skip"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        host_start(argc, argv.data());
        view_keep_frame = keep_frame;
        app_main(argc, argv.data());
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

TEST(KeptFrame, ShowsWhatComposingEveryFrameWholeShows) {
    if (!V3_HAS_PNG) GTEST_SKIP() << "captures need libpng";
    if (!std::filesystem::exists(DATA_SET + "/v3maped.ndb"))
        GTEST_SKIP() << "no generated data set";
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "session " << seed);
        const std::string script = random_session(seed);
        v3test::TempDir whole_dir, whole_shots, kept_dir, kept_shots;
        const int whole_status = play(false, whole_dir, whole_shots, script);
        const int kept_status = play(true, kept_dir, kept_shots, script);
        EXPECT_EQ(kept_status, whole_status);
        int captured = 0, differ = 0, first_differ = 0;
        for (int f = FIRST_FRAME; f < FIRST_FRAME + FRAMES; ++f) {
            const std::vector<uint8_t> whole = v3test::read_file(whole_shots / shot_name(f));
            const std::vector<uint8_t> kept = v3test::read_file(kept_shots / shot_name(f));
            captured += !whole.empty();
            if (whole != kept && differ++ == 0) first_differ = f;
        }
        EXPECT_EQ(differ, 0) << "first at frame " << first_differ;
        // The session ran to its end: every frame was captured.
        EXPECT_EQ(captured, FRAMES);
    }
}

} // namespace
