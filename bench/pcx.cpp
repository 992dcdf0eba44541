// pcx.cpp -- saving and loading a 1024 x 1024 PCX picture (the size of the
// title picture and of large map exports).
#include "gfx/pcx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

struct Picture {
    Bitmap* bitmap;
    Palette palette;
    std::string path;
    Picture() {
        bitmap = gfx_create_bitmap(1024, 1024);
        // Runs of several lengths and single pixels, some of them 0xC0 and up.
        for (int i = 0; i < 1024 * 1024; ++i)
            bitmap->pixels()[i] = static_cast<uint8_t>((i / 5) % 7 ? (i / 5) * 3 : i);
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
        path = "/tmp/bench_pcx_" + std::to_string(getpid()) + ".pcx";
    }
    ~Picture() {
        gfx_free_bitmap(bitmap);
        std::remove(path.c_str());
    }
};

void BM_PcxSave1024(benchmark::State& state) {
    Picture p;
    for (auto _ : state)
        if (pcx_save(p.path.c_str(), p.bitmap, p.palette) != 0) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_PcxSave1024)->Unit(benchmark::kMillisecond);

void BM_PcxLoad1024(benchmark::State& state) {
    Picture p;
    if (pcx_save(p.path.c_str(), p.bitmap, p.palette) != 0) {
        state.SkipWithError("save failed");
        return;
    }
    Palette back;
    for (auto _ : state) {
        Bitmap* b = pcx_load(p.path.c_str(), back);
        if (!b) state.SkipWithError("load failed");
        gfx_free_bitmap(b);
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_PcxLoad1024)->Unit(benchmark::kMillisecond);

} // namespace
