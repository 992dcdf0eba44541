// capture_test.cpp -- shots of the screen as shown, read back as indexed PNGs.
#include "gfx/pal.h"
#include "platform/core.h"
#include "platform/picture.h"
#include "platform/text_font.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Puts the host into a known screen state, captures it as a PNG and decodes the file again, so a
// picture is judged by its size, palette indices and colours. Some cases go straight to the
// encoder or the text renderer instead of taking a shot. The cases about file numbers, links and
// the sound card setting first start the core with their own options and a headless backend. Each
// case begins with a core reset and owns a temporary folder for its files.
class Capture : public ::testing::Test {
  protected:
    void SetUp() override { host_core_reset(); }
    v3test::TempDir dir;
};

TEST_F(Capture, GraphicsShotKeepsIndicesAndTheDacAsShown) {
    host_set_video_mode(HOST_MODE_13H);
    uint8_t* screen = host_linear(0xA0000);
    // 251 shares no factor with 320, so neighbouring rows start with different values (row 1 with
    // 320 % 251 = 69) and a wrong row stride shows up.
    for (int i = 0; i < 64000; i++) screen[i] = static_cast<uint8_t>(i % 251);
    Palette p{};
    // Components stay within the DAC's six bits. As 64 is no multiple of 3, the ramp shifts
    // against the entries: entry 0 is 0, 1, 2 and entry 21 is 63, 0, 1.
    for (int i = 0; i < 768; i++) p[i] = static_cast<uint8_t>(i % 64);
    pal_set_range(0, 255, p);
    ASSERT_TRUE(host_shot(dir / "g.png"));
    v3test::IndexedImage image;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "g.png", image));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    for (int i = 0; i < 64000; i += 97) EXPECT_EQ(image.pixels[i], i % 251) << i;
    ASSERT_EQ(image.palette.size(), 768u);
    for (int i = 0; i < 768; i++) {
        int c = i % 64;
        // Six bits widen to eight by repeating the top two at the bottom: 32 becomes 128 | 2 =
        // 130.
        EXPECT_EQ(image.palette[i], (c << 2) | (c >> 4)) << i;
    }
    EXPECT_EQ(image.palette[63], 255); // 63 shows as full 255
}

// The encoder without a library: any size, the image split over several
// stored blocks and a block ending inside a row, read back by libpng (which
// checks every CRC and the Adler-32 sum) as the same pixels and palette.
TEST_F(Capture, TheBuiltInEncoderWritesWhatLibpngReadsBack) {
    struct Size {
        int width, height;
    };
    // With a filter byte per row, 251 x 263 makes 252 * 263 = 66276 bytes, just over the 65535 a
    // stored block can hold; a full first block ends 15 bytes into row 260. 640 x 400 needs at
    // least four blocks.
    for (Size size : {Size{1, 1}, Size{320, 200}, Size{640, 400}, Size{251, 263}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(i * 7 % 253);
        std::vector<uint8_t> palette(768);
        // Full eight-bit values, unlike the DAC's; the encoder must pass them on unscaled.
        for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>(255 - i % 256);
        HostPicture picture;
        picture.width = size.width;
        picture.height = size.height;
        // The picture only points into the two vectors, so they must outlive the encoding.
        picture.pixels = pixels.data();
        picture.palette_rgb = palette.data();
        const std::string path = dir / "stored.png";
        FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        EXPECT_TRUE(host_png_encode_stored(fp, picture));
        // Closing flushes buffered bytes, so a late write error appears here, and the reader below
        // sees a complete file.
        ASSERT_EQ(std::fclose(fp), 0);
        v3test::IndexedImage image;
        ASSERT_TRUE(v3test::read_indexed_png(path, image));
        EXPECT_EQ(image.width, size.width);
        EXPECT_EQ(image.height, size.height);
        EXPECT_TRUE(image.pixels == pixels);
        EXPECT_TRUE(image.palette == palette);
    }
    // A stream that cannot be written to is a failure.
    const uint8_t pixel = 0, palette[768] = {};
    FILE* read_only = std::fopen((dir / "stored.png").c_str(), "rb");
    ASSERT_NE(read_only, nullptr);
    EXPECT_FALSE(host_png_encode_stored(read_only, {1, 1, &pixel, palette}));
    std::fclose(read_only);
}

TEST_F(Capture, TextShotShowsThePrintedCharacters) {
    host_set_video_mode(HOST_MODE_TEXT);
    host_print("Hi");
    ASSERT_TRUE(host_shot(dir / "t.png"));
    v3test::IndexedImage image;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "t.png", image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    auto ink_in_cell = [&](int col, int row) {
        int ink = 0;
        for (int y = 0; y < 14; y++)
            for (int x = 0; x < 8; x++) ink += image.at(col * 8 + x, row * 16 + y) == 7;
        return ink;
    };
    EXPECT_GT(ink_in_cell(0, 0), 20); // H
    EXPECT_GT(ink_in_cell(1, 0), 10); // i
    EXPECT_EQ(ink_in_cell(3, 0), 0);  // blank
    EXPECT_EQ(ink_in_cell(0, 1), 0);
    // The two glyphs differ, and the cursor underlines the cell after "Hi".
    EXPECT_EQ(image.at(2 * 8 + 3, 15), 7);
    // DAC value 42 widens to 168 | 2 = AAh.
    EXPECT_EQ(image.palette[7 * 3], 0xAA); // light grey as shown
}

TEST_F(Capture, ShotIntoAMissingFolderCreatesIt) {
    EXPECT_TRUE(host_shot(dir / "a/b/c.png"));
    EXPECT_TRUE(v3test::file_exists(dir / "a/b/c.png"));
    v3test::write_text(dir / "file", "x");
    // A plain file already has the folder's name, so the folder cannot be made and the shot must
    // report failure.
    EXPECT_FALSE(host_shot(dir / "file/c.png"));
}

TEST_F(Capture, EveryPrintableCharacterHasItsOwnGlyph) {
    host_set_video_mode(HOST_MODE_TEXT);
    // 95 characters: 80 fill row 0 and 'p' (112) starts row 1, so the cell positions below depend
    // on output wrapping at column 80.
    for (int c = 32; c < 127; c++) {
        char ch = static_cast<char>(c);
        host_write(&ch, 1);
    }
    static uint8_t pixels[640 * 400];
    host_render_text(pixels);
    std::vector<std::string> seen;
    for (int c = 32; c < 127; c++) {
        int col = (c - 32) % 80, row = (c - 32) / 80;
        std::string cell;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 8; x++)
                cell += static_cast<char>(pixels[(row * 16 + y) * 640 + col * 8 + x]);
        // Position k in the list belongs to character 32 + k, which lets the message name both
        // lookalikes.
        for (size_t k = 0; k < seen.size(); k++)
            EXPECT_NE(seen[k], cell) << "'" << static_cast<char>(c) << "' looks like '"
                                     << static_cast<char>(32 + k) << "'";
        seen.push_back(cell);
    }
}

} // namespace

