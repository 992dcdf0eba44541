// tmx.h -- Tiled maps (TMX) as the game's map files see them: one layer of
// 64 x 64 tiles 0..63 and the file's tail of game data kept as a property.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "editor/map.h"

inline constexpr size_t TMX_TAIL_BYTES = MAP_FILE_BYTES - MAP_CELL_BYTES; // 552
inline constexpr int TMX_FILE_TILES = 64;           // tiles a map file can hold (6 bits)
inline constexpr int TMX_SET_TILES = 80;            // tiles in the exported tile set
inline constexpr int TMX_SET_COLUMNS = 16;          // of the tile set picture
inline constexpr char TMX_TAIL_PROPERTY[] = "tail"; // the tail, in hexadecimal
inline constexpr char TMX_NAME_PROPERTY[] = "name"; // a tile's name

// A map as read from a Tiled map: the tiles in file order (tile(x, y) at
// y * 64 + x) and the tail when the map property held one.
struct TmxMap {
    std::array<uint8_t, MAP_CELL_BYTES> cells{};
    bool has_tail = false;
    std::array<uint8_t, TMX_TAIL_BYTES> tail{};
};

// Reads a Tiled map from the bytes of a .tmx file: true with `map` filled, or
// false with `error` saying what the map file cannot hold (naming the first
// bad cell in row order).
bool tmx_read(std::span<const uint8_t> text, TmxMap& map, std::string& error);

// The tail as 1104 hexadecimal digits, and back (false unless the text is
// exactly that, either case).
std::string tmx_tail_to_hex(std::span<const uint8_t> tail);
bool tmx_tail_from_hex(const char* text, std::array<uint8_t, TMX_TAIL_BYTES>& tail);
