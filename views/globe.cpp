// globe.cpp -- the map texture and the globe view.
#include "views/globe.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "input/input.h"
#include "tiles/tiles.h"

GlobeTables globe_tables;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int TEXTURE_BYTES = MAP_TEXTURE_SIZE * MAP_TEXTURE_SIZE;

// One map column of the texture: each pixel one of its tile's pixels in the
// block it stands for, picked by two draws (column first). Samples per cell
// given as template arguments (0: the run-time px, py) let the compiler
// unroll the usual 4 x 4.
template <int PX, int PY>
void sample_column(int x, int width, const uint16_t* d, int px_run, int py_run) {
    const int px = PX > 0 ? PX : px_run, py = PY > 0 ? PY : py_run;
    uint8_t* texture = snapshot_bitmap->pixels();
    const int cw = TILE_SIZE / px, ch = TILE_SIZE / py;
    for (int y = 0; y < MAP_SIZE; ++y) {
        const uint8_t* tile = tile_set + map_cell(x, y) * TILE_BYTES;
        uint8_t* block = texture + y * py * width + x * px;
        for (int k = 0; k < px; ++k) {
            for (int l = 0; l < py; ++l, d += 2) {
                const int c = cw * k + ((d[0] * px) >> 15);
                const int r = ch * l + ((d[1] * py) >> 15);
                block[l * width + k] = tile[r * TILE_SIZE + c];
            }
        }
    }
}

} // namespace

void globe_build_texture(int width, int height) {
    if (!snapshot_bitmap || !tile_set || width <= 0 || height <= 0) return;
    const int px = 1024 / width, py = 1024 / height;
    // More than 16 samples a cell would read past the tile, none would
    // divide by zero; and the last texture pixel must lie in the bitmap.
    if (px < 1 || px > TILE_SIZE || py < 1 || py > TILE_SIZE) return;
    const int64_t capacity = int64_t{snapshot_bitmap->width} * snapshot_bitmap->height;
    if ((int64_t{MAP_SIZE} * py - 1) * width + int64_t{MAP_SIZE} * px > capacity) return;

    // The draws of one map column at a time, in the order of the loops.
    static std::array<uint16_t, 2 * MAP_SIZE * TILE_BYTES> draws;
    const std::span<uint16_t> column(draws.data(), static_cast<size_t>(2 * MAP_SIZE * px * py));
    for (int x = 0; x < MAP_SIZE; ++x) {
        app_rand_fill(column);
        if (px == 4 && py == 4 && width == MAP_TEXTURE_SIZE)
            sample_column<4, 4>(x, MAP_TEXTURE_SIZE, column.data(), 4, 4);
        else
            sample_column<0, 0>(x, width, column.data(), px, py);
    }
}

