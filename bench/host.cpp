// host.cpp -- a headless frame with --fps=0, beside a warm 64000-byte copy:
// the host layer's own share (the frame's end, the input poll and the sound
// card that plays through it unheard), and a frame of the real editor on the
// generated data set, timed as the difference of two runs that differ only
// in their number of frames (so the start-up drops out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench/anchor.h"
#include "bench/headless.h"
#include "platform/host.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"

namespace {

void BM_Copy64000(benchmark::State& state) {
    bench::copy_as_benchmark(state);
}
BENCHMARK(BM_Copy64000);

// The host started headless and unpaced (a far script event keeps it
// running), the card set up and playing silence as the editor's is.
void start_host() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::start_headless("v3bench_host.txt", "@1000000 quit\n");
    snd_card_init(0x220, 7, 1, 5);
    snd_start();
}

// One frame's end as the editor's main loop has it: 1/70 s of virtual time,
// an input poll, and the card's 315 or so samples with its interrupt.
void BM_HeadlessFrameEnd(benchmark::State& state) {
    start_host();
    bench::Copies copies(state);
    for (auto _ : copies) host_frame();
}
BENCHMARK(BM_HeadlessFrameEnd);

// The runs' CPU time, so that time the machine gives to other programs
// does not count; the best short run is taken from the best long run, and
// the anchor's batches (one after each pair of runs, as long as their
// difference) are timed by this thread's CPU time. Each pair and its anchor
// batch run on one processor, the next pair on the next one.
void BM_HeadlessEditorFrame(benchmark::State& state) {
    const std::filesystem::path dir = bench::copy_data_set(state, "v3bench_host");
    if (dir.empty()) return;
    constexpr int SHORT = 2000, LONG = 12000;
    bench::Hopper hopper;
    bench::Yardstick anchor;
    double best_short = 1e9, best_long = 1e9;
    for (auto _ : state) {
        const double a = bench::run_editor_cpu_seconds(dir, SHORT),
                     b = bench::run_editor_cpu_seconds(dir, LONG);
        if (a < 0 || b < 0) {
            state.SkipWithError("the program did not end with status 0");
            break;
        }
        best_short = std::min(best_short, a);
        best_long = std::min(best_long, b);
        anchor.run(b - a);
        state.SetIterationTime(b - a);
        hopper.hop();
    }
    const double per_frame = (best_long - best_short) / (LONG - SHORT);
    state.counters["us_per_frame"] = per_frame * 1e6;
    state.counters["copies"] = per_frame / anchor.best();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessEditorFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

} // namespace
