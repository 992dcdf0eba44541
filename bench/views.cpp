// views.cpp -- how fast the map views make their pictures, each beside a
// plain 64000-byte copy (one frame to the screen) as the yardstick: the globe's
// tables and frame, the map texture beside the C library's rand, a gem map
// frame, a fly-by frame, and the export's stretch.
#include <benchmark/benchmark.h>

#include "bench/anchor.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "tiles/tiles.h"
#include "views/flyby.h"
#include "views/globe.h"

namespace {

// The long-lived buffers and a map of many tiles, made once.
void make_world() {
    // Several benchmarks call this, and the library may enter each of them more than once, so the
    // guard keeps the bitmaps from being made again.
    static bool done = false;
    if (done) return;
    done = true;
    back_buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    snapshot_bitmap = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    static std::vector<uint8_t> tiles(TILESET_BUFFER_BYTES);
    // The pattern repeats only every 251 bytes: 0, 13 and so on to 247, then 260 % 251 = 9.
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(i * 13 % 251);
    // tile_set points into the vector, which is static so that the pointer stays good after the
    // return.
    tile_set = tiles.data();
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = static_cast<uint8_t>((x * 7 + y) % 80);
    direct_screen = VIDEO_MEMORY;
}

void BM_Copy64000(benchmark::State& state) {
    bench::copy_as_benchmark(state);
}
BENCHMARK(BM_Copy64000);

void BM_GlobeBuildTables(benchmark::State& state) {
    bench::Copies copies(state);
    for (auto _ : copies) {
        // Looping over copies instead of state is what sets the work beside the plain copy, here
        // and in the benchmarks below.
        globe_build_tables(GLOBE_STEP);
        benchmark::DoNotOptimize(globe_tables.mask);
    }
    globe_free_tables();
}
BENCHMARK(BM_GlobeBuildTables)->Unit(benchmark::kMillisecond);

void BM_GlobeFrame(benchmark::State& state) {
    make_world();
    globe_build_texture(256, 256);
    // Texture and tables are made before the loop, so the figure holds only the drawing and the
    // copy to the screen.
    globe_build_tables(GLOBE_STEP);
    int phase = 0;
    bench::Copies copies(state);
    for (auto _ : copies) {
        globe_draw(snapshot_bitmap, phase);
        std::memcpy(VIDEO_MEMORY, back_buffer->pixels(), SCREEN_BYTES);
        // Wraps from 255 to 0, so a long run covers all 256 phases evenly.
        phase = (phase + 1) & 255;
        // Makes the compiler treat the written pixels as read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
    globe_free_tables();
}
BENCHMARK(BM_GlobeFrame)->Unit(benchmark::kMicrosecond);

void BM_GlobeBuildTexture(benchmark::State& state) {
    make_world();
    bench::Copies copies(state);
    for (auto _ : copies) {
        globe_build_texture(256, 256);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlobeBuildTexture)->Unit(benchmark::kMicrosecond);

// The C library's rand, as many calls as one texture draws.
void BM_CRand131072(benchmark::State& state) {
    // A fixed seed gives every run the same sequence.
    std::srand(1);
    bench::Copies copies(state);
    for (auto _ : copies) {
        int sum = 0;
        // 131072 is 2 * 256 * 256, two calls for each point of a 256 by 256 texture.
        for (int i = 0; i < 131072; ++i) sum += std::rand();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CRand131072)->Unit(benchmark::kMicrosecond);

void BM_GemFrame(benchmark::State& state) {
    make_world();
    bench::Copies copies(state);
    for (auto _ : copies) {
        // The texture is made anew for every frame, so this figure includes the work that
        // BM_GlobeBuildTexture measures alone.
        globe_build_texture(256, 256);
        gfx_zoom_to_screen(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 256, 256, snapshot_bitmap->pixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GemFrame)->Unit(benchmark::kMicrosecond);

void BM_FlybyFrame(benchmark::State& state) {
    make_world();
    flyby_build_sine_table();
    // Static because flyby_clouds still points here after the benchmark returns.
    static std::vector<uint8_t> clouds(FLYBY_CLOUD_SIZE * FLYBY_CLOUD_SIZE);
    for (size_t i = 0; i < clouds.size(); ++i) clouds[i] = static_cast<uint8_t>(i * 5 % 97);
    flyby_clouds = clouds.data();
    for (size_t i = 0; i < FLYBY_MAP_BYTES; ++i)
        flyby_colour_map[i] = static_cast<uint8_t>(i % 199);
    std::memset(flyby_height_map, 0, FLYBY_MAP_BYTES);
    flyby_height_max = 0; // the editor's flat field
    // Starts each entry from the same flight, as the loop below leaves the heading changed.
    flight = FlightState{};
    flight.bank = 200;
    bench::Copies copies(state);
    for (auto _ : copies) {
        flyby_draw_seen();
        flyby_rotate(VIDEO_MEMORY);
        // Steps of 3 share no factor with 4096, so all 4096 headings come up before one repeats;
        // 4095 goes on to 4098 & 4095 = 2.
        flight.heading = (flight.heading + 3) & 4095;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlybyFrame)->Unit(benchmark::kMicrosecond);

void BM_ExportStretch1024(benchmark::State& state) {
    Bitmap* map_picture = gfx_create_bitmap(1024, 1024);
    Bitmap* picture = gfx_create_bitmap(1024, 1024);
    // A row of 1024 is 4 * 253 + 12, so each row starts 12 further on in the pattern and
    // neighbouring rows differ.
    for (int i = 0; i < 1024 * 1024; ++i) map_picture->pixels()[i] = static_cast<uint8_t>(i % 253);
    // gfx_stretch is given no destination; it draws into the target set here.
    gfx_set_target(picture);
    bench::Copies copies(state);
    for (auto _ : copies) {
        gfx_stretch(0, 0, 1024, 1024, map_picture, false);
        benchmark::ClobberMemory();
    }
    // The target is let go before its bitmap is freed, so that gfx does not keep a pointer to
    // freed memory.
    gfx_set_target(nullptr);
    gfx_free_bitmap(picture);
    gfx_free_bitmap(map_picture);
}
BENCHMARK(BM_ExportStretch1024)->Unit(benchmark::kMillisecond);

} // namespace
namespace {
void BM_RandFill131072(benchmark::State& state) {
    // Static, as 256 KB is a lot for the stack. The count equals that of BM_CRand131072, so the
    // two times compare directly.
    static std::array<uint16_t, 131072> v;
    bench::Copies copies(state);
    for (auto _ : copies) {
        app_rand_fill(v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RandFill131072)->Unit(benchmark::kMicrosecond);
} // namespace
