// globe.h -- the map texture (four random samples of each cell's tile) and
// the map turning on a globe.
#pragma once

#include <cstdint>

struct Bitmap;

inline constexpr int MAP_TEXTURE_SIZE = 256; // the texture is 256 x 256
inline constexpr int GLOBE_SIZE = 190;       // the globe square, in pixels a side
inline constexpr int GLOBE_CELLS = GLOBE_SIZE * GLOBE_SIZE;
inline constexpr float GLOBE_STEP = 0.002f;
inline constexpr int GLOBE_LEFT = 65; // screen position of table position (0, 0)
inline constexpr int GLOBE_TOP = 5;

// For every pixel of the globe square (index Y * 190 + X): the texture column
// before rotation, the texture row, and 1 where the sphere covers the pixel.
// The covered pixels also packed, made with the tables: the runs of covered
// pixels of a row, row by row (X | length << 8 | Y << 16 each), and for each
// covered pixel in that order its texture position v << 8 | u.
struct GlobeTables {
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint8_t* mask = nullptr;
    uint32_t* runs = nullptr;
    int run_count = 0;
    uint16_t* texels = nullptr;
};
extern GlobeTables globe_tables;

// Renders the map into the map texture in snapshot_bitmap, two rand() values
// per pixel (the editor passes 256, 256). Sizes whose texture would not fit
// the bitmap, or would sample outside a tile, draw nothing.
void globe_build_texture(int width, int height);
// Allocates and fills globe_tables for a latitude and longitude step: false
// (nothing allocated) when the memory cannot be had.
bool globe_build_tables(float step);
// Releases globe_tables.
void globe_free_tables();
// Draws the covered pixels of the globe into the BackBuffer from the texture
// turned by `phase` columns.
void globe_draw(const Bitmap* texture, int phase);
// Turns the texture on a globe until a key or a button; with live 0 the
// editor's frame keeps being composed behind it. Returns at once when the
// tables cannot be allocated.
void globe_run(Bitmap* texture, int live);
