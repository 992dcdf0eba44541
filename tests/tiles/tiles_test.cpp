// tiles_test.cpp -- the tile set files in both modes, the names, the palette
// and the colour tables, and the tile operations.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/gfx.h"
#include "gfx/pal.h"
#include "tests/support/support.h"
#include "tiles/tiles.h"
#include "vldb/vl.h"

using v3test::read_file;
using v3test::TempDir;
using v3test::write_file;
using v3test::write_text;

namespace {

// Every test runs in a fresh folder with its own tile set buffer, filled with a
// pattern that differs from tile to tile and from pixel to pixel.
class TileSet : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        buffer.assign(TILESET_BUFFER_BYTES, 0);
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<uint8_t>(i * 7 + i / 256);
        tile_set = buffer.data();
        tiles_set_at_rest();
        cga_tiles = false;
        game_dir = "game\\";
        std::filesystem::create_directory(dir / "game");
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir);
        tile_set = nullptr;
        cga_tiles = false;
    }
    uint8_t pixel(int t, int x, int y) const { return buffer[t * 256 + y * 16 + x]; }
    std::vector<uint8_t> tile(int t) const {
        return {buffer.begin() + t * 256, buffer.begin() + t * 256 + 256};
    }

    TempDir dir;
    std::filesystem::path old_dir;
    std::vector<uint8_t> buffer;
};

// A shapes.vrw of 80 records of pseudo-random bytes.
std::vector<uint8_t> random_shapes() {
    std::vector<uint8_t> file(CGA_FILE_BYTES);
    uint32_t seed = 12345;
    for (auto& b : file) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return file;
}

// Lowers the file size limit for the scope, so that writing a file fails the
// way a full disk makes it fail.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, SIG_IGN);
        rlimit now = old;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

} // namespace

TEST_F(TileSet, CgaRecordLayoutDecodesToDisplayColours) {
    std::vector<uint8_t> file(CGA_FILE_BYTES, 0);
    file[0] = 0x1B;            // tile 0, row 0, pixels 0..3
    file[1] = 0xE4;            // pixels 4..7
    file[32 + 3] = 0x03;       // tile 0, row 1 (first odd row), pixel 15
    file[5 * 64 + 28] = 0x80;  // tile 5, row 14 (last even row), pixel 0
    file[79 * 64 + 63] = 0x40; // tile 79, row 15, pixel 12
    ASSERT_TRUE(write_file(dir / "game/shapes.vrw", file));
    auto pointer = tile(80);
    cga_tiles = true;

    EXPECT_EQ(tiles_load(TILESET_FILE), -2);

    const uint8_t row0[8] = {0, 11, 13, 15, 15, 13, 11, 0};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(0, x, 0), row0[x]) << "x " << x;
    EXPECT_EQ(pixel(0, 15, 1), 15);
    EXPECT_EQ(pixel(0, 14, 1), 0);
    EXPECT_EQ(pixel(5, 0, 14), 13);
    EXPECT_EQ(pixel(79, 12, 15), 11);
    EXPECT_EQ(pixel(79, 13, 15), 0);
    EXPECT_EQ(tile(80), pointer) << "tiles past 79 keep their pictures";
}

TEST_F(TileSet, CgaLoadThenSaveReproducesTheFile) {
    auto file = random_shapes();
    ASSERT_TRUE(write_file(dir / "game/shapes.vrw", file));
    cga_tiles = true;
    ASSERT_EQ(tiles_load(TILESET_FILE), -2);
    std::filesystem::remove(dir / "game/shapes.vrw");

    EXPECT_EQ(tiles_save(TILESET_FILE), -2);

    EXPECT_EQ(read_file(dir / "game/shapes.vrw"), file);
    EXPECT_FALSE(v3test::file_exists(dir / "surface.v00"));
}

