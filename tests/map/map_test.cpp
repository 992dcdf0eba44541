// map_test.cpp -- the MapGrid and the game's map files: tile bytes, short
// files, the kept tail, failed loads and saves, long paths, the database.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/app_rand.h"
#include "editor/map.h"
#include "tests/support/support.h"
#include "vldb/vl.h"

using v3test::file_exists;
using v3test::read_file;
using v3test::TempDir;
using v3test::write_file;

namespace {

using Bytes = std::vector<uint8_t>;

// Each test has its own game folder as game_dir (ending in a backslash, as
// the configuration writes it) and a clean grid.
class MapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        game_dir = dir.path + "\\";
        map_grid.fill(0);
        map_path.clear();
    }
    TempDir dir;
};

// A map file whose cell (x, y) holds `byte(x, y)`, cut or padded to `size`
// bytes; the tail counts 0, 1, 2, ...
template <typename F> Bytes map_file(size_t size, F byte) {
    Bytes b(MAP_FILE_BYTES);
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x) b[y * MAP_SIZE + x] = byte(x, y);
    for (size_t i = MAP_CELL_BYTES; i < MAP_FILE_BYTES; ++i) b[i] = static_cast<uint8_t>(i);
    b.resize(size, 0);
    return b;
}

bool outside_is_zero() {
    for (int x = 0; x < MAP_STRIDE; ++x)
        for (int y = 0; y < MAP_STRIDE; ++y)
            if ((x >= MAP_SIZE || y >= MAP_SIZE) && map_cell(x, y) != 0) return false;
    return true;
}

} // namespace

TEST_F(MapTest, LoadAndSaveTable) {
    auto pattern = [](int x, int y) { return static_cast<uint8_t>(((x + 3 * y) % 64) * 4); };
    auto with_low_bits = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y) | 3); };
    struct Case {
        const char* what;
        Bytes file;
        int cells_covered; // cells the file holds, row order
        bool tail_kept;    // the saved tail is the file's, else 255s
    };
    const Case cases[] = {
        {"whole file", map_file(4648, pattern), 4096, true},
        {"bits 0..1 set", map_file(4648, with_low_bits), 4096, true},
        {"cells only", map_file(4096, pattern), 4096, false},
        {"cut in the cells", map_file(100, pattern), 100, false},
        {"empty", Bytes{}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "TOWN.VRW", c.file);
        map_width = map_height = 0;
        ASSERT_EQ(map_load("town.vrw"), 0);
        EXPECT_EQ(map_width, 64);
        EXPECT_EQ(map_height, 64);
        for (int y = 0; y < MAP_SIZE; ++y)
            for (int x = 0; x < MAP_SIZE; ++x) {
                int at = y * MAP_SIZE + x;
                int expect = at < c.cells_covered ? c.file[at] / 4 : 0;
                ASSERT_EQ(map_cell(x, y), expect) << x << "," << y;
            }
        EXPECT_TRUE(outside_is_zero());

        ASSERT_EQ(map_save(""), 0);
        Bytes saved = read_file(dir / "TOWN.VRW");
        ASSERT_EQ(saved.size(), MAP_FILE_BYTES);
        for (int at = 0; at < c.cells_covered; ++at)
            ASSERT_EQ(saved[at], c.file[at] & 0xFC) << at; // 0x7F comes back as 0x7C
        for (size_t at = MAP_CELL_BYTES; at < MAP_FILE_BYTES; ++at)
            ASSERT_EQ(saved[at], c.tail_kept ? c.file[at] : 255) << at;
        EXPECT_FALSE(file_exists(dir / "town.vrw")); // replaced, not doubled
    }
}

TEST_F(MapTest, SaveWritesTheGridAndSecondFramesAsTheirFirst) {
    write_file(dir / "ALDMERE.VRW", map_file(4648, [](int, int) { return uint8_t{0}; }));
    ASSERT_EQ(map_load("aldmere.vrw"), 0);
    map_cell(5, 9) = 33;
    map_cell(63, 0) = 63;
    // Painted strip tiles beyond the file's 6 bits: the second animation
    // frames, stored as their first frames rather than wrapping to 0..15.
    map_cell(0, 63) = 79;
    map_cell(1, 63) = 64;
    map_cell(2, 63) = 78;
    ASSERT_EQ(map_save("aldmere.vrw"), 0);
    Bytes saved = read_file(dir / "ALDMERE.VRW");
    EXPECT_EQ(saved[9 * 64 + 5], 33 * 4);
    EXPECT_EQ(saved[63], 63 * 4);
    EXPECT_EQ(saved[63 * 64], 12 * 4);
    EXPECT_EQ(saved[63 * 64 + 1], 16 * 4);
    EXPECT_EQ(saved[63 * 64 + 2], 30 * 4);
    // The grid itself keeps the painted tiles.
    EXPECT_EQ(map_cell(0, 63), 79);
}

TEST_F(MapTest, FailedLoadKeepsTheGridButNamesTheFile) {
    write_file(dir / "hgt.vrw", map_file(4648, [](int x, int) { return uint8_t(x * 4); }));
    ASSERT_EQ(map_load("hgt.vrw"), 0);
    EXPECT_EQ(map_load("ember.vrw"), -1);
    EXPECT_EQ(map_path, game_dir + "ember.vrw");
    EXPECT_EQ(map_cell(10, 3), 10);
    // "Save Map" now aims at the missing file and fails in its pre-read.
    EXPECT_EQ(map_save(""), -1);
    EXPECT_FALSE(file_exists(dir / "ember.vrw"));
}

