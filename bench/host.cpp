// host.cpp -- the host layer's own share of a headless frame with --fps=0:
// the frame's end (virtual time, input poll) and the sound card that plays
// through it unheard, beside a warm 64000-byte copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"

namespace {

void BM_Copy64000(benchmark::State& state) {
    std::vector<uint8_t> from(64000, 7), to(64000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Copy64000);

// The host started headless and unpaced (a far script event keeps it
// running), the card set up and playing silence as the editor's is.
void start_host() {
    static bool done = false;
    if (done) return;
    done = true;
    static std::string script =
        (std::filesystem::temp_directory_path() / "v3bench_host.txt").string();
    std::ofstream(script) << "@1000000 quit\n";
    static std::string script_arg = "--script=" + script;
    static char arg0[] = "bench", arg1[] = "--headless", arg2[] = "--fps=0";
    static char* argv[] = {arg0, arg1, arg2, script_arg.data(), nullptr};
    int argc = 4;
    host_start(argc, argv);
    snd_card_init(0x220, 7, 1, 5);
    snd_start();
}

// One frame's end as the editor's main loop has it: 1/70 s of virtual time,
// an input poll, and the card's 315 or so samples with its interrupt.
void BM_HeadlessFrameEnd(benchmark::State& state) {
    start_host();
    for (auto _ : state) host_frame();
}
BENCHMARK(BM_HeadlessFrameEnd);

} // namespace
