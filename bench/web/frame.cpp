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

// Milliseconds of `n` calls of `step`.
template <typename Step> double batch_ms(Step step, int n) {
    const double start = emscripten_get_now();
    for (int i = 0; i < n; i++) step();
    return emscripten_get_now() - start;
}

// How many calls of `step` take about BATCH_MS.
constexpr double BATCH_MS = 5.0;
template <typename Step> int batch_size(Step step) {
    int n = 1;
    while (n < (1 << 24) && batch_ms(step, n) < BATCH_MS) n *= 2;
    return n;
}

} // namespace

// The frame pass and the yardstick (a warm 64000-byte copy) paired as
// bench/anchor.h pairs them natively: batches of each in turn, each about
// BATCH_MS long (the page's clock is coarse), each side's figure its best
// batch, so that a busy moment cannot flatter either.
int main() {
    setup_editor();
    std::vector<uint8_t> from(64000, 7), to(64000, 1);
    volatile uint8_t sink = 0;
    int i = 0;
    auto copy = [&] {
        std::memcpy(to.data(), from.data(), from.size());
        sink = sink + to[static_cast<size_t>(i++) * 31 % 64000];
    };
    auto pass = [&] {
        editor_frame_pass();
        sink = sink + back_buffer->pixels()[0];
    };
    const int copies = batch_size(copy), passes = batch_size(pass);
    constexpr int PAIRS = 50;
    double copy_ns = 1e18, frame_ns = 1e18;
    for (int k = 0; k < PAIRS; k++) {
        frame_ns = std::min(frame_ns, batch_ms(pass, passes) * 1e6 / passes);
        copy_ns = std::min(copy_ns, batch_ms(copy, copies) * 1e6 / copies);
    }
    std::printf("frame_pass_ns=%.0f copy_ns=%.1f ratio=%.2f\n", frame_ns, copy_ns,
                frame_ns / copy_ns);
    return 0;
}
