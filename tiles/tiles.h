// tiles.h -- the tile set and its files (the editor's surface.v00 and the
// game's CGA shapes.vrw), the tile names, the palette with the shade and
// blending tables made from it, and the small tile operations that animate
// tiles and copy them into pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "editor/geometry.h"
#include "gfx/gfx.h"
#include "gfx/pal.h"

inline constexpr int TILE_SIZE = 16;                     // pixels a side
inline constexpr int TILE_BYTES = TILE_SIZE * TILE_SIZE; // 256, tile t at t * 256
inline constexpr int TILE_COUNT = 256;                   // tiles in the set
inline constexpr size_t TILESET_BUFFER_BYTES = 68000;    // what editor_init allocates
inline constexpr size_t TILESET_FILE_BYTES = 30481;      // length of surface.v00
inline constexpr int CGA_TILE_COUNT = MAP_TILE_COUNT;    // those shapes.vrw holds
inline constexpr int CGA_RECORD_BYTES = 64;              // one CGA tile in shapes.vrw
inline constexpr size_t CGA_FILE_BYTES = CGA_TILE_COUNT * CGA_RECORD_BYTES; // 5120
inline constexpr std::array<uint8_t, 4> CGA_COLOURS = {0, 11, 13, 15};      // CGA value -> colour
inline constexpr int TILE_NAME_COUNT = MAP_TILE_COUNT;                      // tiles that have names
inline constexpr int TILE_NAME_BYTES = 120;                                 // one name slot
inline constexpr int TILE_NAME_MAX = 29;           // characters a slot takes from the file
inline constexpr size_t BLEND_TABLE_BYTES = 65536; // [background * 256 + sprite]
inline constexpr std::array<int, 4> FLOW_TILES = {0, 32, 33, 34};

inline constexpr const char TILESET_FILE[] = "surface.v00";
inline constexpr const char CGA_FILE[] = "shapes.vrw"; // under the game directory
inline constexpr const char TILE_NAMES_FILE[] = "tilename.dvn";
inline constexpr const char PALETTE_FILE[] = "v3maped.pal";
inline constexpr const char BLEND_FILE[] = "trans.dat";

using TileName = std::array<char, TILE_NAME_BYTES>;

// The tile set pixels: TILESET_BUFFER_BYTES bytes made by editor_init, tile t's
// pixel (x, y) at t * 256 + y * 16 + x. Null until then.
extern uint8_t* tile_set;
// Counts the changes of the tile set's pixels: each change adds one and
// stamps the tiles it changed with the new count in tile_changed_at, so a
// picture drawn from the tiles can tell which of them changed since. The
// functions here that change pixels (loads, conversions, the animation) say
// so themselves; code that writes tile_set directly calls tiles_mark_changed.
extern uint64_t tiles_change_count;
extern std::array<uint64_t, TILE_COUNT> tile_changed_at;
// Records a change of tiles first .. first + count - 1 (cut to the set).
void tiles_mark_changed(int first, int count);
// True while tiles 0..79 come from the game's shapes.vrw.
extern bool cga_tiles;
// Slot t holds tile t's name, NUL-terminated, with its line feed when it fit.
extern std::array<TileName, TILE_NAME_COUNT> tile_names;
// BLEND_TABLE_BYTES bytes made by editor_init; null until then.
extern uint8_t* blend_table;
// The 256 display colours as read back after the palette file was loaded.
extern Palette editor_palette;

// Loads the tile set by the flag: CGA tiles (then -2), or up to
// TILESET_FILE_BYTES of `name` into offset 0 (0; -1 when it cannot be opened).
int tiles_load(const char* name);
// Saves the tile set by the flag: the CGA tiles (then -2), or the first
// TILESET_FILE_BYTES bytes to `name` (0; -1 when it cannot be written, the old
// file left whole). Either is written as the set rests: the moves of the
// animation undone, the user's edits kept.
int tiles_save(const char* name);
// Takes the set as it stands for its rest state (a set just read or made):
// the animation counts its moves from here, and the set as it stands is the
// one in its file.
void tiles_set_at_rest();
// True when the set at rest differs from the one last loaded or saved in the
// part its file holds (the CGA tiles' 80, or TILESET_FILE_BYTES).
bool tiles_changed();
// True when the file the set was last loaded from or saved to is no longer
// the one read or written then (another program wrote or replaced it).
bool tiles_changed_on_disk();
// Reads the game directory's shapes.vrw into tiles 0..79 in display colours;
// prints "Bad load on CGA tiles" and leaves the set alone when it is missing.
void tiles_load_cga();
// The same from the CGA shapes file `name` (data-file rules): false, with the
// set unchanged and nothing printed, when it cannot be opened.
bool tiles_load_cga_file(const char* name);
// Writes tiles 0..79 to the game directory's shapes.vrw; afterwards the tiles
// hold what a reload gives. False (with "Bad save on CGA tiles", the old file
// whole) when the file could not be written.
bool tiles_save_cga();
// Mirrors tile t left to right.
void tiles_mirror(int t);
// Maps tiles 0..79 from CGA values to colours: 0->0, 1->11, 2->13, else 15.
void tiles_cga_to_vga();
// Maps tiles 0..79 from colours to CGA values: 0->0, 11->1, 13->2, else 3.
void tiles_vga_to_cga();
// Reads tilename.dvn into tile_names and returns 0; when the file is nowhere,
// prints "Name file not found (TILENAME.DVN" and ends the program (status -1).
int tiles_load_names();
// Sets the display palette from v3maped.pal, reads all 256 colours back into
// editor_palette and builds shade_table from them.
void tiles_load_palette();
// Computes shade_table from a palette of 6-bit components.
void tiles_build_shade_table(const Palette& palette);
// Reads `size` bytes of the named file into buffer: 1 when it was opened and
// held them all, 0 otherwise.
int tiles_load_blend_table(const char* name, uint8_t* buffer, size_t size);
// Exchanges tiles a and b.
void tiles_swap(int a, int b);
// Exchanges rows r1 and r2 of tile t.
void tiles_swap_rows(int t, int r1, int r2);
// Moves tile t's rows down by one, the bottom row coming round to the top.
void tiles_scroll_down(int t);
// One flow step of the FLOW_TILES (each scrolled down by one row).
void tiles_flow_step();
// Swaps tile 12 with 79 and tiles 16..30 with 64..78 (their second frames).
void tiles_frame_swap();
// Swaps rows 3/4 of tile 6, 1/2 of tile 7 and 2/3 of tile 11.
void tiles_row_wiggle();
// Copies tile t opaquely into the bitmap's pixels at column x, row y, rows
// `stride` bytes apart. A tile that would reach outside the pixels is skipped.
void tiles_draw_into_bitmap(int x, int y, int t, int stride, Bitmap* bitmap);