TEST_F(TileSet, CgaSaveTurnsOtherColoursIntoValueThreeAndWhite) {
    for (int i = 0; i < 256; ++i) buffer[3 * 256 + i] = 0;
    buffer[3 * 256 + 0] = 7; // pixel 0 of row 0
    buffer[3 * 256 + 1] = 11;
    buffer[3 * 256 + 2] = 13;
    buffer[3 * 256 + 3] = 15;
    cga_tiles = true;

    ASSERT_EQ(tiles_save(TILESET_FILE), -2);

    auto file = read_file(dir / "game/shapes.vrw");
    ASSERT_EQ(file.size(), CGA_FILE_BYTES);
    EXPECT_EQ(file[3 * 64], 0xDB); // 3, 1, 2, 3
    EXPECT_EQ(pixel(3, 0, 0), 15);
    EXPECT_EQ(pixel(3, 1, 0), 11);
    EXPECT_EQ(pixel(3, 2, 0), 13);
}

TEST_F(TileSet, MissingCgaFileLeavesTheSetAndSaysSo) {
    auto before = buffer;
    cga_tiles = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tiles_load(TILESET_FILE), -2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Bad load on CGA tiles"), std::string::npos) << out;
    EXPECT_EQ(buffer, before);
    EXPECT_TRUE(cga_tiles);
}

TEST_F(TileSet, SurfaceFileRoundTripAndShortAndMissingFiles) {
    auto original = buffer;
    ASSERT_EQ(tiles_save(TILESET_FILE), 0);
    auto file = read_file(dir / "surface.v00");
    ASSERT_EQ(file.size(), TILESET_FILE_BYTES);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), original.begin()));

    // Reloading over a cleared set restores exactly the file's bytes: tile 119
    // only its first 17, everything after untouched.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    ASSERT_EQ(tiles_load(TILESET_FILE), 0);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), buffer.begin()));
    EXPECT_EQ(buffer[TILESET_FILE_BYTES], 0xAA);

    ASSERT_TRUE(write_file(dir / "short.v00", {1, 2, 3}));
    ASSERT_EQ(tiles_load("short.v00"), 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], file[3]);

    auto before = buffer;
    EXPECT_EQ(tiles_load("absent.v00"), -1);
    EXPECT_EQ(buffer, before);
}

TEST_F(TileSet, FailedSavesLeaveTheOldFilesWhole) {
    std::vector<uint8_t> old_surface(TILESET_FILE_BYTES, 0x55);
    std::vector<uint8_t> old_shapes(CGA_FILE_BYTES, 0x66);
    ASSERT_TRUE(write_file(dir / "surface.v00", old_surface));
    ASSERT_TRUE(write_file(dir / "game/shapes.vrw", old_shapes));
    for (int i = 0; i < CGA_TILE_COUNT * 256; ++i) buffer[i] = 11;
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(tiles_save(TILESET_FILE), -1);
        cga_tiles = true;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(tiles_save_cga());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Bad save on CGA tiles"), std::string::npos) << out;
    }
    EXPECT_EQ(read_file(dir / "surface.v00"), old_surface);
    EXPECT_EQ(read_file(dir / "game/shapes.vrw"), old_shapes);
    EXPECT_EQ(pixel(0, 0, 0), 11) << "tiles are back in display colours after a failed save";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path))
        if (e.is_regular_file()) left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), 2u) << "no temporary file stays behind";

    // A folder that does not exist cannot take the file either.
    cga_tiles = false;
    EXPECT_EQ(tiles_save("nowhere\\surface.v00"), -1);
}

TEST_F(TileSet, NameLinesFillSlotsOfAtMost29Characters) {
    std::string line29(29, 'b');
    std::string line40 = std::string(29, 'c') + "DDDDDDDDDDD";
    std::string line28(28, 'e');
    ASSERT_TRUE(write_text(dir / "tilename.dvn", "Deep water\r\nShallows\n" + line29 + "\n" +
                                                     line40 + "\nLast\n" + line28 + "\r\nAfter\n"));
    tile_names[10].fill('x'); // a stale slot from before is cleared

    EXPECT_EQ(tiles_load_names(), 0);

    struct Case {
        int slot;
        std::string name;
    } cases[] = {
        {0, "Deep water\n"}, // the carriage return before the line feed is dropped
        {1, "Shallows\n"},
        {2, line29}, // 29 characters fill the slot, the line feed moves on
        {3, "\n"},
        {4, std::string(29, 'c')},
        {5, "DDDDDDDDDDD\n"},
        {6, "Last\n"},      // one tile later than the file's line number
        {7, line28 + "\n"}, // the carriage return goes before the 29 are counted
        {8, "After\n"},
        {9, ""},
        {79, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(tile_names[c.slot].data()), c.name) << c.slot;
    for (char ch : tile_names[10]) ASSERT_EQ(ch, '\0');
}

TEST_F(TileSet, MissingNameFileEndsTheProgram) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            tiles_load_names();
        },
        ::testing::ExitedWithCode(255), "Name file not found \\(TILENAME.DVN");
}