bool globe_build_tables(float step) {
    globe_free_tables();
    auto* u = static_cast<uint8_t*>(std::malloc(GLOBE_CELLS));
    auto* v = static_cast<uint8_t*>(std::malloc(GLOBE_CELLS));
    auto* mask = static_cast<uint8_t*>(std::calloc(GLOBE_CELLS, 1));
    if (!u || !v || !mask || !(step > 0.0f)) {
        std::free(u);
        std::free(v);
        std::free(mask);
        return false;
    }
    // Positions the sphere never covers keep whatever u and v say; only the
    // mask is read for them.
    std::memset(u, 0, GLOBE_CELLS);
    std::memset(v, 0, GLOBE_CELLS);
    globe_tables = {};
    globe_tables.u = u;
    globe_tables.v = v;
    globe_tables.mask = mask;

    // Single-precision values throughout, as the shape depends on their
    // roundings; sine and cosine are taken of double arguments.
    const float R = static_cast<float>(GLOBE_SIZE);
    const float a = 0.44f * R, b = 0.5f * R, c = 0.1f * R;
    for (float s = 0.0f; s < 1.0f; s += step) {
        const float e = static_cast<float>(std::sin(PI * s));
        const float l = a * e;
        const float m = c * e;
        const float r = static_cast<float>(b - a * std::cos(PI * s));
        const uint8_t row = static_cast<uint8_t>(static_cast<int>(256.0f * s));
        for (float t = 0.0f; t <= 2.0f; t += step) {
            const float x = static_cast<float>(std::sin(PI * t) * l + b + 0.5);
            const float y = static_cast<float>(std::cos(PI * t) * m + r + 0.5);
            int X = static_cast<int>(x), Y = static_cast<int>(y);
            if (X > GLOBE_SIZE - 1) X = GLOBE_SIZE - 1;
            if (Y > GLOBE_SIZE - 1) Y = GLOBE_SIZE - 1;
            if (X < 0 || Y < 0) continue;
            const int i = Y * GLOBE_SIZE + X;
            u[i] = static_cast<uint8_t>(255 - static_cast<int>(256.0f * t));
            v[i] = row;
            mask[i] = 1;
        }
    }

    // The packed runs and texture positions.
    int cells = 0, runs = 0;
    for (int i = 0; i < GLOBE_CELLS; ++i) {
        cells += mask[i];
        runs += mask[i] && (i % GLOBE_SIZE == 0 || !mask[i - 1]);
    }
    globe_tables.runs = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (runs + 1)));
    globe_tables.texels = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (cells + 1)));
    if (!globe_tables.runs || !globe_tables.texels) {
        globe_free_tables();
        return false;
    }
    uint32_t* run = globe_tables.runs;
    uint16_t* texel = globe_tables.texels;
    for (int Y = 0; Y < GLOBE_SIZE; ++Y) {
        for (int X = 0; X < GLOBE_SIZE;) {
            const int i = Y * GLOBE_SIZE + X;
            if (!mask[i]) {
                ++X;
                continue;
            }
            int n = 0;
            for (; X + n < GLOBE_SIZE && mask[i + n]; ++n)
                *texel++ = static_cast<uint16_t>(v[i + n] << 8 | u[i + n]);
            *run++ = static_cast<uint32_t>(X | n << 8 | Y << 16);
            X += n;
        }
    }
    globe_tables.run_count = runs;
    return true;
}

void globe_free_tables() {
    std::free(globe_tables.u);
    std::free(globe_tables.v);
    std::free(globe_tables.mask);
    std::free(globe_tables.runs);
    std::free(globe_tables.texels);
    globe_tables = {};
}

void globe_draw(const Bitmap* texture, int phase) {
    const uint8_t* tex = texture->pixels();
    uint8_t* out = back_buffer->pixels() + GLOBE_TOP * back_buffer->width + GLOBE_LEFT;
    // The texture turned by the phase first (row v, column u + phase, mod
    // 256), so each covered pixel is one lookup of its packed position.
    static std::array<uint8_t, TEXTURE_BYTES> turned;
    const int p = static_cast<uint8_t>(phase);
    for (int row = 0; row < MAP_TEXTURE_SIZE; ++row) {
        const uint8_t* from = tex + row * MAP_TEXTURE_SIZE;
        uint8_t* to = turned.data() + row * MAP_TEXTURE_SIZE;
        std::memcpy(to, from + p, static_cast<size_t>(MAP_TEXTURE_SIZE - p));
        std::memcpy(to + MAP_TEXTURE_SIZE - p, from, static_cast<size_t>(p));
    }
    const uint8_t* const t = turned.data();
    const size_t stride = static_cast<size_t>(back_buffer->width);
    const uint16_t* texel = globe_tables.texels;
    for (int k = 0; k < globe_tables.run_count; ++k) {
        const uint32_t run = globe_tables.runs[k];
        uint8_t* at = out + (run >> 16) * stride + (run & 0xFF);
        const int n = static_cast<int>((run >> 8) & 0xFF);
        for (int i = 0; i < n; ++i) at[i] = t[texel[i]];
        texel += n;
    }
}

void globe_run(Bitmap* texture, int live) {
    if (!texture || !back_buffer || int64_t{texture->width} * texture->height < TEXTURE_BYTES)
        return;
    if (!globe_build_tables(GLOBE_STEP)) return;
    int phase = 0;
    const int saved_limiter = editor.frame_limiter;
    editor.frame_limiter /= 4;
    for (;;) {
        if (input_kbhit()) break;
        globe_draw(texture, phase);
        phase = (phase + 1) % 256;
        view_present();
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        if (editor.mouse_buttons > 0) break;
        if (live == 0) editor_compose_frame();
    }
    if (input_kbhit()) input_getch();
    globe_free_tables();
    editor.frame_limiter = saved_limiter;
}
