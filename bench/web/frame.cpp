// frame.cpp -- the editor's frame pass in the browser beside a plain
// 64000-byte copy in the same page, as bench/editor.cpp measures them
// natively. Built with the browser build (build-web/bench.js); bench.html
// runs it and reads the one line it prints:
//   frame_pass_ns=N copy_ns=N ratio=N
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"
#include "bench/frame_fixture.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "gfx/gfx.h"
#include "platform/host.h"
#include "tiles/tiles.h"

namespace {

// What a frame pass needs, made in memory: the host headless and unpaced,
// the buffers, a tile set, a map, names and the fixed layout; the left
// button held over the map, so every pass draws the tile-name balloon (the
// same as bench/editor.cpp makes, for ratios that compare).
void setup_editor() {
    std::FILE* script = std::fopen("bench.txt", "w");
    std::fputs("@0 mouse 150 100\n@0 down left\n@1000000 up left\n", script);
    std::fclose(script);
    static char arg0[] = "bench", arg1[] = "--headless", arg2[] = "--fps=0",
                arg3[] = "--script=bench.txt";
    static char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    int argc = 4;
    host_start(argc, argv);
    bench::make_frame_fixture();
}

// Nanoseconds per call of `step`, over repeats doubled until they take a
// quarter of a second.
template <typename Step> double time_ns(Step step) {
    for (int n = 16;; n *= 2) {
        const double start = emscripten_get_now();
        for (int i = 0; i < n; i++) step();
        const double ms = emscripten_get_now() - start;
        if (ms >= 250.0) return ms * 1e6 / n;
    }
}

// The yardstick as bench/anchor.h measures it natively: the best of 40
// batches of 2000 warm copies, so that a busy moment cannot flatter the
// ratio.
double copy_ns() {
    constexpr int BATCH = 2000, TRIALS = 40;
    std::vector<uint8_t> from(64000, 7), to(64000, 1);
    volatile uint8_t sink = 0;
    double best = 1e18;
    for (int t = 0; t < TRIALS; t++) {
        const double start = emscripten_get_now();
        for (int i = 0; i < BATCH; i++) {
            std::memcpy(to.data(), from.data(), from.size());
            sink = sink + to[static_cast<size_t>(i) * 31 % 64000];
        }
        best = std::min(best, (emscripten_get_now() - start) * 1e6 / BATCH);
    }
    return best;
}

} // namespace

int main() {
    setup_editor();
    const double copy = copy_ns();
    volatile uint8_t sink = 0;
    const double frame_ns = time_ns([&] {
        editor_frame_pass();
        sink = sink + back_buffer->pixels()[0];
    });
    std::printf("frame_pass_ns=%.0f copy_ns=%.1f ratio=%.2f\n", frame_ns, copy, frame_ns / copy);
    return 0;
}