TEST(TileShadeTable, NearestOtherColourToTheHalfBrightTarget) {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(20 + i % 40); // nothing near black by default
        p[3 * i + 1] = 40;
        p[3 * i + 2] = 40;
    }
    auto set = [&](int i, int r, int g, int b) {
        p[3 * i] = static_cast<uint8_t>(r);
        p[3 * i + 1] = static_cast<uint8_t>(g);
        p[3 * i + 2] = static_cast<uint8_t>(b);
    };
    set(5, 0, 0, 0);
    set(9, 0, 0, 0);     // the only two blacks: each shades to the other
    set(20, 11, 11, 11); // half is (5, 5, 5), rounded down
    set(21, 6, 6, 6);
    set(22, 5, 5, 5);
    set(30, 60, 40, 40); // half (30, 20, 20): 31 and 32 tie, the lower wins
    set(31, 30, 21, 20);
    set(32, 30, 20, 21);

    tiles_build_shade_table(p);

    EXPECT_EQ(shade_table[5], 9);
    EXPECT_EQ(shade_table[9], 5);
    EXPECT_EQ(shade_table[20], 22);
    EXPECT_EQ(shade_table[30], 31);
    for (int i = 0; i < 256; ++i) EXPECT_NE(shade_table[i], i) << i;

    Palette flat{}; // all black: every colour is equally near, the lowest other wins
    tiles_build_shade_table(flat);
    EXPECT_EQ(shade_table[0], 1);
    EXPECT_EQ(shade_table[1], 0);
    EXPECT_EQ(shade_table[255], 0);
}

namespace {

// A GIF87a with a 4-entry global colour table (flags bits 0..2 = 1).
std::vector<uint8_t> four_colour_gif() {
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x81, 0, 0};
    std::vector<uint8_t> colours = {252, 0, 0, 0, 128, 0, 0, 0, 7, 255, 255, 255};
    gif.insert(gif.end(), colours.begin(), colours.end());
    std::vector<uint8_t> image = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0};
    gif.insert(gif.end(), image.begin(), image.end());
    return gif;
}
const uint8_t FOUR_COLOURS[12] = {63, 0, 0, 0, 32, 0, 0, 0, 1, 63, 63, 63};

} // namespace

TEST_F(TileSet, PaletteFileIsReadBackFromTheDisplay) {
    Palette before{};
    for (int i = 0; i < 768; ++i) before[i] = static_cast<uint8_t>(i % 64);
    pal_set_range(0, 255, before);
    ASSERT_TRUE(write_file(dir / "v3maped.pal", four_colour_gif()));

    tiles_load_palette();

    for (int i = 0; i < 12; ++i) EXPECT_EQ(editor_palette[i], FOUR_COLOURS[i]) << i;
    for (int i = 12; i < 768; ++i) ASSERT_EQ(editor_palette[i], before[i]) << i;
    auto shades = shade_table;
    tiles_build_shade_table(editor_palette);
    EXPECT_EQ(shades, shade_table) << "the shade table follows the read-back palette";
    EXPECT_TRUE(v3test::file_exists(dir / "v3maped.pal")) << "a palette file on disk stays";
}

