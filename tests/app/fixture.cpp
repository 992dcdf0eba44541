// fixture.cpp -- the small data folder of the start-up tests.
#include "tests/app/fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace apptest {

namespace {

// Builds the start-up tests' data files byte by byte in memory, and write_fixture saves them in
// one folder, with the map in its game subfolder. Pixels, tiles and map cells come from the
// formulas in fixture.h, so a test can work out the expected value of any of them. The last two
// helpers go the other way: one has the vldb tool extract an entry and reads it back, the other
// unpacks a font file's picture.
void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

std::vector<uint8_t> make_empty_database() {
    std::string sig = "DorvanLib";
    std::vector<uint8_t> out(sig.begin(), sig.end());
    out.push_back(1); // major
    out.push_back(0); // minor
    put16(out, 0);    // count
    return out;
}

std::vector<uint8_t> make_font_file() {
    std::vector<uint8_t> picture(320 * 200, 0);
    // Glyphs start at code 32 and sit in 6 x 6 cells, 53 to a row. 'F' is code 70, so g is 38 and
    // its cell starts at column 228 of row 0.
    for (int g = 0; g < 96; ++g)
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r)
                if (fixture_font_ink(32 + g, c, r))
                    picture[(6 * (g / 53) + r) * 320 + 6 * (g % 53) + c] = 15;

    std::vector<uint8_t> out(128, 0);
    out[0] = 10; // manufacturer
    out[1] = 5;  // version
    out[2] = 1;  // run-length
    out[3] = 8;  // bits per pixel
    // The header holds the last column, not the width: 319 is stored as 0x3F, 0x01, low byte
    // first.
    out[8] = 319 & 0xFF, out[9] = 319 >> 8;
    out[10] = 199;
    out[65] = 1; // planes
    out[66] = 320 & 0xFF, out[67] = 320 >> 8;
    // Every byte as a run of one, so values of 0xC0 and up are safe too.
    for (uint8_t v : picture) {
        out.push_back(0xC1);
        out.push_back(v);
    }
    out.push_back(12);
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(static_cast<uint8_t>(i / 2));
    }
    return out;
}

std::vector<uint8_t> make_palette_gif() {
    std::string sig = "GIF87a";
    std::vector<uint8_t> out(sig.begin(), sig.end());
    put16(out, 16);
    put16(out, 16);
    out.push_back(0xF7); // global table, 8 bits per pixel: 256 entries
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(static_cast<uint8_t>(i / 2));
    }
    out.push_back(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, 16);
    put16(out, 16);
    out.push_back(0);
    out.push_back(8); // LZW code size, then an empty data block
    out.push_back(0);
    out.push_back(';');
    return out;
}

std::vector<uint8_t> database_entry(const std::string& db, const std::string& name,
                                    const std::string& scratch) {
    std::string out = scratch + "/" + name;
    v3test::RunResult r = v3test::run(v3test::build_dir() + "/vldb", {db, "extract", name, out});
    EXPECT_EQ(r.status, 0) << name << ": " << r.out << r.err;
    return v3test::read_file(out);
}

std::vector<uint8_t> font_picture(const std::vector<uint8_t>& file) {
    // The loop tests p only between runs, and a run holds at most 63 bytes. One that starts at
    // 63999 ends at 64061, inside the 64 spare bytes that are cut off below.
    std::vector<uint8_t> picture(64000 + 64, 0);
    size_t at = 128, p = 0;
    // Past the end this yields 255, which reads as a run of 63 bytes of 255, so a short file still
    // fills the picture and the loop ends.
    auto next = [&] { return at < file.size() ? file[at++] : uint8_t{255}; };
    while (p < 64000) {
        uint8_t b = next();
        if ((b & 0xC0) == 0xC0) {
            uint8_t v = next();
            for (int n = b & 0x3F; n > 0; --n) picture[p++] = v;
        } else {
            picture[p++] = b;
        }
    }
    picture.resize(64000);
    return picture;
}

void write_fixture(const std::string& dir) {
    using v3test::write_file;
    using v3test::write_text;
    std::filesystem::create_directories(dir + "/game");

    write_file(dir + "/v3maped.ndb", make_empty_database());
    write_text(dir + "/v3maped.cfg", "game\\\nnope\nnone\n10\n");

    std::string names;
    for (int t = 0; t < 80; ++t) names += "tile " + std::to_string(t) + "\n";
    write_text(dir + "/tilename.dvn", names);

    write_file(dir + "/font.v01", make_font_file());
    write_file(dir + "/v3maped.pal", make_palette_gif());

    std::vector<uint8_t> blend(65536);
    for (size_t i = 0; i < blend.size(); ++i) blend[i] = static_cast<uint8_t>(i & 0xFF);
    write_file(dir + "/trans.dat", blend);

    std::vector<uint8_t> surface(30481);
    for (size_t i = 0; i < surface.size(); ++i) {
        // Tiles are 256 bytes, row by row: byte 300 is tile 1, pixel (12, 2), value 39.
        int t = static_cast<int>(i / 256), p = static_cast<int>(i % 256);
        surface[i] = fixture_tile_pixel(t, p % 16, p / 16);
    }
    write_file(dir + "/surface.v00", surface);

    // The cells fill the first 4096 bytes; the rest stay 0xAA. Tiles stay below 64, so four times
    // a tile fits a byte.
    std::vector<uint8_t> map(4648, 0xAA);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            map[y * 64 + x] = static_cast<uint8_t>(fixture_map_tile(x, y) * 4);
    write_file(dir + "/game/aldmere.vrw", map);
    write_file(dir + "/game/HGT.VRW", map);
}

} // namespace apptest
