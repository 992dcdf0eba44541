// font.cpp -- cost of a boxed status line: font_draw_string_boxed of 53
// characters into the BackBuffer, the longest line the editor shows.
#include <benchmark/benchmark.h>

#include "bench/anchor.h"

#include <cstring>

#include "app/app.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "tiles/tiles.h"

namespace {

void BM_BoxedLine53(benchmark::State& state) {
    // A font of half-filled glyphs, a 320 x 220 BackBuffer and the shade brush.
    for (int g = 0; g < FONT_GLYPHS; ++g)
        for (int c = 0; c < FONT_CELL; ++c)
            for (int r = 0; r < FONT_CELL; ++r) font_glyphs[g][c][r] = (g + c + r) % 2 == 0;
    back_buffer = gfx_create_bitmap(320, 220);
    shade_brush = gfx_create_bitmap(16, 16);
    std::memset(shade_brush->pixels(), 8, 256);
    for (int i = 0; i < 256; ++i) shade_table[i] = static_cast<uint8_t>(i / 2);
    gfx_set_target(back_buffer);
    const char* line = "Tile 42: Mountains        x 36  y 13   FL 10  SR 2  ";
    char text[54];
    std::memset(text, 'x', 53);
    std::memcpy(text, line, std::strlen(line));
    text[53] = '\0';
    bench::Copies copies(state);
    for (auto _ : copies) {
        font_draw_string_boxed(1, 190, text, 15, 0, MAP_RECOLOUR);
        benchmark::ClobberMemory();
    }
    gfx_set_target(nullptr);
    gfx_free_bitmap(shade_brush);
    gfx_free_bitmap(back_buffer);
    shade_brush = nullptr;
    back_buffer = nullptr;
}
BENCHMARK(BM_BoxedLine53);

} // namespace