TEST_F(TileSet, PaletteAndNamesFromTheDatabase) {
    auto gif = four_colour_gif();
    std::string names = "Water\r\nGrass\r\n";
    vl_create("test.ndb");
    ASSERT_EQ(vl_add_buffer(0, "v3maped.pal", "palette", gif.data(), gif.size()), 1);
    ASSERT_EQ(vl_add_buffer(0, "tilename.dvn", "names", names.data(), names.size()), 1);
    Palette black{};
    pal_set_range(0, 255, black);

    tiles_load_palette();
    tiles_load_names();
    vl_close();

    for (int i = 0; i < 12; ++i) EXPECT_EQ(editor_palette[i], FOUR_COLOURS[i]) << i;
    EXPECT_FALSE(v3test::file_exists(dir / "v3maped.pal")) << "the extracted copy is removed";
    EXPECT_STREQ(tile_names[0].data(), "Water\n");
    EXPECT_STREQ(tile_names[1].data(), "Grass\n");
}

TEST_F(TileSet, BlendTableNeedsTheWholeFile) {
    std::vector<uint8_t> table(BLEND_TABLE_BYTES);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i ^ (i >> 8));
    ASSERT_TRUE(write_file(dir / "trans.dat", table));
    std::vector<uint8_t> into(BLEND_TABLE_BYTES, 0);
    EXPECT_EQ(tiles_load_blend_table(BLEND_FILE, into.data(), into.size()), 1);
    EXPECT_EQ(into, table);

    table.resize(1000);
    ASSERT_TRUE(write_file(dir / "trans.dat", table));
    EXPECT_EQ(tiles_load_blend_table(BLEND_FILE, into.data(), into.size()), 0);
    EXPECT_EQ(tiles_load_blend_table("absent.dat", into.data(), into.size()), 0);
}

TEST_F(TileSet, AnimationStepsMoveTheRightTilesAndUndoThemselves) {
    const auto start = buffer;
    auto t12 = tile(12), t79 = tile(79), t16 = tile(16), t64 = tile(64), t30 = tile(30),
         t78 = tile(78), t31 = tile(31), t63 = tile(63);
    tiles_frame_swap();
    EXPECT_EQ(tile(12), t79);
    EXPECT_EQ(tile(79), t12);
    EXPECT_EQ(tile(16), t64);
    EXPECT_EQ(tile(64), t16);
    EXPECT_EQ(tile(30), t78);
    EXPECT_EQ(tile(78), t30);
    EXPECT_EQ(tile(31), t31);
    EXPECT_EQ(tile(63), t63);
    tiles_frame_swap();
    EXPECT_EQ(buffer, start);

    auto t6 = tile(6), t7 = tile(7), t11 = tile(11);
    tiles_row_wiggle();
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(pixel(6, x, 3), t6[4 * 16 + x]);
        EXPECT_EQ(pixel(6, x, 4), t6[3 * 16 + x]);
        EXPECT_EQ(pixel(7, x, 1), t7[2 * 16 + x]);
        EXPECT_EQ(pixel(11, x, 2), t11[3 * 16 + x]);
        EXPECT_EQ(pixel(11, x, 4), t11[4 * 16 + x]);
    }
    tiles_row_wiggle();
    EXPECT_EQ(buffer, start);

    tiles_flow_step();
    for (int t : {0, 32, 33, 34}) {
        // The bottom row comes round to the top, the rest moves down one.
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pixel(t, x, 0), start[t * 256 + 15 * 16 + x]) << t;
            EXPECT_EQ(pixel(t, x, 1), start[t * 256 + x]) << t;
        }
    }
    for (int t : {1, 31, 35})
        EXPECT_EQ(tile(t),
                  std::vector<uint8_t>(start.begin() + t * 256, start.begin() + t * 256 + 256));
    for (int i = 1; i < 16; ++i) tiles_flow_step();
    EXPECT_EQ(buffer, start);
}

