// quit_test.cpp -- quitting from the window or a signal, and the way out.
#include "platform/core.h"

#include <gtest/gtest.h>

#include <csignal>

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

} // namespace
