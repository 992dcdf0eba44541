// anchor.h -- the yardstick every figure of the benchmarks is given against:
// a copy of 64000 bytes (one frame to the screen) between two warm buffers,
// timed in this binary in this run. A Copies made before a benchmark's loop
// adds a counter "copies", the benchmark's time per iteration in such copies.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace bench {

// Seconds one warm 64000-byte memcpy takes: the best of many timed batches,
// so that a busy moment of the machine cannot make the yardstick slower and
// flatter every figure measured against it.
inline double anchor_seconds() {
    static const double seconds = [] {
        constexpr int BYTES = 64000, BATCH = 2000, TRIALS = 40;
        std::vector<uint8_t> from(BYTES, 7), to(BYTES, 1);
        double best = 1e9;
        for (int t = 0; t < TRIALS; ++t) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < BATCH; ++i) {
                std::memcpy(to.data(), from.data(), BYTES);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / BATCH);
        }
        return best;
    }();
    return seconds;
}

// Made just before a benchmark's loop: when the benchmark returns, it adds
// the counter "copies", the CPU time per iteration of this thread since it
// was made, in anchors.
class Copies {
  public:
    explicit Copies(benchmark::State& state) : state_(state), start_(thread_seconds()) {}
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    ~Copies() {
        if (state_.iterations() == 0) return;
        const double per_iteration =
            (thread_seconds() - start_) / static_cast<double>(state_.iterations());
        state_.counters["copies"] = per_iteration / anchor_seconds();
    }

  private:
    static double thread_seconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    benchmark::State& state_;
    double start_;
};

// The anchor's copy as a benchmark of its own, for a check of the yardstick:
// its "copies" come out at about 1.
inline void copy_as_benchmark(benchmark::State& state) {
    std::vector<uint8_t> from(64000, 7), to(64000);
    Copies copies(state);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Measures the anchor before the first benchmark starts its clock.
inline const double anchor_measured_early = anchor_seconds();

} // namespace bench
