// fixture.h -- a small data folder of our own for starting the editor: an
// empty database, a configuration, tile names, a font with one glyph, a
// palette, a blending table, a tile set and a world map, each with contents a
// test can predict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

// Tile t's pixel (x, y) in the fixture's tile set.
inline uint8_t fixture_tile_pixel(int t, int x, int y) {
    return static_cast<uint8_t>(16 + ((t * 5 + x + 3 * y) % 200));
}
// The tile of map cell (x, y) in the fixture's world map.
inline int fixture_map_tile(int x, int y) {
    return (x + 2 * y) % 64;
}
// The fixture's font has ink only for 'F': its left column and its top row
// (columns 0..4).
inline bool fixture_font_ink(int code, int c, int r) {
    return code == 'F' && r >= 0 && r < 6 && (c == 0 || (r == 0 && c <= 4));
}

// An empty VL database (header only).
std::vector<uint8_t> make_empty_database();
// A 320 x 200 PCX picture with a palette, as font.v01 expects it.
std::vector<uint8_t> make_font_file();
// A GIF87a whose global colour table has 256 entries (entry i = i, 255 - i, i / 2).
std::vector<uint8_t> make_palette_gif();

// An entry of a database, taken out with the container tool into the
// scratch folder (empty when that fails, with a test failure).
std::vector<uint8_t> database_entry(const std::string& db, const std::string& name,
                                    const std::string& scratch);
// The 320 x 200 picture of a font file: one run-length stream from offset 128.
std::vector<uint8_t> font_picture(const std::vector<uint8_t>& file);

// Writes the whole data folder into dir (with game/ holding aldmere.vrw and
// HGT.VRW, and v3maped.cfg naming it).
void write_fixture(const std::string& dir);

} // namespace apptest
