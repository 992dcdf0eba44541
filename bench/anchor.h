// anchor.h -- the yardstick every figure of the benchmarks is given against:
// a copy of 64000 bytes (one frame to the screen) between two warm buffers,
// timed in this binary, paired in time with the work it measures.
//
// A benchmark loops over a Copies in place of its State:
//
//     bench::Copies copies(state);
//     for (auto _ : copies) { ...the work... }
//
// The loop runs the work in batches of about BATCH_SECONDS of this thread's
// CPU time, and after each batch, with Google Benchmark's clock paused, a
// batch of anchor copies lasting as long. Each side's figure is its best
// batch (per iteration, per copy), and the counter "copies" is the ratio of
// the two. Both sides are timed by the same clock, with the same estimator,
// in the same stretch of time: a busy moment of the machine slows one batch
// of each kind at most, and a busy spell slows both sides alike, so neither
// the work nor the yardstick is flattered. Every HOP_SECONDS of work the
// thread moves to the next processor (Hopper), so that both bests come from
// the quietest one. Google Benchmark's own time columns stay the plain mean
// over the run, the anchor batches left out.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <vector>

namespace bench {

constexpr int ANCHOR_BYTES = 64000;
// How long a batch of the work, and the anchor batch after it, lasts.
constexpr double BATCH_SECONDS = 200e-6;
// How much work is timed on one processor before the next one is taken.
constexpr double HOP_SECONDS = 4e-3;

// CPU seconds of this thread: time the machine gives to other programs
// does not count.
inline double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `n` anchor copies between the anchor's two buffers (warm after the first).
inline void anchor_copies(int64_t n) {
    static std::vector<uint8_t> from(ANCHOR_BYTES, 7), to(ANCHOR_BYTES, 1);
    for (int64_t i = 0; i < n; ++i) {
        std::memcpy(to.data(), from.data(), ANCHOR_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// A first guess at one copy's seconds, to size the anchor batches until
// they have measured it themselves.
inline double anchor_guess() {
    static const double seconds = [] {
        anchor_copies(64);
        double best = 1e9;
        for (int t = 0; t < 8; ++t) {
            const double start = thread_seconds();
            anchor_copies(64);
            best = std::min(best, (thread_seconds() - start) / 64);
        }
        return best;
    }();
    return seconds;
}

// The best per-step time of batches of a yardstick (the anchor's copy, or
// another step given), each as long as the batch of work it follows;
// `clock` is the one the work is timed by.
class Yardstick {
  public:
    explicit Yardstick(void (*step)() = nullptr, double (*clock)() = thread_seconds)
        : step_(step), clock_(clock) {}
    // One batch of about `seconds`, timed.
    void run(double seconds) {
        if (best_ >= 1e9 && step_) { // a first guess, and a warm step
            const double start = clock_();
            step_();
            best_ = clock_() - start;
        }
        const double guess = best_ < 1e9 ? best_ : anchor_guess();
        const int64_t n = std::max<int64_t>(1, std::llround(seconds / guess));
        const double start = clock_();
        if (step_)
            for (int64_t i = 0; i < n; ++i) step_();
        else
            anchor_copies(n);
        best_ = std::min(best_, (clock_() - start) / static_cast<double>(n));
    }
    double best() const { return best_; }

  private:
    void (*step_)();
    double (*clock_)();
    double best_ = 1e9;
};

// Moves this thread over the processors it may run on, one after another,
// and back to them all when it goes. On a shared machine one processor can
// be slower than the others for a while (another program on the same core):
// a benchmark that times its work and its anchor on each of them in turn
// takes its best batches from the quietest.
class Hopper {
  public:
    Hopper() {
        if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) return;
        kept_ = true;
        const int now = sched_getcpu();
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed_)) {
                if (cpu == now) next_ = count_;
                cpus_[static_cast<size_t>(count_++)] = cpu;
            }
    }
    Hopper(const Hopper&) = delete;
    Hopper& operator=(const Hopper&) = delete;
    ~Hopper() {
        if (kept_) sched_setaffinity(0, sizeof allowed_, &allowed_);
    }
    void hop() {
        if (count_ < 2) return;
        next_ = (next_ + 1) % count_;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus_[static_cast<size_t>(next_)], &one);
        sched_setaffinity(0, sizeof one, &one);
    }

