// dac_test.cpp -- the VGA DAC behind its ports, the palette transfers, and
// what a mode set does to the palette and the screen.
#include "gfx/pal.h"
#include "platform/core.h"
#include "platform/dac.h"

#include <gtest/gtest.h>

namespace {

class Dac : public ::testing::Test {
  protected:
    void SetUp() override { host_core_reset(); }
};

Palette ramp() {
    Palette p{};
    for (int i = 0; i < 768; i++) p[i] = static_cast<uint8_t>((i * 7) % 64);
    return p;
}

TEST_F(Dac, PortsAutoIncrementAndKeepSixBits) {
    host_outp(0x3C8, 254);
    for (uint8_t v : {1, 2, 3, 0x40 | 4, 0xFF, 6, 7, 8, 9}) host_outp(0x3C9, v);
    const uint8_t* dac = host_dac();
    EXPECT_EQ(dac[254 * 3], 1);
    EXPECT_EQ(dac[254 * 3 + 2], 3);
    EXPECT_EQ(dac[255 * 3], 4);      // 44h keeps 04h
    EXPECT_EQ(dac[255 * 3 + 1], 63); // FFh keeps 3Fh
    EXPECT_EQ(dac[0], 7);            // the index wraps from 255 to 0
    host_outp(0x3C7, 255);
    EXPECT_EQ(host_inp(0x3C9), 4);
    EXPECT_EQ(host_inp(0x3C9), 63);
    EXPECT_EQ(host_inp(0x3C9), 6);
    EXPECT_EQ(host_inp(0x3C9), 7);    // entry 0 follows entry 255
    EXPECT_EQ(host_inp(0x3C8), 1);    // write index after two and a third entries
    EXPECT_EQ(host_inp(0x123), 0xFF); // nothing answers there
}

TEST_F(Dac, SetThenGetGivesThePaletteBack) {
    Palette p = ramp(), q{};
    pal_set_range(0, 255, p);
    pal_get_range(0, 255, q);
    EXPECT_EQ(p, q);
}

TEST_F(Dac, RangeTouchesOnlyItsEntries) {
    // Entries outside 0..255 are left out; the rest land in their own slots.
    const struct {
        int first, last, lo, hi;
    } ranges[] = {{10, 12, 10, 12}, {-2, 3, 0, 3}, {-300, 0, 0, 0}, {253, 258, 253, 255}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
        host_core_reset();
        Palette before{}, p = ramp(), after{};
        pal_get_range(0, 255, before);
        pal_set_range(r.first, r.last, p);
        pal_get_range(0, 255, after);
        for (int i = 0; i < 256; i++) {
            const Palette& want = (i >= r.lo && i <= r.hi) ? p : before;
            for (int c = 0; c < 3; c++) EXPECT_EQ(after[i * 3 + c], want[i * 3 + c]) << i;
        }
        Palette read{};
        pal_get_range(r.first, r.last, read);
        for (int i = r.lo; i <= r.hi; i++)
            for (int c = 0; c < 3; c++) EXPECT_EQ(read[i * 3 + c], p[i * 3 + c]) << i;
    }
}

TEST_F(Dac, HighComponentsKeepLowSixBits) {
    Palette p{}, q{};
    p[0] = 64;
    p[1] = 100;
    p[2] = 255;
    pal_set_range(0, 0, p);
    pal_get_range(0, 0, q);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 36);
    EXPECT_EQ(q[2], 63);
}

TEST_F(Dac, EmptyRangeStillSetsTheIndex) {
    host_outp(0x3C8, 0);
    host_outp(0x3C9, 9); // a partly written entry 0
    Palette p = ramp();
    pal_set_range(20, 19, p);
    EXPECT_EQ(host_inp(0x3C8), 20);
    // The next data byte starts entry 20's red, not entry 0's green.
    host_outp(0x3C9, 33);
    EXPECT_EQ(host_dac()[20 * 3], 33);
    EXPECT_EQ(host_dac()[1], HOST_DEFAULT_PALETTE[1]);
}

TEST_F(Dac, DefaultPaletteHasTheVgaColours) {
    struct Entry {
        int index, r, g, b;
    };
    const Entry entries[] = {
        {0, 0, 0, 0},     {1, 0, 0, 42},    {6, 42, 21, 0},   {7, 42, 42, 42}, {8, 21, 21, 21},
        {15, 63, 63, 63}, {16, 0, 0, 0},    {31, 63, 63, 63}, {32, 0, 0, 63},  {40, 63, 0, 0},
        {48, 0, 63, 0},   {56, 31, 31, 63}, {104, 0, 0, 28},  {176, 0, 0, 16}, {255, 0, 0, 0},
    };
    for (const auto& e : entries) {
        EXPECT_EQ(HOST_DEFAULT_PALETTE[e.index * 3], e.r) << e.index;
        EXPECT_EQ(HOST_DEFAULT_PALETTE[e.index * 3 + 1], e.g) << e.index;
        EXPECT_EQ(HOST_DEFAULT_PALETTE[e.index * 3 + 2], e.b) << e.index;
    }
    for (int i = 17; i < 32; i++)
        EXPECT_GT(HOST_DEFAULT_PALETTE[i * 3], HOST_DEFAULT_PALETTE[(i - 1) * 3]) << i;
}

TEST_F(Dac, ModeSetClearsTheScreenAndLoadsTheDefaultPalette) {
    Palette p = ramp(), q{};
    host_set_video_mode(HOST_MODE_13H);
    pal_set_range(0, 255, p);
    host_linear(0xA0000)[1234] = 77;
    host_set_video_mode(HOST_MODE_13H);
    EXPECT_EQ(host_video_mode(), HOST_MODE_13H);
    EXPECT_EQ(host_linear(0xA0000)[1234], 0);
    pal_get_range(0, 255, q);
    EXPECT_TRUE(std::equal(q.begin(), q.end(), HOST_DEFAULT_PALETTE.begin()));
    host_set_video_mode(0x12); // a mode the program never uses changes nothing
    EXPECT_EQ(host_video_mode(), HOST_MODE_13H);
}

TEST_F(Dac, MemoryHasRealAddresses) {
    EXPECT_EQ(host_linear(0xA0000), host_linear(0) + 0xA0000);
    EXPECT_NE(host_linear(HOST_LOW_MEMORY_SIZE - 1), nullptr);
    EXPECT_EQ(host_linear(HOST_LOW_MEMORY_SIZE), nullptr);
}

} // namespace
