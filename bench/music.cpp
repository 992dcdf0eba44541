// music.cpp -- the music driver on the generated tracks: one second of the
// busiest track rendered through FluidSynth at 44.1 kHz (goal: under 5 % of a
// core, so under 50 ms a second), and the time from a track request (0702h)
// to its first sound in the output (goal: under 50 ms).
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/music_data.h"
#include "platform/music_driver.h"
#include "tests/support/music_calls.h"
#include "vldb/vl.h"

namespace {

constexpr int RATE_HZ = 44100;
constexpr int BLOCK_FRAMES = 512; // the audio clock's usual step

std::filesystem::path build_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

std::vector<uint8_t> entry(const char* name) {
    std::string n = name;
    uint16_t i = vl_find(n.data());
    if (i == VL_NOT_FOUND) return {};
    std::vector<uint8_t> b(vl_entry_size(i));
    vl_read_data(i, b.data());
    return b;
}

// The driver set up as the program leaves it, on the General MIDI device:
// the number of the track with the most events a second, -1 on failure.
int set_up(benchmark::State& state) {
    std::filesystem::path db = build_dir() / "data" / "v3maped.ndb";
    if (!std::filesystem::exists(db)) {
        state.SkipWithError("no generated data set in build/data");
        return -1;
    }
    host_core_reset();
    vl_open(db.c_str());
    std::vector<uint8_t> data = entry("gmmusic.dat");
    uint32_t loader = musiccall::place(entry("vector.com"));
    musiccall::Placed p;
    p.driver = musiccall::place(entry("MIDI2.DAT"));
    p.device = musiccall::place(entry("genmidi.adv"));
    p.extra = musiccall::place(entry("v3.ad"));
    p.music = musiccall::place(data);
    p.music_bytes = static_cast<uint32_t>(data.size());
    vl_close();
    musiccall::install_loader(loader);
    if (musiccall::start(p) != 0) {
        state.SkipWithError("the music driver did not start");
        return -1;
    }
    std::vector<MusicSong> songs;
    std::string error;
    music_read_data(data, songs, error);
    int busiest = 0;
    double most = 0;
    for (size_t t = 0; t < songs.size(); t++) {
        double rate = songs[t].events.size() / (songs[t].length_us / 1e6);
        if (rate > most) most = rate, busiest = static_cast<int>(t);
    }
    state.SetLabel(songs[static_cast<size_t>(busiest)].title);
    return busiest;
}

void BM_RenderOneSecondOfTheBusiestTrack(benchmark::State& state) {
    int track = set_up(state);
    if (track < 0) return;
    musiccall::call(0x0702, static_cast<uint16_t>(track));
    std::vector<int32_t> mix(2 * BLOCK_FRAMES);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int done = 0; done < RATE_HZ; done += BLOCK_FRAMES) {
            std::fill(mix.begin(), mix.end(), 0);
            music_driver_render(mix.data(), std::min(BLOCK_FRAMES, RATE_HZ - done), RATE_HZ);
        }
        benchmark::DoNotOptimize(mix.data());
    }
    // The share of one core that playing in real time takes: each iteration
    // is one second of music.
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["core_percent"] =
        100.0 * spent.count() / static_cast<double>(state.iterations());
    host_core_reset();
}
BENCHMARK(BM_RenderOneSecondOfTheBusiestTrack)->Unit(benchmark::kMillisecond);

void BM_TrackRequestToFirstSound(benchmark::State& state) {
    int track = set_up(state);
    if (track < 0) return;
    std::vector<int32_t> mix(2 * BLOCK_FRAMES);
    int64_t audio_frames = 0;
    for (auto _ : state) {
        musiccall::call(0x0705);
        musiccall::call(0x0702, static_cast<uint16_t>(track));
        int frames = 0;
        for (bool heard = false; !heard && frames < RATE_HZ; frames += BLOCK_FRAMES) {
            std::fill(mix.begin(), mix.end(), 0);
            music_driver_render(mix.data(), BLOCK_FRAMES, RATE_HZ);
            for (int i = 0; i < 2 * BLOCK_FRAMES && !heard; i++) {
                if (mix[static_cast<size_t>(i)] != 0) {
                    heard = true;
                    audio_frames += frames + i / 2;
                }
            }
        }
    }
    // How far into the output the first sound lies (the wall time above is
    // what rendering up to it costs).
    state.counters["output_ms"] =
        benchmark::Counter(1000.0 * audio_frames / RATE_HZ / state.iterations());
    host_core_reset();
}
BENCHMARK(BM_TrackRequestToFirstSound)->Unit(benchmark::kMillisecond);

} // namespace
