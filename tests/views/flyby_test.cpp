// flyby_test.cpp -- the fly-by: its sine table, PCX reader, terrain, flight
// controls, keyboard handler, renderer, and a whole flight.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/key_buffer.h"
#include "platform/keys.h"
#include "tests/support/support.h"
#include "tests/views/pcx_bytes.h"
#include "tests/views/world.h"
#include "tiles/tiles.h"
#include "views/flyby.h"

namespace {

using viewstest::fill_map;
using viewstest::fill_tiles;
using viewstest::pcx_file;
using viewstest::pcx_raw;

// A full turn is 4096 steps and 65536 stands for 1. Entry 512 is 46340.95 before truncation; its
// mirror is -46340, so fractions are cut toward 0 and not rounded down. Angles outside the table
// wrap: -1024 reads as 3072.
TEST(FlybySine, QuarterTurnsAndTheTruncation) {
    flyby_build_sine_table();
    EXPECT_EQ(flyby_sine[0], 0);
    EXPECT_EQ(flyby_sine[512], 46340); // 65536 * 0.7071..., truncated
    EXPECT_EQ(flyby_sine[1024], 65536);
    EXPECT_EQ(flyby_sine[2048], 0);
    EXPECT_EQ(flyby_sine[3072], -65536);
    EXPECT_EQ(flyby_sine[2048 + 512], -46340);
    EXPECT_EQ(flyby_cos(0), 65536);
    EXPECT_EQ(flyby_sin(-1024), -65536);
}

// ------------------------------------------------------------------ PCX reader

class FlybyPcx : public ::testing::Test {
  protected:
    v3test::TempDir dir;
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(v3test::write_file(dir / name, bytes));
        return dir / name;
    }
    // 37 is odd, so 256 pixels in a row all differ and a shifted or dropped pixel shows in a
    // comparison.
    static std::vector<uint8_t> ramp(int w, int h) {
        std::vector<uint8_t> p(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 % 256);
        return p;
    }
};

TEST_F(FlybyPcx, ReadsThePictureAndThePalette) {
    const auto pixels = ramp(20, 7);
    const std::string path = put("a.pcx", pcx_file(20, 7, pixels));
    // w and h go in as the largest size allowed, with 0 for no limit, and come out as the
    // picture's size. A null out asks the loader to allocate the pixels, which the caller then
    // frees with std::free.
    int w = 0, h = 0;
    uint8_t* out = nullptr;
    std::vector<uint8_t> palette(768);
    ASSERT_EQ(flyby_load_pcx(path.c_str(), palette.data(), &w, &h, &out), FLYBY_PCX_OK);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 7);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 140), pixels);
    std::free(out);
    EXPECT_EQ(palette[3 * 200], 200); // as stored, not shifted
    EXPECT_EQ(palette[3 * 200 + 1], 55);

    // Into a buffer of the caller's; and the header alone without one.
    std::vector<uint8_t> buffer(140, 0xEE);
    out = buffer.data();
    w = h = 0;
    ASSERT_EQ(flyby_load_pcx(path.c_str(), nullptr, &w, &h, &out), FLYBY_PCX_OK);
    EXPECT_EQ(out, buffer.data());
    EXPECT_EQ(buffer, pixels);
    w = h = 0;
    EXPECT_EQ(flyby_load_pcx(path.c_str(), nullptr, &w, &h, nullptr), FLYBY_PCX_OK);
    EXPECT_EQ(w * h, 140);
}

