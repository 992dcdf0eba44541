// pcx.h -- 256-colour PCX pictures (read and write) and the palette of a
// GIF87a file.
#pragma once

#include "gfx/gfx.h"
#include "gfx/pal.h"

#include <cstdint>
#include <cstdio>
#include <span>

// The 128-byte PCX file header, little-endian on disk.
struct PcxHeader {
    uint8_t manufacturer;   // 10
    uint8_t version;        // 5
    uint8_t encoding;       // 1: run-length
    uint8_t bits_per_pixel; // 8
    uint16_t xmin, ymin, xmax, ymax;
    uint16_t h_resolution, v_resolution;
    uint8_t palette16[48];
    uint8_t reserved;
    uint8_t colour_planes;
    uint16_t bytes_per_line;
    uint16_t palette_type;
    uint16_t h_screen_size, v_screen_size;
    uint8_t filler[54];
};

inline constexpr int PCX_HEADER_SIZE = 128;

// The one header shared by load and save: it starts as the template (10, 5,
// 1, 8, 0, 0, 319, 199, 75, 75, ..., 19, 1, 320), pcx_load reads each accepted
// file's header into it and pcx_save sets only xmin, ymin, xmax, ymax and
// bytes per line, so a saved file carries the other fields of the last
// picture read.
extern PcxHeader pcx_header;

// Reads a PCX picture into a new Bitmap and its palette (components >> 2)
// into `palette`; null when the file cannot be opened or is not an 8-bit PCX
// of a size a Bitmap can hold. A file that ends early gives colour 255. Each
// coded line holds the larger of the width and bytes-per-line pixels, the
// bytes past the width (other programs' padding) dropped.
Bitmap* pcx_load(const char* name, Palette& palette);

// The whole file of the bitmap with the palette (components << 2), made in
// memory as pcx_save writes it; valid until the next call. The bitmap must
// have sizes of 0 or more.
std::span<const uint8_t> pcx_encode(const Bitmap* bitmap, const Palette& palette);

// Writes the bitmap with the palette (components << 2); 0 on success, 1 when
// the file cannot be written (the old file, if any, is then left whole).
int pcx_save(const char* name, const Bitmap* bitmap, const Palette& palette);

// Writes `count` pixels as one run-length coded row. Reads pixels[count], the
// byte after the row (the next row's first pixel or a Bitmap's spare byte).
void pcx_encode_row(const uint8_t* pixels, FILE* file, int count);

// Reads one run-length coded row of `count` pixels; a run is cut at the row's
// end and end of file reads as 255.
void pcx_decode_row(uint8_t* destination, FILE* file, int count);
