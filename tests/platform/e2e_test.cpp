// e2e_test.cpp -- the real program, headless: host options, scripts,
// standard input as keys, the end of input, signals, record and replay.
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using v3test::run;
using v3test::TempDir;

namespace {

std::string program() {
    return v3test::build_dir() + "/v3maped";
}
std::string data_dir() {
    return v3test::build_dir() + "/data";
}

// A copy of the generated data set to run in: runs that share one folder
// would share its temporary files.
std::string copy_of_data(const TempDir& dir) {
    std::string work = dir / "data";
    std::filesystem::copy(data_dir(), work, std::filesystem::copy_options::recursive);
    return work;
}

// No X, no Wayland, and no video driver forced by the environment, while the
// record lives; the variables come back afterwards.
struct NoDisplay {
    static constexpr const char* NAMES[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::string saved[3];
    NoDisplay() {
        for (int i = 0; i < 3; i++) {
            const char* v = getenv(NAMES[i]);
            saved[i] = v ? v : "";
            unsetenv(NAMES[i]);
        }
    }
    ~NoDisplay() {
        for (int i = 0; i < 3; i++)
            if (!saved[i].empty()) setenv(NAMES[i], saved[i].c_str(), 1);
    }
};

TEST(HostEndToEnd, UnknownOptionGivesUsageAndStatus2) {
    auto r = run(program(), {"--headless", "--frobnicate", "-s"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown option --frobnicate"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: v3maped"), std::string::npos);
    EXPECT_EQ(r.out, ""); // stopped before the banner
}

TEST(HostEndToEnd, HelpListsTheOptions) {
    auto r = run(program(), {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--headless", "--script=FILE", "--record=FILE", "--shots=DIR",
                               "--fps=N", "--mount=C=DIR", "--time=SECONDS", "--sb=SETTINGS"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Without a display the text screen runs on the terminal alone: the help and
// the setup work, and only the switch to graphics ends the run, saying what
// to do.
TEST(HostEndToEnd, WithoutADisplayTextModeRunsOnTheTerminal) {
    NoDisplay no_display;
    TempDir dir;
    std::filesystem::create_directory(dir / "game");
    v3test::write_text(dir / "game/HGT.VRW", "map");
    auto help = run(program(), {"-?"}, dir.path, "", 20);
    auto setup = run(program(), {"-s"}, dir.path, "game\ny1\n5\n", 20);

    EXPECT_EQ(help.status, 1);
    EXPECT_NE(help.out.find("[-SKIP] Skip title page"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(setup.status, 1) << setup.out << setup.err;
    EXPECT_NE(setup.out.find("*** You have finished setup ***"), std::string::npos) << setup.out;
    const std::vector<uint8_t> config = v3test::read_file(dir / "v3maped.cfg");
    EXPECT_EQ(std::string(config.begin(), config.end()), "game\\\nyes\nnone\n5\n");
}

// With the data set, the start-up runs to the switch to graphics and ends
// there with the message.
TEST(HostEndToEnd, WithoutADisplayTheSwitchToGraphicsEndsTheRun) {
    const std::string data = v3test::build_dir() + "/data";
    if (!std::filesystem::exists(data + "/v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    NoDisplay no_display;
    TempDir dir;
    const std::string work = copy_of_data(dir);
    auto r = run(program(), {"-skip"}, work, "", 20);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Initializing Map Editor"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_FALSE(v3test::file_exists(work + "/$v3TEMP$.TMP"));
}

TEST(HostEndToEnd, BadScriptNamesItsLine) {
    TempDir dir;
    v3test::write_text(dir / "bad.txt", "@f1 mouse 10 10\n# fine so far\n@f2 mouse 10\n");
    auto r = run(program(), {"--headless", "--script=" + (dir / "bad.txt"), "-s"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.txt:3: mouse wants X Y"), std::string::npos) << r.err;
}

TEST(HostEndToEnd, StandardInputIsTheKeyboard) {
    TempDir dir;
    auto r = run(program(), {"--headless", "-s"}, dir.path, "my games\\v3\n\n");
    // The setup reads the line with echo; Enter ends it.
    EXPECT_NE(r.out.find("my games\\v3\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("script ended"), std::string::npos);
}

TEST(HostEndToEnd, EndedInputLeavesTenVirtualSeconds) {
    if (!v3test::file_exists(data_dir() + "/v3maped.ndb")) GTEST_SKIP() << "no data set built";
    TempDir dir;
    v3test::write_text(dir / "s.txt", "@0.5 shot waiting.png\n");
    auto t0 = std::chrono::steady_clock::now();
    // The editor's main loop waits for keys that never come.
    auto r = run(program(),
                 {"--headless", "--script=" + (dir / "s.txt"), "--shots=" + dir.path, "-skip"},
                 copy_of_data(dir));
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("script ended"), std::string::npos);
    EXPECT_LT(seconds, 8.0); // virtual seconds, not real ones
    v3test::IndexedImage shot;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "waiting.png", shot));
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
}

TEST(HostEndToEnd, LineInputEndsWithTheScript) {
    TempDir dir;
    v3test::write_text(dir / "s.txt", "@0.5 shot waiting.png\n");
    auto r =
        run(program(), {"--headless", "--script=" + (dir / "s.txt"), "--shots=" + dir.path, "-s"},
            dir.path);
    // The setup's line input sees the end of input and gives up at once.
    EXPECT_EQ(r.err.find("script ended"), std::string::npos);
    v3test::IndexedImage shot;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "waiting.png", shot));
    EXPECT_EQ(shot.width, 640); // the text screen
    EXPECT_EQ(shot.height, 400);
}

TEST(HostEndToEnd, ScriptWaitingForAFrameThatNeverComesEnds) {
    TempDir dir;
    v3test::write_text(dir / "s.txt", "@0.1 type x\n# the setup shows no frames\n@f5 key enter\n");
    auto r = run(program(), {"--headless", "--script=" + (dir / "s.txt"), "-s"}, dir.path);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("script ended: line 3 waits for a frame"), std::string::npos) << r.err;
}

// Starts the program with a standard input that stays open, lets it reach
// the setup's prompt, and sends it a signal.
int status_after_signal(int signo, const std::string& dir, std::string& out,
                        const char* option = "-s", const char* ready = ">") {
    int in[2], outp[2];
    if (pipe(in) || pipe(outp)) return -2;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(outp[1], 1);
        close(in[1]);
        close(outp[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(program().c_str(), program().c_str(), "--headless", option, nullptr);
        _exit(127);
    }
    close(in[0]);
    close(outp[1]);
    // Waits for the text that shows the program is ready (the setup's prompt
    // ends with '>'); gives up waiting for it after 10 s.
    char buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.find(ready) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        struct pollfd fd = {outp[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) continue;
        ssize_t n = read(outp[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, signo);
    // The rest of its output, until it closes; a program that ignores the
    // signal is killed after 10 s.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        struct pollfd fd = {outp[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&fd, 1, 100) <= 0) continue;
        ssize_t n = read(outp[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(in[1]);
    close(outp[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The orderly end of an interrupted run reports the signal as shells expect:
// 128 plus its number. A hang-up (the terminal closed) counts like SIGTERM.
TEST(HostEndToEnd, InterruptTerminateAndHangUpEndInAnOrderlyWay) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        std::string out;
        EXPECT_EQ(status_after_signal(signo, dir.path, out), 128 + signo) << signo << "\n" << out;
        // The quit handler's shutdown prints the banner a second time.
        size_t first = out.find("Varrow III: Map Editor");
        ASSERT_NE(first, std::string::npos) << out;
        EXPECT_NE(out.find("Varrow III: Map Editor", first + 1), std::string::npos) << out;
    }
}

// A signal while the editor runs on the data set: the files taken out of the
// database for the start go with the orderly end.
TEST(HostEndToEnd, SignalsLeaveNoTemporaryFiles) {
    const std::string data = v3test::build_dir() + "/data";
    if (!std::filesystem::exists(data + "/v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    for (int signo : {SIGTERM, SIGHUP}) {
        TempDir dir;
        std::filesystem::copy(data, dir.path, std::filesystem::copy_options::recursive);
        std::string out;
        EXPECT_EQ(status_after_signal(signo, dir.path, out, "-skip", "Initializing"), 128 + signo)
            << out;
        EXPECT_FALSE(v3test::file_exists(dir / "$v3TEMP$.TMP")) << signo;
        EXPECT_FALSE(v3test::file_exists(dir / "$v3data$.tmp")) << signo;
    }
}

// A script that ends while the editor still runs ends the run (status 3);
// the files taken out of the database go all the same.
TEST(HostEndToEnd, AnEndedScriptLeavesNoTemporaryFiles) {
    const std::string data = v3test::build_dir() + "/data";
    if (!std::filesystem::exists(data + "/v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    TempDir dir;
    std::filesystem::copy(data, dir.path, std::filesystem::copy_options::recursive);
    v3test::write_text(dir / "short.txt", "@f5 mouse 10 10\n");
    auto r = run(program(), {"--headless", "--script=" + (dir / "short.txt"), "-skip"}, dir.path);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_FALSE(v3test::file_exists(dir / "$v3TEMP$.TMP"));
    EXPECT_FALSE(v3test::file_exists(dir / "$v3data$.tmp"));
}

bool same_pixels(const std::string& a, const std::string& b) {
    v3test::IndexedImage x, y;
    return v3test::read_indexed_png(a, x) && v3test::read_indexed_png(b, y) && x.width == y.width &&
           x.height == y.height && x.pixels == y.pixels && x.palette == y.palette;
}

// Runs a script with --record, replays the recording, and compares what the
// two runs printed and captured.
void record_and_replay(const std::string& script, const std::vector<std::string>& shots,
                       const std::string& editor_option, const std::string& work_dir,
                       const TempDir& dir) {
    v3test::write_text(dir / "play.txt", script);
    std::string first = dir / "first", second = dir / "second";
    auto a = run(program(),
                 {"--headless", "--script=" + (dir / "play.txt"), "--record=" + (dir / "rec.txt"),
                  "--shots=" + first, editor_option},
                 work_dir);
    auto b =
        run(program(),
            {"--headless", "--script=" + (dir / "rec.txt"), "--shots=" + second, editor_option},
            work_dir);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(b.err.find("script ended"), std::string::npos) << b.err;
    for (const auto& shot : shots)
        EXPECT_TRUE(same_pixels(first + "/" + shot, second + "/" + shot)) << shot;
}

TEST(HostEndToEnd, RecordedEditorRunReplaysToTheSameScreens) {
    if (!v3test::file_exists(data_dir() + "/v3maped.ndb")) GTEST_SKIP() << "no data set built";
    TempDir dir;
    record_and_replay("@f3 mouse 100 80\n"
                      "@f10 shot a.png\n"
                      "@f12 key right\n"
                      "@f14 hold down\n"
                      "@f30 release down\n"
                      "@f33 down right\n"
                      "@f34 mouse 90 70\n"
                      "@f36 up right\n"
                      "@f38 click left\n"
                      "@f45 shot b.png\n"
                      "@f52 key ctrl-q\n"
                      "@f54 key n\n", // the stroke is let go
                      {"a.png", "b.png"}, "-skip", copy_of_data(dir), dir);
}

TEST(HostEndToEnd, RecordedSetupRunReplaysToTheSameScreens) {
    TempDir dir;
    record_and_replay("@0.1 shot a.png\n"
                      "@0.2 type c:\\v3\n"
                      "@0.3 shot b.png\n"
                      "@0.4 type xy\n"
                      "@0.5 key backspace\n"
                      "@0.6 key left\n"
                      "@0.7 shot c.png\n"
                      "@0.8 key enter\n",
                      {"a.png", "b.png", "c.png"}, "-s", dir.path, dir);
    // The typing shows on the text screen.
    EXPECT_FALSE(same_pixels(dir / "first/a.png", dir / "first/b.png"));
    EXPECT_FALSE(same_pixels(dir / "first/b.png", dir / "first/c.png"));
}

TEST(HostEndToEnd, RecordingOfStandardInputReplays) {
    TempDir dir;
    auto a = run(program(), {"--headless", "--record=" + (dir / "rec.txt"), "-s"}, dir.path,
                 "somewhere\n\n");
    auto rec = v3test::read_file(dir / "rec.txt");
    std::string text(rec.begin(), rec.end());
    EXPECT_NE(text.find(" key s\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" key enter\n"), std::string::npos) << text;
    TempDir again;
    auto b = run(program(), {"--headless", "--script=" + (dir / "rec.txt"), "-s"}, again.path);
    EXPECT_EQ(a.out, b.out);
}

} // namespace