// However far the animation has gone, a save writes the set at rest: an
// unedited set comes out as it was read, and an edit stays where it was made
// in the tile as it rests.
TEST_F(TileSet, SavesWriteTheSetAtRestAtAnyMomentOfTheAnimation) {
    const auto surface = std::vector<uint8_t>(buffer.begin(), buffer.begin() + TILESET_FILE_BYTES);
    ASSERT_TRUE(write_file(dir / "surface.v00", surface));
    const auto shapes = random_shapes();
    ASSERT_TRUE(write_file(dir / "game/shapes.vrw", shapes));
    // Steps as the view, the editor's frames and the tile pages make them.
    auto animate = [](int frames) {
        for (int f = 0; f < frames; ++f) {
            if (f % 3 == 0) {
                tiles_frame_swap();
                tiles_row_wiggle();
            }
            if (f % 7 == 0) tiles_frame_swap();
            tiles_flow_step();
        }
    };
    for (bool cga : {false, true}) {
        SCOPED_TRACE(cga ? "CGA tiles" : "the editor's tiles");
        cga_tiles = cga;
        const char* file = cga ? "game/shapes.vrw" : "surface.v00";
        const auto original = cga ? shapes : surface;
        for (int frames : {1, 2, 5, 200, 203}) {
            ASSERT_EQ(tiles_load(TILESET_FILE), cga ? -2 : 0);
            animate(frames);
            const auto shown = buffer;
            EXPECT_EQ(tiles_save(TILESET_FILE), cga ? -2 : 0);
            EXPECT_EQ(read_file(dir / file), original) << frames << " frames";
            if (!cga) {
                EXPECT_EQ(buffer, shown) << "the animation goes on where it stood";
            }
        }
        // An edit of the first flow tile, made after a flow step moved its
        // rows down by one, lands one row up in the saved tile.
        ASSERT_EQ(tiles_load(TILESET_FILE), cga ? -2 : 0);
        tiles_flow_step();
        buffer[1 * 16 + 5] = cga ? 13 : 0x5A; // tile 0, row 1, pixel 5
        tiles_save(TILESET_FILE);
        ASSERT_EQ(tiles_load(TILESET_FILE), cga ? -2 : 0);
        EXPECT_EQ(buffer[0 * 16 + 5], cga ? 13 : 0x5A);
        write_file(dir / file, original);
    }
}

TEST_F(TileSet, MirrorAndSwap) {
    auto t3 = tile(3), t4 = tile(4);
    tiles_mirror(3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(pixel(3, x, y), t3[y * 16 + 15 - x]);
    tiles_mirror(3);
    EXPECT_EQ(tile(3), t3);
    tiles_swap(3, 4);
    EXPECT_EQ(tile(3), t4);
    EXPECT_EQ(tile(4), t3);
}

TEST_F(TileSet, DrawIntoBitmapPlacesTheTileByStride) {
    Bitmap* big = gfx_create_bitmap(1024, 1024);
    ASSERT_NE(big, nullptr);
    tiles_draw_into_bitmap(1008, 1008, 9, 1024, big);
    const uint8_t* px = big->pixels();
    int written = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            uint8_t v = px[y * 1024 + x];
            bool inside = x >= 1008 && y >= 1008;
            if (inside) {
                ASSERT_EQ(v, pixel(9, x - 1008, y - 1008));
            } else if (v != 0) {
                ++written;
            }
        }
    EXPECT_EQ(written, 0);
    EXPECT_EQ(px[1024 * 1024], 0) << "the spare byte";
    gfx_free_bitmap(big);

    // A 64 x 20 bitmap seen as rows of 32: the tile lands at offsets y*32 + x.
    Bitmap* small = gfx_create_bitmap(64, 20);
    tiles_draw_into_bitmap(16, 1, 2, 32, small);
    EXPECT_EQ(small->pixels()[1 * 32 + 16], pixel(2, 0, 0));
    EXPECT_EQ(small->pixels()[16 * 32 + 31], pixel(2, 15, 15));
    // One that would end past the pixels is left out whole.
    std::vector<uint8_t> before(small->pixels(), small->pixels() + 64 * 20 + 1);
    tiles_draw_into_bitmap(60, 5, 2, 64, small);
    tiles_draw_into_bitmap(0, -1, 2, 64, small);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), small->pixels()));
    gfx_free_bitmap(small);
}
