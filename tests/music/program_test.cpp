// program_test.cpp -- the program's side of the music driver, run against the
// host layer in this process: the DOS block table, loading and registering
// the driver set, a driver already resident, a damaged driver image with the
// loader still removed at shutdown, and no calls while the driver is inactive.
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/music_driver.h"
#include "sound/sound.h"
#include "tests/music/music_files.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace musictest;

class Program : public ::testing::Test {
  protected:
    v3test::TempDir dir;
    std::filesystem::path old_dir;

    void SetUp() override {
        old_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        host_core_reset();
        drv_reset();
        // The vector the loader must give back at the end.
        host_set_rm_vector(0x66, 0x1234, 0x5678);
        write("driver.dat", driver_image());
        write("device.dat", device_image(3));
        write("extra.dat", extra_image(100));
        write("vector.com", loader_image());
    }
    void TearDown() override {
        drv_reset();
        host_core_reset();
        std::filesystem::current_path(old_dir);
    }
    void write(const char* name, const Bytes& bytes) {
        ASSERT_TRUE(v3test::write_file(dir / name, bytes));
    }
    static std::vector<std::string> calls() { return music_driver_trace(); }
    static bool vector_is_the_old_one() {
        uint16_t seg = 0, off = 0;
        host_get_rm_vector(0x66, seg, off);
        return seg == 0x1234 && off == 0x5678;
    }
    // True when no DOS block is left: the whole area can be taken at once.
    static bool no_block_left() {
        uint16_t seg = 0, sel = 0, largest = 0;
        bool whole = host_dos_alloc(0xA000 - 0x1000, seg, sel, largest);
        if (whole) host_dos_free(sel);
        return whole;
    }
};

TEST_F(Program, TheTwoHundredFiftySeventhBlockFailsAndAFreedSlotIsTakenAgain) {
    std::vector<uint32_t> blocks;
    for (int i = 0; i < DRV_MAX_BLOCKS; i++) {
        uint32_t a = drv_dos_alloc(16);
        ASSERT_NE(a, 0u) << i;
        EXPECT_EQ(a % 16, 0u);
        blocks.push_back(a);
    }
    EXPECT_EQ(drv_dos_alloc(16), 0u);
    drv_dos_free(0x12340); // unknown: ignored
    EXPECT_EQ(drv_dos_alloc(16), 0u);
    drv_dos_free(blocks[3]);
    EXPECT_NE(drv_dos_alloc(16), 0u);
    EXPECT_EQ(drv_dos_alloc(0x10000 * 16), 0u); // more than the extender gives
}

TEST_F(Program, ALoadedSetIsRegisteredPlaysAndIsTakenDownWhole) {
    ASSERT_EQ(drv_load_set("driver.dat", "device.dat", "extra.dat"), 1);
    EXPECT_EQ(drv_load_set("driver.dat", "device.dat", "extra.dat"), 0); // already loaded
    drv_activate();
    ASSERT_EQ(drv_active, 1);
    music_play(MUSIC_TRACK_SILENCE);
    drv_stop();
    drv_unload();
    drv_unload_loader();
    std::vector<std::string> c = calls();
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].substr(0, 7), "AX=0000"); // the loader's installation
    EXPECT_EQ(c[1].substr(0, 24), "AX=0301 BX=0FF0 CX=0200 ");
    EXPECT_EQ(c[1].substr(c[1].size() - 4), "0000");
    EXPECT_EQ(c[2].substr(0, 7), "AX=0710");
    EXPECT_EQ(c[3], "AX=0702 BX=000F CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0000");
    EXPECT_EQ(c[4].substr(0, 7), "AX=0705");
    EXPECT_EQ(c[5].substr(0, 24), "AX=0301 BX=0FF0 CX=0203 ");
    EXPECT_TRUE(vector_is_the_old_one());
    EXPECT_TRUE(no_block_left());
}

TEST_F(Program, AResidentDriverIsUsedUnchangedAndNotUnregistered) {
    music_driver_begin({"", "", true});
    // No driver files at all: nothing is loaded.
    std::filesystem::remove(dir / "driver.dat");
    std::filesystem::remove(dir / "vector.com");
    uint16_t seg = 0, off = 0;
    host_get_rm_vector(0x66, seg, off);
    ASSERT_EQ(drv_load_set("driver.dat", "device.dat", "extra.dat"), 1);
    EXPECT_EQ(drv_preresident, 1);
    drv_activate();
    ASSERT_EQ(drv_active, 1);
    music_play(7);
    drv_stop();
    drv_unload();
    drv_unload_loader();
    std::vector<std::string> c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].substr(0, 15), "AX=0702 BX=0007");
    EXPECT_EQ(c[1].substr(0, 7), "AX=0705");
    uint16_t seg_after = 0, off_after = 0;
    host_get_rm_vector(0x66, seg_after, off_after);
    EXPECT_EQ(seg_after, seg);
    EXPECT_EQ(off_after, off);
    EXPECT_TRUE(no_block_left());
}

TEST_F(Program, ADriverImageWithoutItsSignatureLeavesMusicOffAndTheLoaderIsRemoved) {
    Bytes bad = driver_image();
    bad[5] = 'X'; // "MIXPAK"
    write("driver.dat", bad);
    ASSERT_EQ(drv_load_set("driver.dat", "device.dat", "extra.dat"), 1);
    drv_activate();
    EXPECT_EQ(drv_active, 0);
    EXPECT_FALSE(vector_is_the_old_one()); // the loader has the interrupt
    music_play(0);
    drv_stop();
    drv_unload();
    drv_unload_loader();
    std::vector<std::string> c = calls();
    ASSERT_EQ(c.size(), 1u); // the installation only
    EXPECT_EQ(c[0].substr(0, 7), "AX=0000");
    EXPECT_TRUE(vector_is_the_old_one());
    EXPECT_TRUE(no_block_left());
}

TEST_F(Program, FailuresOnTheWayLeaveNothingBehind) {
    struct Case {
        const char* what;
        const char* missing; // file removed
        Bytes loader;        // replaces vector.com when not empty
    };
    Bytes unsigned_loader = loader_image();
    unsigned_loader[4] = 'X';
    Bytes unknown_entry = loader_image();
    unknown_entry[0x102] = 'X'; // nothing answers at 0200h
    const Case cases[] = {
        {"no driver file", "driver.dat", {}},
        {"no device file", "device.dat", {}},
        {"no extra file", "extra.dat", {}},
        {"no loader", "vector.com", {}},
        {"a loader without its signature", nullptr, unsigned_loader},
        {"a loader nothing answers", nullptr, unknown_entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.missing) std::filesystem::remove(dir / c.missing);
        if (!c.loader.empty()) write("vector.com", c.loader);
        if (drv_load_set("driver.dat", "device.dat", "extra.dat")) drv_activate();
        EXPECT_EQ(drv_active, 0);
        EXPECT_TRUE(calls().empty());
        music_play(7);
        drv_stop();
        drv_unload();
        drv_unload_loader();
        EXPECT_TRUE(calls().empty());
        EXPECT_TRUE(vector_is_the_old_one());
        EXPECT_TRUE(no_block_left());
    }
}

} // namespace