TEST_F(FlybyPcx, ResultCodes) {
    const auto pixels = ramp(8, 4);
    auto data = viewstest::pcx_encode(8, 4, pixels);
    auto not_pcx = pcx_file(8, 4, pixels);
    not_pcx[0] = 11;
    auto four_bit = pcx_file(8, 4, pixels);
    four_bit[3] = 4;
    auto overshoot = data; // the last pixel's run one longer
    // A byte with its top two bits set is a run whose length is in the low six, so 0xC2 doubles
    // the last pixel: 33 pixels for a picture of 32.
    overshoot.insert(overshoot.end() - 1, 0xC2);
    auto trailing = data;
    trailing.push_back(1);
    const auto short_data = std::vector<uint8_t>(data.begin(), data.begin() + (data.size() - 1));
    auto open_run = short_data; // a run byte at the very end, without its value
    open_run.push_back(0xC1);
    auto empty_run = data; // a run of 0 writes nothing and is allowed
    empty_run.insert(empty_run.begin(), {0xC0, 0x55});
    auto header_only = pcx_file(8, 4, pixels);
    // The header alone is 128 bytes, so neither pixel data nor a palette follows it.
    header_only.resize(128);
    // A header that claims 30000 x 30000 pixels over a few bytes of data.
    auto huge = pcx_raw(30000, 30000, data);

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int max_w, max_h;
        int want;
    };
    const Case cases[] = {
        {"valid", pcx_file(8, 4, pixels), 0, 0, FLYBY_PCX_OK},
        {"not a PCX", not_pcx, 0, 0, FLYBY_PCX_NOT_PCX},
        {"shorter than a header", {10, 5, 1}, 0, 0, FLYBY_PCX_NOT_PCX},
        {"4 bits a pixel", four_bit, 0, 0, FLYBY_PCX_NOT_8_BIT},
        {"16-colour palette", pcx_raw(8, 4, data, 0), 0, 0, FLYBY_PCX_NO_PALETTE},
        {"header only", header_only, 0, 0, FLYBY_PCX_NO_PALETTE},
        {"one pixel too many", pcx_raw(8, 4, overshoot), 0, 0, FLYBY_PCX_BAD_DATA},
        {"a byte left over", pcx_raw(8, 4, trailing), 0, 0, FLYBY_PCX_BAD_DATA},
        {"data end early", pcx_raw(8, 4, short_data), 0, 0, FLYBY_PCX_BAD_DATA},
        {"run without value", pcx_raw(8, 4, open_run), 0, 0, FLYBY_PCX_BAD_DATA},
        {"empty run", pcx_raw(8, 4, empty_run), 0, 0, FLYBY_PCX_OK},
        {"more pixels than data", huge, 0, 0, FLYBY_PCX_BAD_DATA},
        {"no pixels", pcx_raw(0, 4, {}), 0, 0, FLYBY_PCX_BAD_DATA},
        {"wider than allowed", pcx_file(8, 4, pixels), 7, 4, FLYBY_PCX_TOO_LARGE},
        {"taller than allowed", pcx_file(8, 4, pixels), 8, 3, FLYBY_PCX_TOO_LARGE},
        {"just fits", pcx_file(8, 4, pixels), 8, 4, FLYBY_PCX_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = put("case.pcx", c.file);
        int w = c.max_w, h = c.max_h;
        uint8_t* out = nullptr;
        EXPECT_EQ(flyby_load_pcx(path.c_str(), nullptr, &w, &h, &out), c.want);
        EXPECT_EQ(out != nullptr, c.want == FLYBY_PCX_OK);
        std::free(out);
    }
    int w = 0, h = 0;
    uint8_t* out = nullptr;
    EXPECT_EQ(flyby_load_pcx((dir / "none.pcx").c_str(), nullptr, &w, &h, &out), FLYBY_PCX_NO_FILE);
}

TEST_F(FlybyPcx, TheBackgroundsMaximum) {
    const std::string path = put("b.pcx", pcx_file(320, 200, ramp(320, 200)));
    // The results are written as numbers: 0 where the picture fits and 7 where it is one pixel too
    // wide or too high. A maximum of 0 x 0 sets no limit.
    for (auto [mw, mh, want] : {std::tuple{320, 200, 0}, {319, 200, 7}, {320, 199, 7}, {0, 0, 0}}) {
        int w = mw, h = mh;
        uint8_t* out = nullptr;
        EXPECT_EQ(flyby_load_pcx(path.c_str(), nullptr, &w, &h, &out), want) << mw << "x" << mh;
        std::free(out);
    }
}

// ------------------------------------------------------------------ terrain

class FlybyWorld : public ::testing::Test {
  protected:
    // The flight state and the key table are globals, so both are put back here; otherwise a test
    // would start from its predecessor's position and held keys.
    void SetUp() override {
        viewstest::reset_world();
        // Tile t is colour t + 1 everywhere except its top row's first
        // pixel, so the flowing tiles' rows can be told apart.
        fill_tiles([](int t, int x, int y) {
            return static_cast<uint8_t>(x == 0 && y == 0 ? 250 : t + 1);
        });
        fill_map([](int x, int y) { return (x + 3 * y) % 80; });
        // By the formula these two cells would hold 0 and 4. Tile 9 in cell (1, 1) is what the
        // refresh test and the whole flight look for.
        map_cell(0, 0) = 5;
        map_cell(1, 1) = 9;
        flyby_build_sine_table();
        flight = FlightState{};
        for (auto& k : flyby_keys) k = 0;
    }
    void TearDown() override {
        flyby_remove_keyboard();
        host_core_reset();
    }
};

