// pcx.cpp -- saving, encoding and loading a 1024 x 1024 PCX picture (the
// size of the title picture and of large map exports). With V3_BENCH_PCX naming a PCX
// file, that file is loaded, and its picture saved (bench/pcx_vs_pillow.py
// uses it to time ours and Pillow's on one file, through BM_PcxCallTimes).
#include "gfx/pcx.h"

#include <benchmark/benchmark.h>

#include "bench/anchor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Picture {
    Bitmap* bitmap;
    Palette palette;
    std::string path;   // where the save writes
    std::string source; // the file the load reads: V3_BENCH_PCX, else a save of ours
    Picture() {
        path = "/tmp/bench_pcx_" + std::to_string(getpid()) + ".pcx";
        if (const char* given = std::getenv("V3_BENCH_PCX")) {
            bitmap = pcx_load(given, palette);
            source = given;
            return;
        }
        bitmap = gfx_create_bitmap(1024, 1024);
        // Runs of several lengths and single pixels, some of them 0xC0 and up.
        for (int i = 0; i < 1024 * 1024; ++i)
            bitmap->pixels()[i] = static_cast<uint8_t>((i / 5) % 7 ? (i / 5) * 3 : i);
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
    }
    // Whether there is a picture; a V3_BENCH_PCX that does not load skips
    // the benchmark.
    bool ready(benchmark::State& state) const {
        if (!bitmap) state.SkipWithError("V3_BENCH_PCX does not load");
        return bitmap != nullptr;
    }
    // Whether there is a file for the load: V3_BENCH_PCX, else the picture
    // saved first; a failed save skips the benchmark.
    bool saved(benchmark::State& state) {
        if (!source.empty()) return true;
        if (pcx_save(path.c_str(), bitmap, palette) != 0) {
            state.SkipWithError("save failed");
            return false;
        }
        source = path;
        return true;
    }
    ~Picture() {
        gfx_free_bitmap(bitmap);
        std::remove(path.c_str());
    }
};

void BM_PcxSave1024(benchmark::State& state) {
    Picture p;
    if (!p.ready(state)) return;
    bench::Copies copies(state);
    for (auto _ : copies)
        if (pcx_save(p.path.c_str(), p.bitmap, p.palette) != 0) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_PcxSave1024)->Unit(benchmark::kMillisecond);

// The save's computation: the file made in memory, without the writing and
// the safe save's flush to disk.
void BM_PcxEncode1024(benchmark::State& state) {
    Picture p;
    if (!p.ready(state)) return;
    bench::Copies copies(state);
    for (auto _ : copies) {
        const std::span<const uint8_t> file = pcx_encode(p.bitmap, p.palette);
        benchmark::DoNotOptimize(file.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_PcxEncode1024)->Unit(benchmark::kMillisecond);

void BM_PcxLoad1024(benchmark::State& state) {
    Picture p;
    if (!p.ready(state) || !p.saved(state)) return;
    Palette back;
    bench::Copies copies(state);
    for (auto _ : copies) {
        Bitmap* b = pcx_load(p.source.c_str(), back);
        if (!b) state.SkipWithError("load failed");
        gfx_free_bitmap(b);
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_PcxLoad1024)->Unit(benchmark::kMillisecond);

// The load, the encode (the file made in memory), the encode with a plain
// write of the file (no flush to disk, as a save of another program) and
// the whole safe save, each call timed on its own by the wall clock: the
// counters best_ms and median_ms over the calls. bench/pcx_vs_pillow.py
// times Pillow's load and save the same way, in turns with runs of this one.
enum CallKind { CALL_LOAD, CALL_ENCODE, CALL_SAVE, CALL_WRITE };

// The file made in memory, written with a plain fopen, fwrite and fclose.
bool encode_and_write(const Picture& p) {
    const std::span<const uint8_t> file = pcx_encode(p.bitmap, p.palette);
    FILE* f = std::fopen(p.path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && written;
}

void BM_PcxCallTimes(benchmark::State& state) {
    Picture p;
    if (!p.ready(state) || !p.saved(state)) return;
    const auto kind = static_cast<CallKind>(state.range(0));
    Palette back;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (kind == CALL_LOAD) {
            Bitmap* b = pcx_load(p.source.c_str(), back);
            if (!b) state.SkipWithError("load failed");
            gfx_free_bitmap(b);
        } else if (kind == CALL_ENCODE) {
            const std::span<const uint8_t> file = pcx_encode(p.bitmap, p.palette);
            benchmark::DoNotOptimize(file.data());
            benchmark::ClobberMemory();
        } else if (kind == CALL_WRITE) {
            if (!encode_and_write(p)) state.SkipWithError("write failed");
        } else if (pcx_save(p.path.c_str(), p.bitmap, p.palette) != 0) {
            state.SkipWithError("save failed");
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["best_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_PcxCallTimes)
    ->ArgName("kind")
    ->Arg(CALL_LOAD)
    ->Arg(CALL_ENCODE)
    ->Arg(CALL_SAVE)
    ->Arg(CALL_WRITE)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace
