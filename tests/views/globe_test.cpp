// globe_test.cpp -- the map texture and the globe: what each texture pixel
// samples, the sphere's tables, and the view over the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/editor_state.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/core.h"
#include "tests/views/world.h"
#include "views/globe.h"

namespace {

using viewstest::fill_map;
using viewstest::fill_tiles;

// Returns the 256 x 256 texture as its own vector. Its rows are packed 256 apart from the start of
// the bitmap's pixels, whatever the bitmap's own width, and the copy survives the next build into
// the same buffer.
std::vector<uint8_t> texture_copy() {
    const uint8_t* p = snapshot_bitmap->pixels();
    return {p, p + MAP_TEXTURE_SIZE * MAP_TEXTURE_SIZE};
}

class Texture : public ::testing::Test {
  protected:
    void SetUp() override { viewstest::reset_world(); }
};

TEST_F(Texture, OneColourMapGivesOneColour) {
    // Tile 7 is flat 42 and the other tiles are 3, so the result cannot depend on the random
    // sample position, and one pixel read from a wrong tile fails.
    fill_tiles([](int t, int, int) { return static_cast<uint8_t>(t == 7 ? 42 : 3); });
    fill_map([](int, int) { return 7; });
    app_srand(99);
    globe_build_texture(256, 256);
    for (uint8_t c : texture_copy()) ASSERT_EQ(c, 42);
}

TEST_F(Texture, EachPixelSamplesItsOwnBlockOfItsOwnTile) {
    // Tile t's pixel (x, y) names all three: t in the top bits, the 4 x 4
    // block of the pixel in the low four.
    fill_tiles([](int t, int x, int y) {
        // Tile 5's pixel (9, 6) becomes 80 | 4 | 2 = 86: tile 5, block row 1, block column 2.
        return static_cast<uint8_t>((t % 16) << 4 | (y / 4) << 2 | x / 4);
    });
    // The tile number is kept below 16 because the pixel byte has just four bits for it.
    fill_map([](int x, int y) { return (x * 3 + y) % 16; });
    app_srand(12345);
    globe_build_texture(256, 256);
    const auto tex = texture_copy();
    for (int Y = 0; Y < 256; ++Y) {
        for (int X = 0; X < 256; ++X) {
            const uint8_t c = tex[Y * 256 + X];
            // 256 texture pixels over 64 cells make four a cell, so X / 4 picks the cell and X % 4
            // the block in it. At (9, 6) the cell is (2, 1), its tile 2 * 3 + 1 = 7, and the byte
            // must be 7 << 4 | 2 << 2 | 1 = 121.
            ASSERT_EQ(c >> 4, ((X / 4) * 3 + Y / 4) % 16) << X << "," << Y;
            ASSERT_EQ(c & 3, X % 4) << X << "," << Y;
            ASSERT_EQ((c >> 2) & 3, Y % 4) << X << "," << Y;
        }
    }
}

TEST_F(Texture, SamplesFollowTheSeedAndUseTwoDrawsAPixel) {
    // Within a tile y * 16 + x gives 256 different values, so a sample taken from another position
    // shows as another colour.
    fill_tiles([](int, int x, int y) { return static_cast<uint8_t>(y * 16 + x); });
    fill_map([](int x, int y) { return (x + y) % 80; });
    app_srand(5);
    globe_build_texture(256, 256);
    const auto first = texture_copy();
    // The next draw stands for the generator's position after the build, and must be taken before
    // the reseeding below.
    const int after_first = app_rand();
    app_srand(5);
    globe_build_texture(256, 256);
    EXPECT_EQ(texture_copy(), first);
    // 131072 draws per build: the generator is where 131072 calls leave it.
    app_srand(5);
    // 256 * 256 pixels at two draws each are 131072.
    for (int i = 0; i < 131072; ++i) app_rand();
    EXPECT_EQ(app_rand(), after_first);
    app_srand(6);
    globe_build_texture(256, 256);
    EXPECT_NE(texture_copy(), first);
}

// Compares app_rand_fill with single calls from the same seed, for the values and for the state
// left behind. The sizes cover an empty fill, odd counts and longer runs.
TEST(RandFill, GivesWhatThatManyCallsGive) {
    for (size_t n : {0, 1, 3, 4, 5, 8, 131, 2048}) {
        app_srand(77);
        std::vector<uint16_t> want(n);
        for (auto& v : want) v = static_cast<uint16_t>(app_rand());
        // One more draw after the n values: a fill that drew too many or too few numbers could
        // still return the right ones, but would fail on this.
        const int next = app_rand();
        app_srand(77);
        std::vector<uint16_t> got(n);
        app_rand_fill(got);
        EXPECT_EQ(got, want) << n;
        EXPECT_EQ(app_rand(), next) << n;
    }
}

TEST_F(Texture, SizesThatWouldLeaveTheBufferDrawNothing) {
    fill_tiles([](int, int, int) { return 5; });
    fill_map([](int, int) { return 1; });
    // Cleared first, since the tiles are flat 5 and a single pixel drawn would then show as
    // non-zero.
    std::memset(snapshot_bitmap->pixels(), 0, 320 * 220);
    // Each size is tried as either argument beside a valid 256, so both have to be checked.
    for (int size : {0, -4, 32, 2048}) {
        globe_build_texture(size, 256);
        globe_build_texture(256, size);
    }
    for (uint8_t c : texture_copy()) ASSERT_EQ(c, 0);
}

TEST(GlobeTables, AFilledDiscWithTheDocumentedExtent) {
    ASSERT_TRUE(globe_build_tables(GLOBE_STEP));
    auto covered = [](int X, int Y) { return globe_tables.mask[Y * GLOBE_SIZE + X] != 0; };
    EXPECT_FALSE(covered(0, 0));
    EXPECT_TRUE(covered(95, 95));
    // The extents start inverted so the first covered row sets them; with an empty mask they would
    // keep these values and fail the checks below.
    int left = GLOBE_SIZE, right = -1, top = GLOBE_SIZE, bottom = -1;
    for (int Y = 0; Y < GLOBE_SIZE; ++Y) {
        // Each row holds one run of covered positions: no holes.
        int first = -1, last = -1, count = 0;
        for (int X = 0; X < GLOBE_SIZE; ++X) {
            if (!covered(X, Y)) continue;
            if (first < 0) first = X;
            last = X;
            ++count;
        }
        if (count == 0) continue;
        // A run without holes has as many positions as its ends span: from 11 to 179 that is 169.
        EXPECT_EQ(count, last - first + 1) << "row " << Y;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, Y);
        bottom = std::max(bottom, Y);
    }
    EXPECT_EQ(left, 11);
    EXPECT_EQ(right, 179);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(bottom, 181);
    // Empty rows were skipped above, so a gap between top and bottom would go unnoticed without
    // this walk down the middle column.
    for (int Y = top; Y <= bottom; ++Y) EXPECT_TRUE(covered(95, Y)) << "row " << Y;
    // The top of the sphere shows the texture's first rows, the bottom its
    // last.
    EXPECT_LT(globe_tables.v[top * GLOBE_SIZE + 95], 32);
    EXPECT_GT(globe_tables.v[bottom * GLOBE_SIZE + 95], 224);
    globe_free_tables();
    EXPECT_EQ(globe_tables.mask, nullptr);
}