TEST_F(FlybyWorld, PaintedCellsAndTheRefreshOneCellOn) {
    // 0xAA marks bytes that have not been painted, which is how the checks just right of and just
    // below cell (0, 0) see that the painting stopped after 16 pixels.
    std::vector<uint8_t> colour(FLYBY_MAP_BYTES, 0xAA), height(FLYBY_MAP_BYTES, 0xAA);
    flyby_colour_buffer = colour.data();
    flyby_height_buffer = height.data();
    flyby_paint_cell(0, 0, 5);
    // The buffers are 512 pixels wide, or 32 cells of 16, so this is the last cell: its corner is
    // at 31 * 16 = 496 in both directions.
    flyby_paint_cell(31, 31, 9);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(colour[y * 512 + x], tile_set[5 * 256 + y * 16 + x]);
            EXPECT_EQ(height[y * 512 + x], 0);
            EXPECT_EQ(colour[(496 + y) * 512 + 496 + x], tile_set[9 * 256 + y * 16 + x]);
        }
    }
    EXPECT_EQ(colour[16], 0xAA);
    EXPECT_EQ(height[16 * 512], 0xAA);
    // The buffers belong to this test, so the globals must let go of them before it returns.
    flyby_colour_buffer = flyby_height_buffer = nullptr;

    std::vector<uint8_t> map(FLYBY_MAP_BYTES, 0);
    // The start cell (1, 1) is drawn at the map's corner, so its tile 9 fills the first 16 x 16
    // pixels. The call also moves the flowing tiles on by a row in tile_set itself.
    flyby_refresh_colours(map.data(), 1, 1);
    // Tile 9 is not a flowing tile: it is as it was.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(map[y * 512 + x], tile_set[9 * 256 + y * 16 + x]);
    // Tile 0 flowed one row down: its marked pixel is in row 1 now.
    EXPECT_EQ(tile_set[0 * 256 + 16], 250);
    struct Case {
        int x0, y0, cell_x, cell_y;
    };
    // The start cell wraps over the map's 64 cells: 65 becomes 1, -1 becomes 63 and 130 becomes 2.
    // A start of exactly 64 is looked up as 64, not as 0.
    for (const Case& c : {Case{64, 0, 64, 0}, Case{65, -1, 1, 63}, Case{-64, 130, 0, 2}}) {
        flyby_refresh_colours(map.data(), c.x0, c.y0);
        // Byte 17 is column 1 of row 1. The marked pixel moves within column 0, so the flowing
        // does not disturb this comparison.
        EXPECT_EQ(map[1 * 512 + 1], tile_set[map_cell(c.cell_x, c.cell_y) * 256 + 17])
            << c.x0 << "," << c.y0;
    }
}

// ------------------------------------------------------------------ controls

TEST_F(FlybyWorld, ControlsMoveClampAndLevel) {
    struct Case {
        const char* what;
        FlightState before;
        std::vector<int> held;
        FlightState after;
    };
    // Starts from the defaults the cases rely on: position 0x800000 on both axes, altitude 320,
    // heading 1024, horizon 128, bank 0 and cloud height 60.
    auto state = [](auto change) {
        FlightState s;
        s.speed = 0; // no motion unless a case asks for it
        change(s);
        return s;
    };
    // Each entry is one call of flyby_controls. The position moves by speed * 256 along the
    // heading, using the speed after the keys were applied: 25600 * 256 on y, since heading 1024
    // points along +y. Opposite keys held together cancel out.
    const Case cases[] = {
        {"faster at the limit",
         state([](auto& s) { s.speed = 25596; }),
         {FLYBY_KEY_EQUALS},
         state([](auto& s) { s.speed = 25600, s.y = 0x800000 + 25600 * 256; })},
        {"slower at the limit",
         state([](auto& s) { s.speed = -25596; }),
         {FLYBY_KEY_MINUS},
         state([](auto& s) { s.speed = -25600, s.y = 0x800000 - 25600 * 256; })},
        {"clouds up and down", state([](auto&) {}), {FLYBY_KEY_PGUP}, state([](auto& s) {
             s.cloud_height = 61;
         })},
        {"clouds both", state([](auto&) {}), {FLYBY_KEY_PGUP, FLYBY_KEY_PGDN}, state([](auto&) {})},
        {"nose down", state([](auto&) {}), {FLYBY_KEY_UP}, state([](auto& s) { s.horizon = 124; })},
        {"up and down", state([](auto&) {}), {FLYBY_KEY_UP, FLYBY_KEY_DOWN}, state([](auto&) {})},
        {"levels from below", state([](auto& s) { s.horizon = 120; }), {}, state([](auto& s) {
             // Without Up or Down the horizon creeps back to 128 by 1 a call, against 4 a call for
             // a held key.
             s.horizon = 121;
         })},
        {"levels from above", state([](auto& s) { s.horizon = 130; }), {}, state([](auto& s) {
             s.horizon = 129;
         })},
        {"bank left from level", state([](auto&) {}), {FLYBY_KEY_LEFT}, state([](auto& s) {
             // Left takes 32 off the bank, and 0 - 32 wraps to 4064. The heading then loses 32
             // times the sine of the new bank, rounded down: here -1.57 becomes -2, so 1024 turns
             // into 1026.
             s.bank = 4064, s.heading = 1026;
         })},
        {"bank right wraps",
         state([](auto& s) { s.bank = 4080; }),
         {FLYBY_KEY_RIGHT},
         state([](auto& s) { s.bank = 16; })},
        {"levels a right bank", state([](auto& s) { s.bank = 100; }), {}, state([](auto& s) {
             // With neither key held the bank goes 16 toward level, and the turn uses the new
             // value: at bank 84 it is 4.1, so the heading loses 4.
             s.bank = 84, s.heading = 1020;
         })},
        {"levels a left bank", state([](auto& s) { s.bank = 4000; }), {}, state([](auto& s) {
             s.bank = 4016, s.heading = 1028;
         })},
        {"levels through 0", state([](auto& s) { s.bank = 4090; }), {}, state([](auto& s) {
             // 4090 is 6 short of level and the step is a fixed 16, so the bank passes 0 and lands
             // on 10. The turn at so small a bank rounds down to 0.
             s.bank = 10;
         })},
        {"upside down stays", state([](auto& s) { s.bank = 2048; }), {}, state([](auto& s) {
             // Half a turn is equally far from level both ways, and the levelling leaves it alone.
             s.bank = 2048;
         })},
        {"a quarter bank turns by 32",
         state([](auto& s) { s.bank = 1040; }),
         {},
         state([](auto& s) { s.bank = 1024, s.heading = 992; })},
        {"descends at speed 512",
         state([](auto& s) { s.speed = 512; }),
         {FLYBY_KEY_UP},
         state([](auto& s) { s.speed = 512, s.horizon = 124, s.altitude = 319, s.y = 0x820000; })},
        {"never above 1000",
         state([](auto& s) { s.speed = 25600, s.horizon = 200, s.altitude = 990, s.heading = 0; }),
         {},
         state([](auto& s) {
             // The climb from 990 is cut off at 1000. Heading 0 points along +x, so the move shows
             // in x.
             s.speed = 25600, s.horizon = 199, s.altitude = 1000, s.heading = 0;
             s.x = 0x800000 + 25600 * 256;
         })},
        {"backwards", state([](auto& s) { s.speed = -512, s.heading = 0; }), {}, state([](auto& s) {
             s.speed = -512, s.heading = 0, s.x = 0x7E0000;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flight = c.before;
        for (auto& k : flyby_keys) k = 0;
        for (int k : c.held) flyby_keys[k] = 1;
        ASSERT_EQ(flyby_controls(), 0);
        const FlightState& f = flight;
        const FlightState& w = c.after;
        EXPECT_EQ(f.x, w.x);
        EXPECT_EQ(f.y, w.y);
        EXPECT_EQ(f.altitude, w.altitude);
        EXPECT_EQ(f.heading, w.heading);
        EXPECT_EQ(f.bank, w.bank);
        EXPECT_EQ(f.horizon, w.horizon);
        EXPECT_EQ(f.speed, w.speed);
        EXPECT_EQ(f.cloud_height, w.cloud_height);
    }
}

// Esc is looked at before the other keys: with Up held as well, the horizon keeps its 128. The key
// is cleared as it is read, so the next call returns 0 and the flight would go on.
TEST_F(FlybyWorld, EscEndsAndIsCleared) {
    flyby_keys[FLYBY_KEY_ESC] = 1;
    flyby_keys[FLYBY_KEY_UP] = 1;
    EXPECT_EQ(flyby_controls(), -1);
    EXPECT_EQ(flyby_keys[FLYBY_KEY_ESC], 0);
    EXPECT_EQ(flight.horizon, 128); // nothing else happened
    EXPECT_EQ(flyby_controls(), 0);
}

// ------------------------------------------------------------------ keyboard

void other_handler() {}

// Queues one press or release of a named key as if it came from the host's keyboard. The lookup
// fills in the event, so down has to be set after it.
void send(const char* name, bool down) {
    HostKeyEvent e;
    ASSERT_TRUE(host_key_from_name(name, e)) << name;
    e.down = down;
    host_sink().key(e);
}

TEST_F(FlybyWorld, TheHandlerTakesScanCodesInPlaceOfTheConsole) {
    // Stands for a handler from before the flight, so that removal can be seen to put it back
    // instead of clearing the vector.
    host_set_pm_vector(9, other_handler);
    flyby_install_keyboard();
    EXPECT_EQ(host_get_pm_vector(9), flyby_key_handler);
    // One key event reaches the handler per input poll.
    send("up", true);
    send("kp8", true);
    send("a", true);
    host_poll();
    EXPECT_EQ(flyby_key_down(FLYBY_KEY_UP), 1);
    // The arrow and the keypad's 8 share the code 0x48 apart from the arrow's prefix, and must
    // have entries of their own; keypad 8 is still waiting for the next poll.
    EXPECT_EQ(flyby_key_down(0x48), 0);
    host_poll();
    EXPECT_EQ(flyby_key_down(0x48), 1);
    host_poll();
    EXPECT_EQ(flyby_key_down(0x1E), 1);
    EXPECT_FALSE(host_keys_waiting());
    send("up", false);
    host_poll();
    EXPECT_EQ(flyby_key_down(FLYBY_KEY_UP), 0);
    // The keypad's Up is held, and does nothing.
    ASSERT_EQ(flyby_controls(), 0);
    EXPECT_EQ(flight.horizon, 128);
    // A script's tap: pressed at one poll, released at the next.
    send("esc", true);
    send("esc", false);
    host_poll();
    // A hit is used up by asking: the second call gives 0 although the release has not been polled
    // yet.
    EXPECT_EQ(flyby_key_hit(FLYBY_KEY_ESC), 1);
    EXPECT_EQ(flyby_key_hit(FLYBY_KEY_ESC), 0);
    // Delivers the release while the handler is still installed, so no event is left over for the
    // checks that follow.
    host_poll();

    flyby_remove_keyboard();
    EXPECT_EQ(host_get_pm_vector(9), other_handler);
    host_set_pm_vector(9, nullptr);
    send("b", true);
    EXPECT_TRUE(input_kbhit());
    EXPECT_EQ(input_getch(), 'b');
    // Released after the flight: it stays marked as held.
    EXPECT_EQ(flyby_key_down(0x48), 1);
}

// ------------------------------------------------------------------ renderer

class FlybyRender : public FlybyWorld {
  protected:
    void SetUp() override {
        FlybyWorld::SetUp();
        // Ground is 200, sky 100 and an undrawn pixel 0, so a pixel's value tells what drew it.
        std::memset(flyby_colour_map, 200, FLYBY_MAP_BYTES);
        std::memset(flyby_height_map, 0, FLYBY_MAP_BYTES);
        std::memset(flyby_frame, 0, FLYBY_FRAME_SIZE * FLYBY_FRAME_SIZE);
        clouds.assign(FLYBY_CLOUD_SIZE * FLYBY_CLOUD_SIZE, 100);
        flyby_clouds = clouds.data();
    }
    void TearDown() override {
        flyby_clouds = nullptr;
        FlybyWorld::TearDown();
    }
    std::vector<uint8_t> clouds;
    static uint8_t frame(int col, int row) { return flyby_frame[row * 256 + col]; }
};

TEST_F(FlybyRender, TheFirstFrameIsSkyOverALevelPlain) {
    flyby_draw_frame();
    for (int col = 0; col < 256; ++col) {
        EXPECT_EQ(frame(col, 0), 100);
        EXPECT_EQ(frame(col, 255), 200);
    }
    // Rows near the horizon are too far for the ground and keep the sky; the
    // horizon row (horizon + 20) and below it are not sky rows.
    int first_ground = 256;
    for (int row = 255; row >= 0 && frame(128, row) == 200; --row) first_ground = row;
    EXPECT_GT(first_ground, 88);
    EXPECT_LE(first_ground, 148);
    for (int row = 0; row < first_ground; ++row) EXPECT_EQ(frame(128, row), 100) << row;
    for (int row = 148; row < 256; ++row) EXPECT_EQ(frame(128, row), 200) << row;
}

TEST_F(FlybyRender, BelowTheGroundEveryColumnFillsAtTheFirstStep) {
    // The march starts 10 * 65536 = 655360 under the plain, and filling a row at the first step
    // lifts the ray by 2048. All 256 rows make 524288, so the column is full before the ray comes
    // out.
    flight.altitude = -10;
    flyby_draw_frame();
    for (int i = 0; i < 256 * 256; ++i) ASSERT_EQ(flyby_frame[i], 200) << i;
}

// The column march step by step as it is defined, with nothing left out.
void reference_column(int k, int32_t top, int32_t dx, int32_t dy) {
    // Positions and heights wrap, so the sums are kept unsigned, where overflow is defined. slope
    // is the change in height per step for the ray through row 255, negative while top is above
    // that row.
    uint32_t slope = (static_cast<uint32_t>(top) - 255u) * 2048u;
    uint32_t z = static_cast<uint32_t>(flight.altitude) * 65536u;
    // The factor 128 puts the map cell in the top 9 bits, so running over the map's edge wraps by
    // itself: 0x800000 * 128 >> 23 is cell 128 of 512.
    uint32_t X = static_cast<uint32_t>(flight.x) * 128u, Y = static_cast<uint32_t>(flight.y) * 128u;
    int32_t d = 0;
    int r = 255;
    for (;;) {
        Y += static_cast<uint32_t>(dy);
        X += static_cast<uint32_t>(dx);
        z += slope;
        const uint32_t cell = (Y >> 23) * 512 + (X >> 23);
        const int32_t h = flyby_height_map[cell];
        d += 2048;
        // 393216 is 192 * 2048, so 192 steps are looked at and the rows not filled by then stay as
        // they were.
        if (d > 393216) return;
        if (h * 65536 < static_cast<int32_t>(z)) continue;
        const uint8_t colour = flyby_colour_map[cell];
        do {
            // Going up one row raises the ray's slope by 2048, which over the steps taken so far
            // amounts to d, so adding d to z moves to the next row's ray without marching again.
            // After 10 steps that is 20480. Rows are filled from near to far, and a filled row is
            // not visited again.
            slope += 2048;
            flyby_frame[r * 256 + k] = colour;
            z += static_cast<uint32_t>(d);
            if (--r < 0) return;
        } while (static_cast<int32_t>(z) < h * 65536);
    }
}

TEST_F(FlybyRender, TheMarchMatchesItsDefinitionOverAnyField) {
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int field = 0; field < 3; ++field) {
        // A flat field, hills below 40, and anything up to 255.
        for (size_t i = 0; i < FLYBY_MAP_BYTES; ++i)
            flyby_height_map[i] =
                field == 0 ? 0 : static_cast<uint8_t>(next() >> 24) % (field == 1 ? 40 : 256);
        // The drawing goes by this bound, so it must be no lower than the highest value in the
        // field; % 40 gives at most 39.
        flyby_height_max = field == 0 ? 0 : field == 1 ? 39 : 255;
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(testing::Message() << "field " << field << " trial " << trial);
            // Any 32-bit position will do, as the map repeats; this covers negative ones and the
            // wrap at its edges.
            flight.x = static_cast<int32_t>(next());
            flight.y = static_cast<int32_t>(next());
            const int32_t altitudes[] = {-50, 0, 20, 100, 255, 256, 320, 1000};
            flight.altitude = altitudes[next() % 8];
            const int32_t top = static_cast<int32_t>(next() % 400) - 100;
            const int32_t a = static_cast<int32_t>(next() % 4096);
            std::vector<uint8_t> want(256 * 256);
            // Both marches start from the same pattern, so a pixel that one of them leaves alone
            // has to be left alone by the other as well.
            for (size_t i = 0; i < want.size(); ++i) flyby_frame[i] = static_cast<uint8_t>(i);
            // A cosine of 65536 times 128 is 1 << 23, one map cell, so a step is one cell long.
            // Neighbouring columns are one table step apart, which makes 256 of them a sixteenth
            // of a turn.
            for (int k = 0; k < 256; k += 5)
                reference_column(k, top, flyby_cos(a + k) * 128, flyby_sin(a + k) * 128);
            want.assign(flyby_frame, flyby_frame + want.size());
            for (size_t i = 0; i < want.size(); ++i) flyby_frame[i] = static_cast<uint8_t>(i);
            for (int k = 0; k < 256; k += 5)
                flyby_draw_column(k, top, flyby_cos(a + k) * 128, flyby_sin(a + k) * 128);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), flyby_frame));
        }
    }
    flyby_height_max = 255;
}

