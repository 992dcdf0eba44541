// gfx.cpp -- how fast the drawing layer composes and shows frames: the frame
// copy, the translucent pointer, the title picture's stretch and a zoom step.
#include "gfx/gfx.h"

#include <benchmark/benchmark.h>

#include "bench/anchor.h"

#include <vector>

namespace {

// Every 13th pixel (i = 0, 13, 26, ...) is 0 and the others hold the low byte of their index, so i
// = 300 gives 44. The caller frees the bitmap.
Bitmap* patterned(int w, int h) {
    Bitmap* b = gfx_create_bitmap(static_cast<int16_t>(w), static_cast<int16_t>(h));
    for (int i = 0; i < w * h; ++i) b->pixels()[i] = static_cast<uint8_t>((i * 7) % 13 ? i : 0);
    return b;
}

void BM_CopyFrame(benchmark::State& state) {
    Bitmap* back = patterned(320, 220);
    std::vector<uint8_t> plain(SCREEN_BYTES);
    bench::Copies copies(state);
    for (auto _ : copies) {
        gfx_copy(plain.data(), back->pixels(), SCREEN_BYTES);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
    gfx_free_bitmap(back);
}
BENCHMARK(BM_CopyFrame);

void BM_PutBlend16(benchmark::State& state) {
    Bitmap* back = patterned(320, 220);
    Bitmap* pointer = patterned(16, 16);
    std::vector<uint8_t> blend(65536);
    // Averages the index's high and low bytes, each halved first: 0x50C8 gives 40 + 100 = 140. The
    // largest sum is 127 + 127 = 254, so the cast loses nothing.
    for (int i = 0; i < 65536; ++i) blend[i] = static_cast<uint8_t>((i >> 8) / 2 + (i & 255) / 2);
    gfx_set_target(back);
    int x = 0;
    bench::Copies copies(state);
    for (auto _ : copies) {
        gfx_put_mapped(x, 100, pointer, blend.data(), MAP_BLEND);
        // x stays within 0..303, which keeps the 16-pixel pointer inside the 320-pixel row; as 17
        // and 304 share no factor, each column gets its turn.
        x = (x + 17) % 304;
        benchmark::ClobberMemory();
    }
    gfx_free_bitmap(pointer);
    gfx_free_bitmap(back);
}
BENCHMARK(BM_PutBlend16);

void BM_StretchTitle(benchmark::State& state) {
    Bitmap* back = patterned(320, 220);
    Bitmap* title = patterned(1024, 1024);
    gfx_set_target(back);
    bench::Copies copies(state);
    for (auto _ : copies) {
        gfx_stretch(-1024, -1024, 1340, 1224, title, false);
        benchmark::ClobberMemory();
    }
    gfx_free_bitmap(title);
    gfx_free_bitmap(back);
}
BENCHMARK(BM_StretchTitle);

void BM_ZoomFrame(benchmark::State& state) {
    Bitmap* back = patterned(320, 220);
    std::vector<uint8_t> screen(SCREEN_BYTES);
    uint8_t* saved = direct_screen;
    // The zoom writes through this global, so it points at a local buffer here and must be put
    // back before that buffer is destroyed.
    direct_screen = screen.data();
    int n = 97;
    bench::Copies copies(state);
    for (auto _ : copies) {
        gfx_zoom_to_screen(n, n, 320 - 2 * n, 200 - 2 * n, 320, 200, back->pixels());
        // Runs 97, 94, ... 4, 1 and starts over: 33 sizes, from 126 x 6 up to 318 x 198, so the
        // time is a mean over the zoom.
        n = n > 3 ? n - 3 : 97;
        benchmark::ClobberMemory();
    }
    direct_screen = saved;
    gfx_free_bitmap(back);
}
BENCHMARK(BM_ZoomFrame);

} // namespace
