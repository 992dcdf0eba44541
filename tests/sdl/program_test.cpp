// program_test.cpp -- the real program in a real window on a private X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/sdl/xvfb.h"
#include "tests/support/support.h"

// Last: its macros would clash with the test library's names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// What a window run needs: a private X server, and a copy of the generated
// data set to work on (so the run changes nothing), with the environment
// pointing SDL at the server and at the dummy sound driver.
testing::AssertionResult window_run_ready(sdltest::Xvfb& server, const v3test::TempDir& work) {
    // The data set comes from the build directory and has to be generated beforehand; without it
    // the run fails here with the path in the message, before a server is started.
    const fs::path data = fs::path(v3test::build_dir()) / "data";
    if (!fs::is_directory(data))
        return testing::AssertionFailure() << "no generated data set in " << data;
    std::string error;
    if (!server.start(error)) return testing::AssertionFailure() << error;
    // Copying a directory onto an existing one puts its contents directly into work.path, so a
    // program started there finds the files in its current directory, not in a data folder below
    // it.
    fs::copy(data, work.path, fs::copy_options::recursive);
    // These change the environment of the test process itself, and the program inherits it. They
    // stay set after the test, so each run overwrites DISPLAY with the name of its own server.
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_RENDER_DRIVER");
    return testing::AssertionSuccess();
}