// Over the flat field the frame is marched once for all columns; it must be
// the frame the column by column march gives over the same field of zeros.
TEST_F(FlybyRender, TheFlatFieldsFrameMatchesTheColumnMarch) {
    uint32_t seed = 11;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t i = 0; i < FLYBY_MAP_BYTES; ++i)
        flyby_colour_map[i] = static_cast<uint8_t>(next() >> 24);
    std::vector<uint8_t> want(256 * 256);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        flight = FlightState{};
        flight.x = static_cast<int32_t>(next());
        flight.y = static_cast<int32_t>(next());
        const int32_t altitudes[] = {-50, 0, 1, 20, 100, 255, 320, 1000};
        flight.altitude = altitudes[next() % 8];
        // Runs from -150 to 349, so the horizon can lie above or below the frame's 256 rows.
        flight.horizon = static_cast<int32_t>(next() % 500) - 150;
        flight.heading = static_cast<int32_t>(next() % 4096);
        flight.cloud_height = static_cast<int32_t>(next() % 300);
        flyby_height_max = 255; // every column marched on its own
        std::memset(flyby_frame, 0, want.size());
        flyby_draw_frame();
        want.assign(flyby_frame, flyby_frame + want.size());
        flyby_height_max = 0;
        std::memset(flyby_frame, 0, want.size());
        flyby_draw_frame();
        ASSERT_TRUE(std::equal(want.begin(), want.end(), flyby_frame));
    }
    flyby_height_max = 255;
}

