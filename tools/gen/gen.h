// gen.h -- shared declarations of the data-set generator v3gen: the tile
// numbers and what each tile means, the game palette, a small seeded random
// generator, file helpers and the parts of the data set each source file makes.
//
// The generator runs in this order: gen_load_palette, gen_load_tiles (both
// read assets/), then gen_maps and gen_pictures (which may use the palette and
// the tile pixels), then the editor files and the database.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "editor/geometry.h" // the map tile count and the editor's special tiles
#include "gfx/pal.h"
#include "tiles/tiles.h" // the tile set's sizes

// ------------------------------------------------------------------ tiles
//
// Tiles 0..79 are map tiles. The editor animates some of them by number:
// 0, 32, 33 and 34 flow downwards; 12 and 16..30 swap with their second
// frames 79 and 64..78; rows 3/4 of 6, 1/2 of 7 and 2/3 of 11 swap (flags and
// flame). Map files hold 6-bit tile numbers, so maps use tiles 0..63 only.

inline constexpr int TILE_DEEP_WATER = 0; // flows
inline constexpr int TILE_SHALLOWS = 1;
inline constexpr int TILE_GRASS = 2;
inline constexpr int TILE_SCRUB = 3;
inline constexpr int TILE_FOREST = 4;
inline constexpr int TILE_MOUNTAINS = 5;
inline constexpr int TILE_TOWN = 6;   // flags wave (rows 3/4)
inline constexpr int TILE_CASTLE = 7; // flags wave (rows 1/2)
inline constexpr int TILE_MARSH = 8;
inline constexpr int TILE_SAND = 9;
inline constexpr int TILE_DUNGEON = 10; // dungeon entrance
inline constexpr int TILE_FIRE = 11;    // flame flickers (rows 2/3)
inline constexpr int TILE_SHIP = 12;    // second frame TILE_SHIP_FRAME
inline constexpr int TILE_BRIDGE = 13;
inline constexpr int TILE_FLOOR = 14; // stone floor, streets and courtyards
inline constexpr int TILE_WALL = 15;  // brick wall

// Figures: people and creatures, each with a second frame at tile + 48.
inline constexpr int TILE_GUARD = 16;
inline constexpr int TILE_FIGHTER = 17;
inline constexpr int TILE_PEASANT = 18;
inline constexpr int TILE_MERCHANT = 19;
inline constexpr int TILE_MAGE = 20;
inline constexpr int TILE_CLERIC = 21;
inline constexpr int TILE_REGENT = 22; // the king on his throne
inline constexpr int TILE_BARD = 23;
inline constexpr int TILE_GHOST = 24;
inline constexpr int TILE_SKELETON = 25;
inline constexpr int TILE_ORC = 26;
inline constexpr int TILE_WOLF = 27;
inline constexpr int TILE_SPIDER = 28;
inline constexpr int TILE_SERPENT = 29; // sea serpent, lives in water
inline constexpr int TILE_DRAGON = 30;
inline constexpr int FIGURE_FIRST = 16;
inline constexpr int FIGURE_LAST = 30;
inline constexpr int FIGURE_FRAME_OFFSET = 48; // figure t's second frame is t + 48

inline constexpr int TILE_DOOR = 31;
inline constexpr int TILE_LAVA = 32;       // flows
inline constexpr int TILE_POISON = 33;     // poison field, flows
inline constexpr int TILE_ENERGY = 34;     // energy field, flows
inline constexpr int TILE_WOOD_FLOOR = 35; // inside houses and shops
inline constexpr int TILE_CHEST = 36;

// Sign tiles: 37 a blank sign, 38..63 the letters A..Z in the order of
// SIGN_LETTERS (not alphabetical: the title logo 47 49 57 46 50 38 37 46 46 46
// reads "MYRIAD III").
inline constexpr int TILE_SIGN_BLANK = 37;
inline constexpr int TILE_SIGN_FIRST = 37;
inline constexpr int TILE_SIGN_LAST = 63;
inline constexpr char SIGN_LETTERS[] = " DBCEFGHJIMKYALNOPQSRTUVWXZ"; // tile 37 + i

inline constexpr int TILE_FIGURE_FRAMES = 64; // 64..78, second frames of 16..30
inline constexpr int TILE_SHIP_FRAME = 79;
// TILE_POINTER (80), TILE_STRIP_ARROWS (81) and TILE_STRIP_ICONS (82) are
// the editor's own numbers (editor/geometry.h).
inline constexpr int TILE_SPARE_POINTER_FIRST = 83;
inline constexpr int TILE_SPARE_POINTER_LAST = 118;

inline constexpr int MAP_FILE_TILES = 64;         // tiles a map file can hold
inline constexpr int TILE_SET_TILES = TILE_COUNT; // the editor's buffer

// The sign tile of a letter (A..Z in either case) or of a blank; -1 otherwise.
constexpr int gen_letter_tile(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; SIGN_LETTERS[i] != 0; ++i)
        if (SIGN_LETTERS[i] == c) return TILE_SIGN_FIRST + i;
    return -1;
}

