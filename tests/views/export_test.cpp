// export_test.cpp -- the PCX map export: its questions, the sizes it takes
// and refuses, and the picture it writes, read back by the tests' own reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "platform/core.h"
#include "platform/dac.h"
#include "tests/support/support.h"
#include "tests/views/pcx_bytes.h"
#include "tests/views/world.h"
#include "tiles/tiles.h"
#include "views/export.h"

namespace {

// The parser skips leading white space, takes an optional sign and reads decimal digits up to the
// first other character: "12 34" gives 12 and "0x10" gives 0. No digits at all gives 0, and a
// number too big for an int stops at the int's limit.
TEST(ExportSize, ReadsLikeTheCLibrarysAtoi) {
    struct Case {
        const char* answer;
        int want;
    };
    const Case cases[] = {
        {"1024", 1024},
        {"64", 64},
        {"  +32abc", 32},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"\t7", 7},
        {"12 34", 12},
        {"+", 0},
        {"0x10", 0},
        {"99999999999999999", 2147483647},
        {"-99999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(export_parse_size(c.answer), c.want) << c.answer;
}

// The map picture's pixel (X, Y) in the world below.
uint8_t map_pixel(int X, int Y) {
    // Repeats the tile numbers and tile pixels that SetUp fills in, so the formulas must change
    // together. X = 17, Y = 0 lies in tile 1 at column 1, row 0: 1 * 50 + 1 * 16 + 0 = 66.
    const int t = (X / 16 + Y / 16) % 5;
    return static_cast<uint8_t>((t * 50 + (X % 16) * 16 + Y % 16) % 256);
}

// Each test gets a known map and works inside its own temporary directory, because the file names
// typed at the prompt are relative. The old directory is kept so TearDown can step out again
// before dir is destroyed.
class Export : public ::testing::Test {
  protected:
    v3test::TempDir dir;
    std::string old_dir;
    void SetUp() override {
        viewstest::reset_world();
        viewstest::fill_tiles(
            [](int t, int x, int y) { return static_cast<uint8_t>((t * 50 + x * 16 + y) % 256); });
        viewstest::fill_map([](int x, int y) { return (x + y) % 5; });
        // The remainder keeps each component in the DAC's range of 0 to 63: entry 10 is 70 % 64 =
        // 6, and is expected as 6 << 2 = 24 in the picture's palette.
        for (int i = 0; i < 768; ++i) editor_palette[i] = static_cast<uint8_t>((i * 7) % 64);
        char buf[4096];
        old_dir = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
        host_core_reset();
    }
    // Runs the export with these answers typed; what it printed.
    std::string run(const std::vector<std::string>& answers) {
        std::vector<std::string> lines;
        // The doubled backslash leaves a backslash and an n in the script line, so it is the
        // script that ends the answer. Answers are typed in the order given.
        for (const std::string& a : answers) lines.push_back("@0.01 type " + a + "\\n");
        viewstest::start_script(lines);
        testing::internal::CaptureStdout();
        export_pcx_map();
        std::string out = testing::internal::GetCapturedStdout();
        // Back in graphics with the editor's colours, drawing into the
        // BackBuffer.
        EXPECT_EQ(host_video_mode(), HOST_MODE_13H);
        EXPECT_TRUE(std::equal(editor_palette.begin(), editor_palette.end(), host_dac()));
        EXPECT_EQ(draw_target.pixels, back_buffer->pixels());
        return out;
    }
};

TEST_F(Export, AsksAndWritesTheScaledMap) {
    struct Case {
        const char* x;
        const char* y;
        int want_w, want_h;
    };
    for (const Case& c : {Case{"1024", "1024", 1024, 1024}, Case{"64", "64", 64, 64},
                          Case{"  +32abc", "5", 32, 5}, Case{"1", "1", 1, 1}}) {
        SCOPED_TRACE(c.x);
        // A picture left by the case before must not pass for this one's.
        std::remove((dir / "map.pcx").c_str());
        const std::string out = run({"map.pcx", c.x, c.y});
        EXPECT_EQ(out, "Temp INPUT for PCX map creator (will change in future)\n\n\n"
                       "Enter filename for MAP PCX:\nmap.pcx\n"
                       "Enter Horizontal (X) size of map image 1-1024\n" +
                           std::string(c.x) + "\nEnter Vertical (Y) size of map image 1-1024\n" +
                           c.y + "\nSaved!\n");
        const auto pcx = viewstest::pcx_decode(v3test::read_file(dir / "map.pcx"));
        ASSERT_TRUE(pcx.ok);
        ASSERT_EQ(pcx.width, c.want_w);
        ASSERT_EQ(pcx.height, c.want_h);
        for (int i = 0; i < 768; ++i) ASSERT_EQ(pcx.palette[i], editor_palette[i] << 2);
        // The map lands on (X + 1) x (Y + 1) pixels, clipped: picture column
        // x samples map column x * 1024 / (X + 1) (in 16.16 steps), and each
        // row one near y * 1024 / (Y + 1).
        const int64_t xstep = int64_t{1024} * 65536 / (c.want_w + 1);
        for (int y = 0; y < pcx.height; ++y) {
            const int64_t near = int64_t{y} * 1024 / (c.want_h + 1);
            for (int x = 0; x < pcx.width; ++x) {
                const int X = static_cast<int>((x * xstep) >> 16);
                const uint8_t got = pcx.pixels[static_cast<size_t>(y) * pcx.width + x];
                if (y == 0) {
                    ASSERT_EQ(got, map_pixel(X, 0)) << x;
                }
                bool found = false;
                // Rows are accepted within a small band: for y = 1 of 64, near is 1024 / 65 = 15
                // and map rows 14 to 17 may match. The bounds keep Y within the map's 1024 rows.
                for (int64_t Y = std::max<int64_t>(near - 1, 0);
                     Y <= std::min<int64_t>(near + 2, 1023); ++Y)
                    found = found || got == map_pixel(X, static_cast<int>(Y));
                ASSERT_TRUE(found) << x << "," << y;
            }
        }
        // At full width xstep is 65472, so the last picture column reads (1023 * 65472) >> 16 =
        // 1022 and the map's column 1023 is not reached.
        if (c.want_w == 1024) {
            // The map's last pixel column does not appear.
            for (int y = 0; y < 1024; y += 97)
                EXPECT_NE(pcx.pixels[static_cast<size_t>(y) * 1024 + 1023], map_pixel(1023, 0));
        }
    }
}

TEST_F(Export, CancelsWithoutAFile) {
    struct Case {
        std::vector<std::string> answers;
        int questions; // size questions asked
    };
    // The last answer in each case is the one that cancels: an empty name before any size is
    // asked, a bad width after one question, a bad height after two. 1025 is the first size past
    // the limit.
    const Case cases[] = {
        {{""}, 0},
        {{"map.pcx", "abc"}, 1},
        {{"map.pcx", "0"}, 1},
        {{"map.pcx", "1025"}, 1},
        {{"map.pcx", "-5"}, 1},
        {{"map.pcx", "64", "0"}, 2},
        {{"map.pcx", "64", "40000"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.back());
        const std::string out = run(c.answers);
        EXPECT_FALSE(v3test::file_exists(dir / "map.pcx"));
        EXPECT_EQ(out.find("Saved!"), std::string::npos);
        size_t asked = 0;
        for (size_t at = 0; (at = out.find("size of map image", at)) != std::string::npos; ++at)
            ++asked;
        EXPECT_EQ(asked, static_cast<size_t>(c.questions));
    }
}

TEST_F(Export, LongNamesAreCutAndUnwritableOnesSayNothing) {
    const std::string name(46, 'n');
    // The name typed is 50 characters long; the file on disk carries the first 41, so the
    // extension is lost too.
    run({name + ".pcx", "8", "8"});
    EXPECT_TRUE(v3test::file_exists(dir / std::string(41, 'n')));
    // The directory does not exist, so the file cannot be opened, and the export is expected not
    // to create the directory.
    const std::string out = run({"nowhere/map.pcx", "8", "8"});
    EXPECT_EQ(out.find("Saved!"), std::string::npos);
    EXPECT_FALSE(v3test::file_exists(dir / "nowhere"));
}

} // namespace