// A flight draws only what the present reads of the frame: at every bank,
// over a flat field and hills, the screen must be the one the whole frame
// gives, whatever the rest of the frame held before.
TEST_F(FlybyRender, TheSeenPartOfTheFrameGivesTheWholeFramesScreen) {
    uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t i = 0; i < FLYBY_MAP_BYTES; ++i)
        flyby_colour_map[i] = static_cast<uint8_t>(next() >> 24);
    for (size_t i = 0; i < clouds.size(); ++i) clouds[i] = static_cast<uint8_t>(next() >> 24);
    std::vector<uint8_t> want(SCREEN_BYTES), got(SCREEN_BYTES);
    for (int field = 0; field < 2; ++field) {
        for (size_t i = 0; i < FLYBY_MAP_BYTES; ++i)
            flyby_height_map[i] = field == 0 ? 0 : static_cast<uint8_t>(next() >> 24) % 60;
        flyby_height_max = field == 0 ? 0 : 59;
        // Every bank over the flat field, every 31st over the hills.
        for (int32_t bank = 0; bank < 4096; bank += field == 0 ? 1 : 31) {
            SCOPED_TRACE(testing::Message() << "field " << field << " bank " << bank);
            flight = FlightState{};
            flight.bank = bank;
            flight.x = static_cast<int32_t>(next());
            flight.y = static_cast<int32_t>(next());
            const int32_t altitudes[] = {-50, 0, 1, 20, 100, 255, 320, 1000};
            flight.altitude = altitudes[next() % 8];
            flight.horizon = static_cast<int32_t>(next() % 500) - 150;
            flight.heading = static_cast<int32_t>(next() % 4096);
            flight.cloud_height = static_cast<int32_t>(next() % 300);
            std::memset(flyby_frame, 0, FLYBY_FRAME_SIZE * FLYBY_FRAME_SIZE);
            flyby_draw_frame();
            flyby_rotate(want.data());
            // One filling could agree with the right pixel by chance. No pixel equals both 0x00
            // and 0xFF, so a place that is read but was not drawn fails in at least one round.
            for (uint8_t before : {0x00, 0xFF}) {
                std::memset(flyby_frame, before, FLYBY_FRAME_SIZE * FLYBY_FRAME_SIZE);
                flyby_draw_seen();
                flyby_rotate(got.data());
                ASSERT_TRUE(want == got) << "frame held " << int{before};
            }
        }
    }
    flyby_height_max = 255;
}