// ---------------------------------------------------------------- palette
//
// Entries 0..15 are the sixteen standard PC colours; 16..255 are fifteen
// ramps of 16 shades each, shade 0 the darkest and 15 the lightest.

inline constexpr int RAMP_SHADES = 16;
inline constexpr int RAMP_STONE = 16; // neutral grey
inline constexpr int RAMP_GRASS = 32;
inline constexpr int RAMP_FOREST = 48;
inline constexpr int RAMP_WATER = 64;
inline constexpr int RAMP_SAND = 80;
inline constexpr int RAMP_EARTH = 96;
inline constexpr int RAMP_WOOD = 112;
inline constexpr int RAMP_SKIN = 128;
inline constexpr int RAMP_FIRE = 144; // dark red through orange to yellow
inline constexpr int RAMP_RED = 160;
inline constexpr int RAMP_SKY = 176;
inline constexpr int RAMP_MAGIC = 192; // violet
inline constexpr int RAMP_MARSH = 208; // olive
inline constexpr int RAMP_GOLD = 224;
inline constexpr int RAMP_ICE = 240; // cold blue-white, snow

struct GenRgb {
    uint8_t r, g, b; // 8-bit components
};

// Reads assets/palette.txt; false with a message in error when it is bad.
bool gen_load_palette(const std::string& assets_dir, std::string& error);
// The game palette, 256 entries of 8-bit components (after gen_load_palette).
const std::array<GenRgb, 256>& gen_palette();
// The same as the editor's Palette: 6-bit components (8-bit shifted right by 2).
Palette gen_vga_palette();
// The palette entry nearest to (r, g, b) (8-bit), lowest index on ties;
// with allow_zero false entry 0 (the see-through colour) is never chosen.
uint8_t gen_nearest(int r, int g, int b, bool allow_zero = true);
// Entry shade (clamped to 0..15) of the ramp that starts at ramp_first.
constexpr uint8_t gen_ramp(int ramp_first, int shade) {
    return static_cast<uint8_t>(ramp_first + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

// ------------------------------------------------------------------ tile set

// Reads the tile grids under assets/tiles/ into the tile set; false with a
// message when a file is bad or a map tile is missing.
bool gen_load_tiles(const std::string& assets_dir, std::string& error);
// The 256 tiles, tile t's pixel (x, y) at t * 256 + y * 16 + x (after gen_load_tiles).
const std::array<uint8_t, TILE_SET_TILES * TILE_BYTES>& gen_tile_pixels();
// Name of map tile t (0..79), empty for others.
const std::string& gen_tile_name(int t);

// ------------------------------------------------------------------ random
//
// A small seeded generator (xorshift-multiply), the same numbers on every
// machine. Never seeded from the clock.
struct GenRandom {
    uint64_t state = 0x9E3779B97F4A7C15ull;
};
void gen_random_seed(GenRandom& random, uint64_t seed);
uint32_t gen_random_next(GenRandom& random);             // 0 .. 2^32-1
int gen_random_below(GenRandom& random, int n);          // 0 .. n-1 (0 when n <= 0)
int gen_random_range(GenRandom& random, int lo, int hi); // lo .. hi inclusive
double gen_random_unit(GenRandom& random);               // [0, 1)

// ------------------------------------------------------------------ sources

// A plain decimal number of at most nine digits within lo..hi; false (out
// unchanged) for anything else.
bool gen_parse_int(std::string_view word, int lo, int hi, int& out);

// ------------------------------------------------------------------ files

// The assets folder the generator was started with (for GEN files that read
// their own sources, e.g. assets/maps/).
const std::string& gen_assets_dir();
// Writes bytes to path whole (creating folders); false with a message.
bool gen_write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
// Reads a whole file; false with a message.
bool gen_read_file(const std::string& path, std::string& contents, std::string& error);
// Creates a folder and its parents; false with a message.
bool gen_make_dirs(const std::string& path, std::string& error);
// Writes an 8-bit indexed PNG with the game palette; false with a message.
bool gen_write_png(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                   std::string& error);

// ----------------------------------------------- maps and pictures (gen_maps.cpp,
// gen_pictures.cpp)

inline constexpr int MAP_FILE_BYTES = 4648; // 4096 cells (tile * 4) + 552 bytes of game data
inline constexpr int MAP_CELLS_BYTES = 4096;

// Writes the twelve maps into out_dir/game/ (aldmere.vrw ... watch-w.vrw).
bool gen_maps(const std::string& out_dir, std::string& error);
// Writes a picture of each map into docs_dir (docs/maps/) as PNG.
bool gen_map_docs(const std::string& docs_dir, std::string& error);
// Writes morvath.pcx, clouds.pcx, demoh.pcx and backgrnd.pcx into out_dir.
bool gen_pictures(const std::string& out_dir, std::string& error);