TEST_F(MapTest, FailedWriteLeavesTheOldFile) {
    const Bytes old = map_file(4648, [](int x, int y) { return uint8_t((x ^ y) * 4); });
    write_file(dir / "gallows.vrw", old);
    ASSERT_EQ(map_load("gallows.vrw"), 0);
    map_cell(1, 1) = 2;

    // The disk fills up during the write: a file-size limit stands in.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int result = map_save("");
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_file(dir / "gallows.vrw"), old);
    auto listing = v3test::run("/bin/ls", {"-A", dir.path});
    EXPECT_EQ(listing.out, "gallows.vrw\n");
}

TEST_F(MapTest, LongGameDirectoryPathsWork) {
    std::string folder = dir.path;
    for (int i = 0; i < 6; ++i) {
        folder += "/a_rather_long_folder_name_" + std::to_string(i);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    game_dir = folder + "\\";
    ASSERT_GT(game_dir.size(), 150u); // far past the old 48-character limit
    write_file(folder + "/watch-w.vrw", map_file(4648, [](int, int y) { return uint8_t(y * 4); }));
    ASSERT_EQ(map_load("watch-w.vrw"), 0);
    EXPECT_EQ(map_path, game_dir + "watch-w.vrw");
    EXPECT_EQ(map_cell(0, 40), 40);
    map_cell(0, 40) = 1;
    ASSERT_EQ(map_save(""), 0);
    EXPECT_EQ(read_file(folder + "/watch-w.vrw")[40 * 64], 4);
}

TEST_F(MapTest, MissingMapsComeFromTheDatabaseOnlyUnderTheirFullPath) {
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    std::string old_cwd = buf;
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    vl_close();
    vl_create("v3maped.ndb");
    Bytes map = map_file(4648, [](int, int) { return uint8_t(12); });
    ASSERT_EQ(vl_add_buffer(0, "willow.vrw", "", map.data(), static_cast<uint32_t>(map.size())), 1);

    game_dir = "GAME\\"; // the database holds no entry of that full name
    EXPECT_EQ(map_load("willow.vrw"), -1);
    game_dir = ""; // a full path that is the bare name
    EXPECT_EQ(map_load("WILLOW.VRW"), 0);
    EXPECT_EQ(map_cell(7, 7), 3);
    EXPECT_EQ(map_path, "WILLOW.VRW");

    vl_close();
    ASSERT_EQ(::chdir(old_cwd.c_str()), 0);
}

TEST_F(MapTest, TownsDrawTheirTrackFromTheGenerator) {
    struct Case {
        int index;
        int track; // -1: the town draw
    };
    const Case cases[] = {{0, 7}, {1, 7}, {2, 6}, {3, 1}, {4, -1}, {11, -1}};
    for (const Case& c : cases) {
        app_srand(12345);
        int draw = 4 + (app_rand() * 2 >> 15);
        app_srand(12345);
        EXPECT_EQ(map_music_track(c.index), c.track >= 0 ? c.track : draw) << c.index;
    }
    // Both town tracks occur.
    bool seen[2] = {false, false};
    app_srand(1);
    for (int i = 0; i < 100; ++i) seen[map_music_track(6) - 4] = true;
    EXPECT_TRUE(seen[0] && seen[1]);
}

// Another program's write is seen until the map is read or saved again; a
// failed load (map_path then names another file) compares nothing.
TEST_F(MapTest, ChangedOnDiskSinceReadOrSaved) {
    write_file(dir / "TOWN.VRW", map_file(4648, [](int, int) { return uint8_t{8}; }));
    ASSERT_EQ(map_load("town.vrw"), 0);
    EXPECT_FALSE(map_changed_on_disk());
    ASSERT_EQ(map_save(""), 0);
    EXPECT_FALSE(map_changed_on_disk()); // our own save
    // Another editor saves it: a new file in its place.
    const std::string other = dir / "other.tmp";
    write_file(other, map_file(4648, [](int, int) { return uint8_t{12}; }));
    ASSERT_EQ(std::rename(other.c_str(), (dir / "TOWN.VRW").c_str()), 0);
    EXPECT_TRUE(map_changed_on_disk());
    ASSERT_EQ(map_save(""), 0);
    EXPECT_FALSE(map_changed_on_disk());
    EXPECT_EQ(map_load("missing.vrw"), -1);
    EXPECT_FALSE(map_changed_on_disk());
}

// A copy holds the grid with the map file's tail and leaves map_path alone.
TEST_F(MapTest, ACopyKeepsTheTailAndThePath) {
    const Bytes file = map_file(4648, [](int, int) { return uint8_t{8}; });
    write_file(dir / "TOWN.VRW", file);
    ASSERT_EQ(map_load("town.vrw"), 0);
    map_cell(5, 6) = 9;
    const std::string copy = game_dir + "town.vrw" + MAP_RECOVERY_SUFFIX;
    ASSERT_EQ(map_save_copy(copy.c_str()), 0);
    EXPECT_EQ(map_path, game_dir + "town.vrw");
    Bytes want = file;
    want[6 * 64 + 5] = 9 * 4;
    EXPECT_EQ(read_file(dir / "town.vrw.recovered"), want);
    EXPECT_EQ(read_file(dir / "TOWN.VRW"), file);
}