TEST_F(FlybyRender, SkyRowsAndThePresentFollowTheirDefinitions) {
    for (size_t i = 0; i < clouds.size(); ++i) clouds[i] = static_cast<uint8_t>(i * 131 / 7);
    struct Row {
        int32_t x1, y1, x2, y2;
    };
    for (const Row& c : {Row{0, 0, 255, 0}, Row{-300, 77, 1000, -4000},
                         Row{INT32_MAX, 5, INT32_MIN, 9}, Row{12, 34, 12, 34}}) {
        flyby_draw_sky_row(3, c.x1, c.y1, c.x2, c.y2, flyby_clouds);
        // The coordinates are in 1/256 of a cloud pixel and the top byte picks the pixel, wrapping
        // at 256: -300 begins in cloud column 254. Each column adds 1/256 of the span, so the end
        // point itself is not reached.
        uint32_t U = static_cast<uint32_t>(c.x1) * 65536u, V = static_cast<uint32_t>(c.y1) * 65536u;
        const uint32_t dU = (static_cast<uint32_t>(c.x2) - static_cast<uint32_t>(c.x1)) * 256u;
        const uint32_t dV = (static_cast<uint32_t>(c.y2) - static_cast<uint32_t>(c.y1)) * 256u;
        for (int k = 0; k < 256; ++k, U += dU, V += dV)
            ASSERT_EQ(frame(k, 3), clouds[(V >> 24) * 256 + (U >> 24)]) << c.x1 << " at " << k;
    }

    for (size_t i = 0; i < 65536; ++i) flyby_frame[i] = static_cast<uint8_t>(i * 97 / 13);
    std::vector<uint8_t> screen(SCREEN_BYTES);
    for (int32_t bank : {0, 100, 1024, 2048, 3000, 4095}) {
        flight.bank = bank;
        flyby_rotate(screen.data());
        auto mul = [](int64_t a, int64_t b, int shift) {
            return static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<uint64_t>((a * b) >> shift)));
        };
        const int32_t sb = mul(flyby_sin(bank), FLYBY_ZOOM, 8),
                      cb = mul(flyby_cos(bank), FLYBY_ZOOM, 8);
        // A row step is the column step turned by a quarter, (-sb, cb), scaled by FLYBY_ASPECT /
        // 65536.
        const int32_t ru = mul(-int64_t{sb}, FLYBY_ASPECT, 16), rv = mul(cb, FLYBY_ASPECT, 16);
        // 0x80000000 is the frame's centre, 128.0. Going back 100 rows and 120 columns from there
        // gives the window's top left corner, so screen pixel (160, 100) hits the centre whatever
        // the bank.
        uint32_t u =
            0x80000000u - 100u * static_cast<uint32_t>(ru) - 120u * static_cast<uint32_t>(cb);
        uint32_t v =
            0x80000000u - 100u * static_cast<uint32_t>(rv) - 120u * static_cast<uint32_t>(sb);
        for (int y = 0; y < 200; ++y) {
            for (int x = 40; x < 280; ++x) {
                ASSERT_EQ(screen[y * 320 + x], flyby_frame[(v >> 24) * 256 + (u >> 24)])
                    << "bank " << bank << " at " << x << "," << y;
                u += static_cast<uint32_t>(cb);
                v += static_cast<uint32_t>(sb);
            }
            // Takes back the row's 240 column steps and moves down one row.
            u += static_cast<uint32_t>(ru) - 240u * static_cast<uint32_t>(cb);
            v += static_cast<uint32_t>(rv) - 240u * static_cast<uint32_t>(sb);
        }
    }
}

