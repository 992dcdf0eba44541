// sound.cpp -- the effect player's speed: one interrupt's block of eight
// voices (mix and convert), 8-bit and 16-bit, beside a plain eight-voice mix
// loop of the same block; and the time from snd_play until the effect's first
// sample leaves the card's ring, on the virtual clock (headless) and with a
// device thread pulling in real time (as in the window).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/core.h"
#include "platform/sb16.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"
#include "sound/sound.h"

namespace {

constexpr int EFFECT_SAMPLES = 22050;

// A card of the given DSP version with the player started and eight voices
// of a long effect playing.
void start_player(const char* dsp) {
    if (snd_dma.selector) snd_stop();
    if (snd_card.installed) snd_remove_irq();
    host_core_reset();
    SbSettings s;
    s.present = true;
    sb_parse_version(dsp, s);
    sb_configure(s);
    snd_card_init(0x220, 7, 1, 5);
    snd_start();
    for (int e = 0; e < SND_EFFECT_COUNT; e++) {
        snd_free_effect(e);
        auto* fx = new SndEffect;
        fx->size = EFFECT_SAMPLES;
        fx->data = new int8_t[EFFECT_SAMPLES];
        for (int i = 0; i < EFFECT_SAMPLES; i++)
            fx->data[i] = static_cast<int8_t>((i * (e + 3) * 7) % 255 - 127);
        snd_effects[static_cast<size_t>(e)] = fx;
    }
}

void play_eight_looping() {
    for (int v = 0; v < SND_VOICES; v++) snd_play(v % SND_EFFECT_COUNT, v, 255 - v * 16, 1);
}

void BM_InterruptBlock(benchmark::State& state) {
    const bool wide = state.range(0) == 16;
    start_player(wide ? "4.05" : "3.02");
    play_eight_looping();
    for (auto _ : state) {
        snd_irq_handler();
        benchmark::DoNotOptimize(host_linear(snd_dma.start));
    }
    state.SetLabel(wide ? "16-bit" : "8-bit");
    state.SetItemsProcessed(state.iterations() * SND_BLOCK * SND_VOICES);
}
BENCHMARK(BM_InterruptBlock)->Arg(8)->Arg(16);

// The same block mixed the plain way: a multiply and a range check per
// sample and voice.
void BM_PlainMixLoop(benchmark::State& state) {
    const bool wide = state.range(0) == 16;
    start_player(wide ? "4.05" : "3.02");
    std::vector<int32_t> positions(SND_VOICES, 0);
    std::vector<int32_t> sum(SND_BLOCK);
    uint8_t* out = host_linear(snd_dma.start);
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int v = 0; v < SND_VOICES; v++) {
            const SndEffect* fx = snd_effects[static_cast<size_t>(v % SND_EFFECT_COUNT)];
            const int volume = 255 - v * 16;
            int32_t& pos = positions[static_cast<size_t>(v)];
            for (int i = 0; i < SND_BLOCK; i++) {
                sum[static_cast<size_t>(i)] += fx->data[pos] * volume * 255 / 32768;
                if (++pos == fx->size) pos = 0;
            }
        }
        for (int i = 0; i < SND_BLOCK; i++) {
            int v = sum[static_cast<size_t>(i)];
            if (wide) {
                int w = std::clamp(v, -32768, 32767);
                out[2 * i] = static_cast<uint8_t>(w);
                out[2 * i + 1] = static_cast<uint8_t>(w >> 8);
            } else {
                out[i] = static_cast<uint8_t>(std::clamp(v >> 5, -128, 127) + 128);
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(wide ? "16-bit" : "8-bit");
    state.SetItemsProcessed(state.iterations() * SND_BLOCK * SND_VOICES);
}
BENCHMARK(BM_PlainMixLoop)->Arg(8)->Arg(16);

bool heard(const std::vector<int16_t>& frames) {
    return std::any_of(frames.begin(), frames.end(), [](int16_t s) { return s != 0; });
}

// Headless: the virtual clock drives the card 1 ms a poll, as an idle editor
// polls; snd_play comes at a different point of the block each time.
void BM_PlayToOutputHeadless(benchmark::State& state) {
    start_player("4.05");
    host_audio_begin(nullptr, 44100, false);
    int64_t now = 0;
    int64_t total_us = 0;
    int runs = 0;
    std::vector<int16_t> frames(2 * 44);
    for (auto _ : state) {
        now += 1000 + (runs * 3331) % 23000; // somewhere in the next block
        host_audio_pump(now);
        snd_stop_tag(0);
        // The silence of the voice just stopped reaches the ring first.
        for (int i = 0; i < 60; i++) host_audio_pump(now += 1000);
        snd_play(0, 0, 255, 0);
        const int64_t played = now;
        // One pump of 1 ms at a time, each of its 44 frames pulled by hand so
        // the first sound is seen to the frame.
        for (;;) {
            host_audio_pull(frames.data(), 1);
            if (heard(std::vector<int16_t>(frames.begin(), frames.begin() + 2))) break;
            now += 1000000 / 44100;
        }
        total_us += now - played;
        runs++;
        state.SetIterationTime(static_cast<double>(now - played) / 1e6);
    }
    state.counters["ms"] = runs ? static_cast<double>(total_us) / runs / 1000 : 0;
}
BENCHMARK(BM_PlayToOutputHeadless)->UseManualTime()->Iterations(40);

// In the window: a device thread pulls 256 frames at 48 kHz on the real
// clock, as the audio device's callback does.
void BM_PlayToOutputDevice(benchmark::State& state) {
    start_player("4.05");
    host_audio_begin(nullptr, 48000, true);
    std::atomic<bool> running{true};
    std::atomic<int64_t> first_sound_ns{0};
    std::atomic<bool> armed{false};
    using clock = std::chrono::steady_clock;
    std::thread device([&] {
        std::vector<int16_t> frames(2 * 256);
        auto next = clock::now();
        while (running.load()) {
            host_audio_pull(frames.data(), 256);
            if (armed.load() && heard(frames)) {
                // The first sounding frame's place within the pull.
                size_t i = 0;
                while (i < frames.size() && frames[i] == 0) i++;
                auto at = clock::now() +
                          std::chrono::microseconds(static_cast<int64_t>(i / 2) * 1000000 / 48000);
                first_sound_ns.store(at.time_since_epoch().count());
                armed.store(false);
            }
            next += std::chrono::microseconds(256 * 1000000 / 48000);
            std::this_thread::sleep_until(next);
        }
    });
    int64_t total_ns = 0;
    int runs = 0;
    for (auto _ : state) {
        snd_stop_tag(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + runs % 7 * 3));
        first_sound_ns.store(0);
        auto t0 = clock::now();
        armed.store(true);
        snd_play(0, 0, 255, 0);
        while (first_sound_ns.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int64_t ns = first_sound_ns.load() - t0.time_since_epoch().count();
        total_ns += ns;
        runs++;
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
    }
    running.store(false);
    device.join();
    host_audio_end();
    state.counters["ms"] = runs ? static_cast<double>(total_ns) / runs / 1e6 : 0;
}
BENCHMARK(BM_PlayToOutputDevice)->UseManualTime()->Iterations(30);

} // namespace