// The packed drawing matches the plain one, pixel by pixel over the whole
// BackBuffer: each covered position from its u and v, turned by the phase,
// every other pixel left alone.
TEST(GlobeTables, DrawingMatchesThePlainLoopOverTheTables) {
    // No fixture here, so the bitmaps have to be set up before their pixels are used.
    viewstest::reset_world();
    ASSERT_TRUE(globe_build_tables(GLOBE_STEP));
    uint32_t seed = 7;
    auto rnd = [&] {
        // A generator of the test's own with a fixed seed, so the data repeats from run to run
        // without touching app_rand. Bits 16 to 23 are used because the lowest bits of such a
        // generator repeat after a short period.
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    uint8_t* tex = snapshot_bitmap->pixels();
    for (int i = 0; i < MAP_TEXTURE_SIZE * MAP_TEXTURE_SIZE; ++i) tex[i] = rnd();
    std::vector<uint8_t> expect(320 * 220);
    // The last three phases go past the texture's width and must wrap: 256 acts as 0, 300 as 44
    // and -1 as 255.
    for (int phase : {0, 1, 2, 77, 128, 255, 256, 300, -1}) {
        // A new background for each phase, so that pixels left from the phase before cannot pass
        // for drawn ones.
        for (uint8_t& b : expect) b = rnd();
        std::memcpy(back_buffer->pixels(), expect.data(), expect.size());
        for (int Y = 0; Y < GLOBE_SIZE; ++Y)
            for (int X = 0; X < GLOBE_SIZE; ++X) {
                const int i = Y * GLOBE_SIZE + X;
                if (globe_tables.mask[i])
                    expect[(GLOBE_TOP + Y) * 320 + GLOBE_LEFT + X] =
                        tex[globe_tables.v[i] * 256 + ((globe_tables.u[i] + phase) & 255)];
            }
        globe_draw(snapshot_bitmap, phase);
        ASSERT_EQ(std::memcmp(back_buffer->pixels(), expect.data(), expect.size()), 0)
            << "phase " << phase;
    }
    globe_free_tables();
}

// The globe view over the editor.
int limiter_seen = -1;
std::vector<uint8_t> screen_seen;
// Called through set_probe while globe_run is still looping; it saves what the test can no longer
// see once the view has returned and put the limiter back.
void look() {
    limiter_seen = editor.frame_limiter;
    screen_seen.assign(VIDEO_MEMORY, VIDEO_MEMORY + SCREEN_BYTES);
}

class GlobeView : public ::testing::Test {
  protected:
    void SetUp() override {
        limiter_seen = -1;
        screen_seen.clear();
    }
    void TearDown() override { host_core_reset(); }
    // Call it after start_script, whose reset allocates the buffers filled here and replaces the
    // editor state.
    static void prepare() {
        // Flat tiles leave two map colours, 101 in the left half and 102 in the right, whatever
        // the random samples are.
        fill_tiles([](int t, int, int) { return static_cast<uint8_t>(100 + t); });
        fill_map([](int x, int) { return x < 32 ? 1 : 2; });
        app_srand(1);
        globe_build_texture(256, 256);
        viewstest::set_probe(look);
    }
};

TEST_F(GlobeView, QuartersTheLimiterWhileItRunsAndAKeyEndsIt) {
    viewstest::start_script({"@f4 quit", "@f6 key x", "@f6 key y"});
    prepare();
    // Set after start_script, which would overwrite it with a fresh EditorState. A quarter of 10
    // in whole numbers is 2.
    editor.frame_limiter = 10;
    globe_run(snapshot_bitmap, 0);
    EXPECT_EQ(limiter_seen, 2);
    EXPECT_EQ(editor.frame_limiter, 10);
    // The first key is consumed, the second is left for the main loop.
    ASSERT_TRUE(input_kbhit());
    EXPECT_EQ(input_getch(), 'y');
    EXPECT_FALSE(input_kbhit());
    EXPECT_EQ(globe_tables.mask, nullptr);
}

TEST_F(GlobeView, AnExtendedKeyLeavesItsSecondCode) {
    viewstest::start_script({"@f3 key f1"});
    prepare();
    globe_run(snapshot_bitmap, 0);
    ASSERT_TRUE(input_kbhit());
    // An extended key arrives as 0 and then a scan code, 59 for F1. The view reads one code, so
    // the 59 stays queued.
    EXPECT_EQ(input_getch(), 59);
    EXPECT_FALSE(input_kbhit());
}

TEST_F(GlobeView, DrawsTheTurningTextureOverTheEditorFrame) {
    viewstest::start_script({"@f3 quit", "@f5 click left"});
    prepare();
    // 0 is not among the background colours accepted below, so the pixels around the globe must
    // come from a newly composed editor frame.
    std::memset(back_buffer->pixels(), 0, 320 * 220);
    globe_run(snapshot_bitmap, 0);
    ASSERT_EQ(screen_seen.size(), size_t{SCREEN_BYTES});
    // globe_run has freed its tables, so the same ones are built again for the comparison.
    ASSERT_TRUE(globe_build_tables(GLOBE_STEP));
    // Frame 3 shows phase 2 over the editor frame composed after frame 2.
    const uint8_t* tex = snapshot_bitmap->pixels();
    int covered = 0;
    for (int Y = 0; Y < GLOBE_SIZE; ++Y) {
        for (int X = 0; X < GLOBE_SIZE; ++X) {
            const int i = Y * GLOBE_SIZE + X;
            const uint8_t shown = screen_seen[(GLOBE_TOP + Y) * 320 + GLOBE_LEFT + X];
            if (globe_tables.mask[i]) {
                ++covered;
                ASSERT_EQ(shown, tex[globe_tables.v[i] * 256 + ((globe_tables.u[i] + 2) & 255)]);
            } else {
                // 101 and 102 are the map's tiles; 7 and 9 are the fills that the test world gives
                // strip_image and menubar_image.
                ASSERT_TRUE(shown == 101 || shown == 102 || shown == 7 || shown == 9)
                    << "the editor frame at " << X << "," << Y;
            }
        }
    }
    // Guards against a nearly empty mask, with which the loop would compare little. A disc 169
    // wide and 173 high covers about 22960 positions.
    EXPECT_GT(covered, 20000);
    globe_free_tables();
}

} // namespace
