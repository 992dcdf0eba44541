// map.h -- the map being edited (MapGrid) and the game's map files: 64 x 64
// tile numbers, stored as tile * 4 in row order, with a tail of game data
// that every save keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "editor/geometry.h"

inline constexpr int MAP_STRIDE = 164; // bytes per column of the grid
inline constexpr size_t MAP_GRID_BYTES = MAP_STRIDE * MAP_STRIDE;
inline constexpr size_t MAP_CELL_BYTES = MAP_SIZE * MAP_SIZE; // 4096
inline constexpr size_t MAP_FILE_BYTES = 4648;                // cells and the tail

// The grid, column-major: cell (x, y) is map_grid[x * MAP_STRIDE + y]. Only x,
// y in 0..63 hold the map; the rest stays 0.
using MapGrid = std::array<uint8_t, MAP_GRID_BYTES>;
extern MapGrid map_grid;

// Cell (x, y) of the grid, x and y in 0..MAP_STRIDE-1.
inline uint8_t& map_cell(int x, int y) {
    return map_grid[static_cast<size_t>(x) * MAP_STRIDE + static_cast<size_t>(y)];
}

extern int map_width;  // 64 after every load and save
extern int map_height; // 64 after every load and save

// The full path (game_dir and file name) last given to map_load or map_save.
extern std::string map_path;

// Loads game_dir + name into the grid's 64 x 64 corner (from disk, else from
// the database under the full path): 0, or -1 with the grid unchanged when it
// cannot be opened. The path becomes map_path even when that fails.
int map_load(const char* name);

// The tile a map file stores for a grid cell: 0..63 as they are, the second
// animation frames 64..78 and 79 as their first frames 16..30 and 12.
int map_file_tile(int tile);

// Writes the grid to game_dir + name (map_path when name is empty), keeping
// the tail of the file as it was: 0, or -1 when the old file cannot be read
// or the new one cannot be written whole (the old file then stays as it was).
int map_save(const char* name);

// Why a file is no map of the game, given its size and its first bytes (as
// many as it has, up to MAP_FILE_BYTES): "" for a map, else the reason (the
// size, or the first cell whose byte is not a tile times 4). map_load reads
// such a file all the same; the map tool refuses it.
std::string map_file_problem(std::span<const uint8_t> head, long size);

// True when the file at map_path, the one the map was last loaded from or
// saved to, is no longer as it was then (another program wrote or replaced
// it since).
bool map_changed_on_disk();

// What a recovery file's name adds to its map's: the map's unsaved edits of
// a run that was ended beside the map file (game_dir + name + suffix).
inline constexpr char MAP_RECOVERY_SUFFIX[] = ".recovered";

// Writes the grid as map_save would, with the tail of the file at map_path,
// to the file `dos_name` instead (map_path stays): 0, or -1 when it cannot be
// written whole.
int map_save_copy(const char* dos_name);

// The maps of the Maps menu.
struct MapInfo {
    const char* title; // as the menu shows it
    const char* file;  // in the game directory
    int music_track;   // -1: a town, track 4 or 5 by chance
};
inline constexpr int MAP_COUNT = 12;
inline constexpr std::array<MapInfo, MAP_COUNT> map_table = {{
    {"Aldmere", "aldmere.vrw", 7},
    {"Oscalun", "oscalun.vrw", 7},
    {"Castle of the Regent", "regent.vrw", 6},
    {"Castle of Ruin", "morvath.vrw", 1},
    {"Harrowgate", "hgt.vrw", -1},
    {"Ember", "ember.vrw", -1},
    {"Gallows Gulch", "gallows.vrw", -1},
    {"Fiendhold", "fiend.vrw", -1},
    {"Willow", "willow.vrw", -1},
    {"Ashen", "ashen.vrw", -1},
    {"Watch East", "watch-e.vrw", -1},
    {"Watch West", "watch-w.vrw", -1},
}};

// The music track for map `index` of map_table: its own, or for a town
// 4 + (rand() * 2 >> 15), one call of the program's generator.
int map_music_track(int index);