TEST_F(FlybyRender, ThePresentTurnsTheFrameAboutItsCentre) {
    for (int row = 0; row < 256; ++row)
        for (int col = 0; col < 256; ++col) flyby_frame[row * 256 + col] = col < 128 ? 1 : 2;
    flyby_frame[128 * 256 + 128] = 77;
    std::vector<uint8_t> screen(SCREEN_BYTES, 9);
    auto at = [&](int x, int y) { return screen[y * 320 + x]; };
    flyby_rotate(screen.data());
    EXPECT_EQ(at(160, 100), 77);
    EXPECT_EQ(at(100, 100), 1);
    EXPECT_EQ(at(220, 100), 2);
    EXPECT_EQ(at(160, 30), at(160, 170)); // level: the halves split left and right
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(at(39, y), 9);
        EXPECT_EQ(at(280, y), 9);
        EXPECT_NE(at(40, y), 9);
        EXPECT_NE(at(279, y), 9);
    }
    // At a quarter turn the cosine is 0, so the frame column depends on the screen row alone and
    // the halves lie one above the other.
    flight.bank = 1024;
    flyby_rotate(screen.data());
    EXPECT_EQ(at(160, 100), 77);
    EXPECT_NE(at(160, 50), at(160, 150)); // a quarter turn: top and bottom
    EXPECT_EQ(at(100, 100), at(220, 100));
}

// ------------------------------------------------------------------ a flight

class FlybyFlight : public FlybyWorld {
  protected:
    v3test::TempDir dir;
    std::string old_dir;
    void SetUp() override {
        FlybyWorld::SetUp();
        char buf[4096];
        old_dir = getcwd(buf, sizeof buf) ? buf : ".";
        // The height picture holds 40 everywhere, which the flight test can tell apart from the
        // plain of zeros it expects.
        std::vector<uint8_t> clouds(256 * 256), height(512 * 512, 40), background(320 * 200, 3);
        for (size_t i = 0; i < clouds.size(); ++i) clouds[i] = static_cast<uint8_t>(i % 7 + 100);
        write("clouds.pcx", pcx_file(256, 256, clouds));
        write("demoh.pcx", pcx_file(512, 512, height));
        write("backgrnd.pcx", pcx_file(320, 200, background));
        // The pictures are opened by bare name, so the flight has to run in this directory.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
        FlybyWorld::TearDown();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(v3test::write_file(dir / name, bytes));
    }
};

TEST_F(FlybyFlight, FliesUntilEscAndZoomsBackIntoTheEditor) {
    // Up is held from frame 3 to frame 8, which lowers the nose and costs altitude; Esc at frame
    // 12 ends the flight.
    viewstest::start_script({"@f3 hold up", "@f8 release up", "@f12 key esc"});
    std::memset(VIDEO_MEMORY, 5, SCREEN_BYTES);
    flight = FlightState{};
    EXPECT_EQ(flyby_run(), -1);
    // Twelve flight frames, then the 33 steps of the zoom back.
    EXPECT_EQ(host_frames_shown(), 12 + 33);
    EXPECT_EQ(host_get_pm_vector(9), nullptr);
    EXPECT_EQ(editor.current_effect, 1);
    EXPECT_LT(flight.altitude, 320); // Up was held for a few frames
    EXPECT_GT(flight.y, 0x800000);   // flew along +y
    // The default heading of 1024 has a cosine of 0, so x does not move at all.
    EXPECT_EQ(flight.x, 0x800000);
    // The flight's plain: the editor's tiles, heights all zero, one cell on
    // after ten frames.
    EXPECT_EQ(flyby_colour_map[3 * 512 + 3], tile_set[9 * 256 + 3 * 16 + 3]);
    EXPECT_EQ(flyby_height_map[1000], 0);
    ASSERT_NE(flyby_clouds, nullptr);
    EXPECT_EQ(flyby_clouds[3], 103);
    // The zoom's last step leaves the one-pixel border.
    EXPECT_EQ(VIDEO_MEMORY[0], 5);
    // The console has the keys again.
    send("z", true);
    EXPECT_TRUE(input_kbhit());
    EXPECT_EQ(input_getch(), 'z');
}

TEST_F(FlybyFlight, PicturesThatCannotBeUsedEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The cloud map is refused at 255 and at 512 pixels wide, so neither a narrower nor a wider
    // picture than 256 will do here. The background is one pixel over 320, and three bytes are too
    // short for a PCX header. The messages are regular expressions, hence the escaped dots.
    const Case cases[] = {
        {"clouds.pcx", pcx_file(255, 256, std::vector<uint8_t>(255 * 256, 1)),
         "Unable to load cloud map\\."},
        {"clouds.pcx", pcx_file(512, 256, std::vector<uint8_t>(512 * 256, 1)),
         "Unable to load cloud map\\."},
        {"backgrnd.pcx", pcx_file(321, 200, std::vector<uint8_t>(321 * 200, 1)),
         "Unable to load background\\."},
        {"demoh.pcx", {1, 2, 3}, "Error reading height map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Kept and written back after the case, so each case has one bad picture and ends on that
        // one.
        const auto saved = v3test::read_file(dir / c.file);
        write(c.file, c.bytes);
        // The child must exit with 1. The message is matched against its standard error, which is
        // why its standard output is pointed there first.
        EXPECT_EXIT(
            {
                dup2(2, 1); // the message goes to standard output
                flyby_run();
            },
            ::testing::ExitedWithCode(1), c.message);
        write(c.file, saved);
    }
}

} // namespace