namespace {

TEST_F(Capture, ScreenshotKeyTakesTheNextFreeNumber) {
    HostOptions options;
    options.headless = true;
    options.shots_dir = dir / "shots";
    host_core_begin(options, host_make_headless_backend(), true);
    host_sink().screenshot();
    host_sink().screenshot();
    // Leaves only number 2 taken; a plain counter would go on to 3.
    std::remove((dir / "shots/v3shot-0001.png").c_str());
    host_sink().screenshot(); // fills the gap
    host_core_reset();
    v3test::IndexedImage image;
    EXPECT_TRUE(v3test::read_indexed_png(dir / "shots/v3shot-0001.png", image));
    EXPECT_TRUE(v3test::read_indexed_png(dir / "shots/v3shot-0002.png", image));
    EXPECT_FALSE(v3test::file_exists(dir / "shots/v3shot-0003.png"));
}

// Captures never go through a link: a link at a shot's name is replaced by
// the picture, and a link that names nothing holds its number.
TEST_F(Capture, CapturesReplaceLinksAndADanglingLinkIsNoFreeNumber) {
    std::filesystem::create_directories(dir / "shots");
    v3test::write_text(dir / "victim", "precious");
    // Writing through this link would overwrite the victim's text.
    std::filesystem::create_symlink(dir / "victim", dir / "shots/layout.png");
    // An existence check that follows links would call this name free.
    std::filesystem::create_symlink(dir / "nothing", dir / "shots/v3shot-0001.png");
    HostOptions options;
    options.headless = true;
    options.shots_dir = dir / "shots";
    host_core_begin(options, host_make_headless_backend(), true);
    EXPECT_TRUE(host_shot("layout.png"));
    host_sink().screenshot();
    host_core_reset();
    std::string victim;
    {
        std::vector<uint8_t> bytes = v3test::read_file(dir / "victim");
        victim.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(victim, "precious");
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "shots/layout.png"));
    v3test::IndexedImage image;
    EXPECT_TRUE(v3test::read_indexed_png(dir / "shots/layout.png", image));
    EXPECT_TRUE(v3test::read_indexed_png(dir / "shots/v3shot-0002.png", image));
}

TEST_F(Capture, BlasterReadsAsTheConfiguredCard) {
    // A value inherited from the shell would win over the option and decide the result.
    unsetenv("BLASTER");
    HostOptions options;
    options.sb = "A240 I5 D3 H7";
    host_core_begin(options, host_make_headless_backend(), true);
    ASSERT_NE(host_getenv("BLASTER"), nullptr);
    // The settings name no T field; T6 is added.
    EXPECT_STREQ(host_getenv("BLASTER"), "A240 I5 D3 H7 T6");
    host_core_reset();
    options.sb = "none";
    host_core_begin(options, host_make_headless_backend(), true);
    EXPECT_EQ(host_getenv("BLASTER"), nullptr);
    // Set after the core has begun, so the environment is consulted at the call, even with "none"
    // configured.
    setenv("BLASTER", "A220 I5 D1", 1);
    EXPECT_STREQ(host_getenv("BLASTER"), "A220 I5 D1"); // the host's own wins
    // The environment belongs to the whole process and would carry over into later tests.
    unsetenv("BLASTER");
    host_core_reset();
}

} // namespace
