// program_test.cpp -- the real program in a real window on a private X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/sdl/xvfb.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

TEST(SdlProgram, RunsInAWindowTakesAShotAndQuits) {
    if (!sdltest::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    const fs::path data = fs::path(v3test::build_dir()) / "data";
    ASSERT_TRUE(fs::is_directory(data)) << "no generated data set in " << data;
    sdltest::Xvfb server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    // The program works on a copy of the data set, so the run changes nothing.
    v3test::TempDir work;
    fs::copy(data, work.path, fs::copy_options::recursive);
    const std::string shots = work / "shots";
    fs::create_directory(shots);
    const std::string script = work / "smoke.txt";
    ASSERT_TRUE(v3test::write_text(script, "@f20 mouse 100 80\n"
                                           "@f40 shot smoke.png\n"
                                           "@f41 quit\n"));

    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_RENDER_DRIVER");
    const v3test::RunResult run = v3test::run(
        v3test::build_dir() + "/v3maped",
        {"--script=" + script, "--shots=" + shots, "--scale=2", "-skip"}, work.path, "", 60);
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    v3test::IndexedImage shot;
    ASSERT_TRUE(v3test::read_indexed_png(shots + "/smoke.png", shot)) << run.out << run.err;
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    // The editor's screen, not an empty one.
    std::set<uint8_t> colours(shot.pixels.begin(), shot.pixels.end());
    EXPECT_GT(colours.size(), 8u);
}

} // namespace