TEST(SdlProgram, RunsInAWindowTakesAShotAndQuits) {
    if (!sdltest::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    sdltest::Xvfb server;
    v3test::TempDir work;
    ASSERT_TRUE(window_run_ready(server, work));
    const std::string shots = work / "shots";
    fs::create_directory(shots);
    const std::string script = work / "smoke.txt";
    ASSERT_TRUE(v3test::write_text(script, "@f20 mouse 100 80\n"
                                           "@f40 shot smoke.png\n"
                                           "@f41 quit\n"));
    const v3test::RunResult run = v3test::run(
        v3test::build_dir() + "/v3maped",
        {"--script=" + script, "--shots=" + shots, "--scale=2", "-skip"}, work.path, "", 60);
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    v3test::IndexedImage shot;
    ASSERT_TRUE(v3test::read_indexed_png(shots + "/smoke.png", shot)) << run.out << run.err;
    // The run uses --scale=2, yet the shot is expected at 320 x 200: it holds the program's own
    // picture, not the enlarged window.
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    // The editor's screen, not an empty one.
    std::set<uint8_t> colours(shot.pixels.begin(), shot.pixels.end());
    // A blank screen would give a single value in the set, so more than eight different pixel
    // values show that something was drawn.
    EXPECT_GT(colours.size(), 8u);
}

// The size of the sound file is noted at the moment the window vanishes; once the program has
// ended, the samples beyond that offset are searched for a loud one.
TEST(SdlProgram, TheWindowGoesAtQuitWhileTheBoomPlaysOut) {
    if (!sdltest::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    sdltest::Xvfb server;
    v3test::TempDir work;
    ASSERT_TRUE(window_run_ready(server, work));
    ASSERT_TRUE(v3test::write_text(work / "quit.txt", "@f30 key ctrl-q\n"));
    sdltest::XWindows windows;
    ASSERT_TRUE(windows.open(server.display));

    const std::string program = v3test::build_dir() + "/v3maped";
    const std::string script = "--script=" + (work / "quit.txt");
    const std::string audio = "--audio-out=" + (work / "quit.wav");
    // The array only points into the strings above, which therefore have to outlive the spawn. By
    // convention the first entry is the program itself, and the null pointer ends the list.
    std::vector<char*> argv = {
        const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()),
        const_cast<char*>(audio.c_str()),   const_cast<char*>("--scale=1"),
        const_cast<char*>("-skip"),         nullptr};
    // This spawn call names no directory, so the child inherits the current one. The directory
    // belongs to the whole test process, which is why it is put back right after the spawn.
    const fs::path before = fs::current_path();
    fs::current_path(work.path);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    fs::current_path(before);

    // The window comes, and goes while Quit's boom still plays: the sound
    // written after that moment still has it.
    using clock = std::chrono::steady_clock;
    // A window not seen counts as gone only after it has been seen once. Polls of no, no, yes, no
    // set gone at the fourth, not at the first.
    bool appeared = false, gone = false, ended = false;
    uintmax_t written_when_gone = 0;
    int status = 0;
    for (auto until = clock::now() + std::chrono::seconds(30); clock::now() < until;) {
        const bool shown = windows.shown("V3MAPED");
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (shown) appeared = true;
        if (appeared && !shown) {
            std::error_code ec;
            // With an error code the call does not throw; on failure it returns the largest value,
            // so the sample loop below reads nothing and the peak check fails.
            written_when_gone = fs::file_size(work / "quit.wav", ec);
            gone = true;
        }
        if (ended || gone) break;
        // The pause is short because the file keeps growing: a later look would count sound
        // written after the window went as written before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child can be reaped only once, so this waits only if the loop has not done so. Either way
    // status is filled in, and the sound file is read after the program has ended.
    if (!ended) waitpid(pid, &status, 0);
    EXPECT_TRUE(appeared);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<uint8_t> wav = v3test::read_file(work / "quit.wav");
    int peak_after = 0;
    // Starts past the 44-byte WAV header, and on an even offset because samples are two bytes: 0
    // becomes 44, 1001 becomes 1000. Bytes 18 FC make FC18, which is -1000 as a signed sample and
    // counts as 1000.
    for (size_t i = std::max<size_t>(written_when_gone, 44) & ~size_t{1}; i + 1 < wav.size();
         i += 2)
        peak_after =
            std::max(peak_after, std::abs(int{static_cast<int16_t>(wav[i] | wav[i + 1] << 8)}));
    EXPECT_GT(peak_after, 1000) << "no boom after the window went (" << written_when_gone << " of "
                                << wav.size() << " bytes written by then)";
}

// The window whose title starts with `mark` and ends with " - V3MAPED", or 0.
Window titled_window(Display* d, Window w, const std::string& mark) {
    // Xlib allocates the name, so it is copied and freed before the comparison, and both outcomes
    // leave nothing behind.
    char* got = nullptr;
    if (XFetchName(d, w, &got) && got) {
        const std::string name = got;
        XFree(got);
        // The leading separator matters: a title of just "V3MAPED" does not match, while "*a.vrw -
        // V3MAPED" does for the mark "*".
        const std::string tail = " - V3MAPED";
        if (name.starts_with(mark) && name.ends_with(tail)) return w;
    }
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned int n = 0;
    // A window may vanish during the walk. The query then returns zero and counts as no match,
    // provided the error handler set by XWindows::open is in place.
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; i++) found = titled_window(d, children[i], mark);
    if (children) XFree(children);
    return found;
}

// Another client destroys the window of a painted map, or the X server goes
// away: the run ends the orderly way of a fatal error, the edits kept in the
// recovery file.
TEST(SdlProgram, TheWindowOrServerGoneKeepsTheUnsavedEdits) {
    if (!sdltest::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    for (bool server_goes : {false, true}) {
        SCOPED_TRACE(server_goes ? "the server goes" : "the window is destroyed");
        sdltest::Xvfb server;
        v3test::TempDir work;
        ASSERT_TRUE(window_run_ready(server, work));
        // A right-button stroke paints; the far-away last line keeps the run going.
        ASSERT_TRUE(v3test::write_text(
            work / "paint.txt", "@f40 mouse 100 60\n@f41 down right\n@f43 mouse 116 60\n"
                                "@f45 up right\n@f46 mouse 220 150\n@f50000000 key ctrl-q\n"));
        sdltest::XWindows windows;
        ASSERT_TRUE(windows.open(server.display));
        auto* d = static_cast<Display*>(windows.display);

        const std::string program = v3test::build_dir() + "/v3maped";
        const std::string script = "--script=" + (work / "paint.txt");
        const std::string err_file = work / "stderr.txt";
        std::vector<char*> argv = {
            const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()),
            const_cast<char*>("--scale=1"), const_cast<char*>("-skip"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard error goes to a file, since the messages checked at the end are
        // read from there.
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const fs::path before = fs::current_path();
        fs::current_path(work.path);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        fs::current_path(before);
        posix_spawn_file_actions_destroy(&actions);

        // Once the title shows the unsaved mark, the window is destroyed.
        using clock = std::chrono::steady_clock;
        Window marked = 0;
        int status = 0;
        bool ended = false;
        for (auto until = clock::now() + std::chrono::seconds(30);
             clock::now() < until && !marked;) {
            // The star in the title is the sign that the stroke has changed the map; acting before
            // it shows could leave no edits to recover.
            marked = titled_window(d, DefaultRootWindow(d), "*");
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (ended) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (marked && server_goes) {
            // The test's own connection is closed first: closing it after the
            // server is gone would end this process in Xlib's handler.
            XCloseDisplay(d);
            // Cleared so that the destructor of windows does not close the connection a second
            // time.
            windows.display = nullptr;
            kill(server.pid, SIGKILL);
            waitpid(server.pid, nullptr, 0);
            // The server is already reaped, so its destructor must not signal this number again;
            // the system may have given it to another process.
            server.pid = -1;
        } else if (marked) {
            XDestroyWindow(d, marked);
            // Xlib buffers requests; this sends the destroy request and waits until the server has
            // handled it.
            XSync(d, False);
        } else if (!ended) {
            // No mark appeared in time, and the script's last line is far off, so the program is
            // ended here and reaped below.
            kill(pid, SIGKILL);
        }
        if (!ended) {
            for (auto until = clock::now() + std::chrono::seconds(30);
                 clock::now() < until && !ended;) {
                ended = waitpid(pid, &status, WNOHANG) == pid;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended) {
                // Here ended stays false on purpose: the child is cleaned up, but the assertion
                // below still reports that it did not stop by itself.
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        // The fatal assertions come after the cleanup, because they return from the test and would
        // otherwise leave the program running.
        ASSERT_NE(marked, Window{0}) << "the title never showed unsaved changes";
        ASSERT_TRUE(ended) << "the run went on without its window";
        const std::vector<uint8_t> err_bytes = v3test::read_file(err_file);
        const std::string err(err_bytes.begin(), err_bytes.end());
        // Death by a signal also gives a status other than zero, so a normal exit is asked for as
        // well as a failing code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status << "\n" << err;
        EXPECT_NE(err.find(server_goes
                               ? "v3maped: the connection to the window's X server was lost\n"
                               : "v3maped: the window's X server reported an error"),
                  std::string::npos)
            << err;
        int recovered = 0;
        for (const auto& entry : fs::recursive_directory_iterator(work.path)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".recovered")) {
                ++recovered;
                // The stem drops only the last extension: a.vrw.recovered leads to a.vrw in the
                // same directory.
                const fs::path original = entry.path().parent_path() / entry.path().stem();
                EXPECT_TRUE(fs::exists(original)) << name;
                // Equal bytes would mean that the recovery file holds the map without the painted
                // stroke.
                EXPECT_NE(v3test::read_file(entry.path()), v3test::read_file(original)) << name;
            }
        }
        EXPECT_EQ(recovered, 1) << err;
        EXPECT_NE(err.find(".recovered"), std::string::npos) << err;
    }
}

} // namespace
