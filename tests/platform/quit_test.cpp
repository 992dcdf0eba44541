// quit_test.cpp -- quitting from the window or a signal, and the way out.
#include "platform/core.h"
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

int handler_runs = 0;
void count_quit() {
    handler_runs++;
}

TEST(Quit, HandlerRunsInsideTheNextPollOnly) {
    host_core_reset();
    handler_runs = 0;
    host_set_quit_handler(count_quit);
    host_sink().quit();
    EXPECT_TRUE(host_quit_requested());
    EXPECT_EQ(handler_runs, 0); // not from inside the backend's event
    host_kbhit();
    EXPECT_EQ(handler_runs, 1);
    EXPECT_FALSE(host_quit_requested());
    host_kbhit();
    EXPECT_EQ(handler_runs, 1);
    // Every kind of poll hands it on.
    MouseRegs regs;
    regs.ax = 3;
    host_sink().quit();
    host_int33(regs);
    host_sink().quit();
    host_frame();
    EXPECT_EQ(handler_runs, 3);
    host_core_reset();
}

TEST(QuitDeathTest, WithoutAHandlerTheProgramEndsWithStatus0) {
    EXPECT_EXIT(
        {
            host_core_reset();
            host_sink().quit();
            host_kbhit();
        },
        testing::ExitedWithCode(0), "");
}

void first() {
    std::fputs("first\n", stderr);
}
void second() {
    std::fputs("second\n", stderr);
}

TEST(QuitDeathTest, ExitRunsRoutinesInReverseAndMinusOneIs255) {
    EXPECT_EXIT(
        {
            host_at_exit(first);
            host_at_exit(second);
            host_exit(-1);
        },
        testing::ExitedWithCode(255), "second\nfirst\n");
}

TEST(QuitDeathTest, SignalReachesTheHandlerAtThePoll) {
    EXPECT_EXIT(
        {
            host_core_reset();
            HostOptions options;
            options.headless = true;
            host_core_begin(options, host_make_headless_backend(), true);
            host_set_quit_handler([] {
                std::fputs("orderly\n", stderr);
                host_exit(0);
            });
            std::raise(SIGTERM);
            std::fputs("still here\n", stderr);
            host_kbhit();
            std::_Exit(9);
        },
        testing::ExitedWithCode(128 + SIGTERM), "still here\norderly\n");
}

// A window that is held after an error exit: it reports what it shows (the
// text screen's lines that hold text) on stderr, and a key comes at once.
class HeldWindow final : public HostBackend {
  public:
    bool open(const HostOptions&, std::string&) override { return true; }
    void close() override {}
    void present(const HostPicture&) override {
        const uint8_t* screen = host_linear(HOST_TEXT_ADDRESS);
        std::fputs("shown:", stderr);
        for (int row = 0; row < HOST_TEXT_ROWS; ++row) {
            std::string line;
            for (int col = 0; col < HOST_TEXT_COLS; ++col)
                line += static_cast<char>(screen[(row * HOST_TEXT_COLS + col) * 2]);
            line.erase(line.find_last_not_of(" ") + 1);
            if (!line.empty() && line[0] != 0) std::fprintf(stderr, "[%d:%s]", row, line.c_str());
        }
        std::fputs("\n", stderr);
    }
    void poll_events(HostEventSink& sink) override {
        HostKeyEvent key;
        key.scancode = 0x1C;
        sink.key(key);
    }
    void wait_until(int64_t) override {}
    int64_t now_us() override { return 0; }
    bool is_headless() const override { return false; }
};

void begin_in_a_window() {
    host_core_reset();
    host_core_begin(HostOptions{}, std::make_unique<HeldWindow>(), false);
}

// The window held after a failed run says why it waits, on its last line.
TEST(QuitDeathTest, AHeldWindowSaysPressAnyKey) {
    EXPECT_EXIT(
        {
            begin_in_a_window();
            host_print("Name file not found (TILENAME.DVN\n");
            host_exit(-1);
        },
        testing::ExitedWithCode(255),
        "shown:\\[0:Name file not found \\(TILENAME.DVN\\]\\[1:Press any key\\]\n");
    EXPECT_EXIT(
        {
            begin_in_a_window();
            host_print("no line end");
            host_exit(1);
        },
        testing::ExitedWithCode(1), "shown:\\[0:no line end\\]\\[1:Press any key\\]\n");
}

// Standard output to a new pseudo-terminal.
void output_to_a_terminal() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(9);
    dup2(slave, STDOUT_FILENO);
}

// The help and a finished setup hold the window only when standard output
// is no terminal (which would show their text already); an error always does.
TEST(QuitDeathTest, TextCompleteInItselfHoldsTheWindowOnlyWithoutATerminal) {
    EXPECT_EXIT(
        {
            begin_in_a_window();
            host_print("help text\n");
            host_exit_after_text(1);
        },
        testing::ExitedWithCode(1), "shown:.*Press any key");
    EXPECT_EXIT(
        {
            output_to_a_terminal();
            begin_in_a_window();
            host_print("help text\n");
            std::fputs("exiting\n", stderr);
            host_exit_after_text(1);
        },
        testing::ExitedWithCode(1), "^(shown:\\[0:help text\\]\n)*exiting\n$");
}

} // namespace