  private:
    cpu_set_t allowed_;
    bool kept_ = false;
    std::array<int, CPU_SETSIZE> cpus_{};
    int count_ = 0, next_ = 0;
};

// Made just before a benchmark's loop, and looped over in place of the
// State; when the benchmark returns, it adds the counter "copies": the work's
// best batch per iteration over the anchor's best batch per copy. With a
// second yardstick `step` it also adds the counter `name`, the work in such
// steps, measured the same way (its batches follow the anchor's).
class Copies {
  public:
    explicit Copies(benchmark::State& state, const char* name = nullptr, void (*step)() = nullptr)
        : state_(state), name_(name), other_(step), other_step_(step) {}
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    ~Copies() {
        if (state_.iterations() == 0 || state_.error_occurred()) return;
        if (batches_ == 0) {
            state_.SkipWithError("the loop must run over the bench::Copies, not the State");
            return;
        }
        state_.counters["copies"] = best_ / anchor_.best();
        if (name_) state_.counters[name_] = best_ / other_.best();
    }

    struct Iterator {
        using Value = benchmark::State::StateIterator::Value;
        Copies* owner = nullptr;
        int64_t left = 0;
        Value operator*() const { return {}; }
        Iterator& operator++() {
            --left;
            return *this;
        }
        bool operator!=(const Iterator&) {
            if (left != 0) [[likely]]
                return true;
            return owner->next_batch(left);
        }
    };
    Iterator begin() { return {this, 0}; }
    Iterator end() { return {}; }

  private:
    // Ends the batch that ran (timing it and an anchor batch as long after
    // it) and starts the next one, of `left` iterations; false when the
    // benchmark has run enough.
    bool next_batch(int64_t& left) {
        if (size_ > 0) {
            const double took = thread_seconds() - start_;
            // Batches shorter than half the aim (the first few, while the
            // size is found) count only when no batch is longer.
            const bool full = took >= BATCH_SECONDS / 2, none_full = longest_ < BATCH_SECONDS / 2;
            if (full && none_full) { // the first full batch: forget the short ones
                best_ = 1e9;
                anchor_ = Yardstick();
                other_ = Yardstick(other_step_);
            }
            if (full || none_full) {
                best_ = std::min(best_, took / static_cast<double>(size_));
                if (!state_.error_occurred()) {
                    state_.PauseTiming();
                    anchor_.run(took);
                    if (name_) other_.run(took);
                    state_.ResumeTiming();
                }
                ++batches_;
                on_this_cpu_ += took;
                if (on_this_cpu_ >= HOP_SECONDS) {
                    hopper_.hop();
                    on_this_cpu_ = 0;
                }
            }
            longest_ = std::max(longest_, took);
            const double per = took / static_cast<double>(size_);
            size_ = std::clamp<int64_t>(std::llround(BATCH_SECONDS / per), 1, 2 * size_);
        } else {
            size_ = 1;
        }
        if (!state_.KeepRunningBatch(size_)) return false;
        left = size_;
        start_ = thread_seconds();
        return true;
    }

    benchmark::State& state_;
    const char* name_;
    Yardstick anchor_, other_;
    Hopper hopper_;
    void (*other_step_)();
    int64_t size_ = 0, batches_ = 0;
    double start_ = 0, best_ = 1e9, longest_ = 0, on_this_cpu_ = 0;
};

// The anchor's copy as a benchmark of its own, for a check of the yardstick
// and the pairing: its "copies" come out at about 1.
inline void copy_as_benchmark(benchmark::State& state) {
    std::vector<uint8_t> from(ANCHOR_BYTES, 7), to(ANCHOR_BYTES);
    Copies copies(state);
    for (auto _ : copies) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

} // namespace bench
