// editor.cpp -- the editor's main loop: one frame pass (compose, grid off and
// on, balloon, present; the mouse still, and moving) beside a plain
// 64000-byte copy, the map tools' fill of the whole map, paste of a
// whole-map block and largest rectangle, the undo and redo of a whole-map
// step, the composition alone, and the frames per second of the running
// editor, headless and unpaced, on the generated data set.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/anchor.h"
#include "bench/headless.h"

#include "app/state.h"
#include "bench/frame_fixture.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/tools.h"
#include "editor/undo.h"
#include "editor/view.h"
#include "gfx/gfx.h"
#include "platform/core.h"
#include "platform/host.h"
#include "tiles/tiles.h"

namespace {

// What a frame pass needs, made in memory: the host headless and unpaced,
// the buffers, a tile set, a map, names, and the fixed layout.
void setup_editor() {
    static bool done = false;
    if (done) return;
    done = true;
    // The left button is held over the map from the start, so every pass
    // draws the tile-name balloon; the far event keeps the script running.
    bench::start_headless("v3bench_frame.txt",
                          "@0 mouse 150 100\n@0 down left\n@1000000 up left\n");
    bench::make_frame_fixture();
}

void BM_PlainCopy64000(benchmark::State& state) {
    bench::copy_as_benchmark(state);
}
BENCHMARK(BM_PlainCopy64000);

// One pass of the main loop's frame with the balloon; the argument turns
// the grid on.
void BM_FramePass(benchmark::State& state) {
    setup_editor();
    editor.show_grid = static_cast<uint8_t>(state.range(0));
    bench::Copies copies(state);
    for (auto _ : copies) {
        editor_frame_pass();
        benchmark::DoNotOptimize(back_buffer->pixels()[0]);
    }
    editor.show_grid = 0;
}
BENCHMARK(BM_FramePass)->Arg(0)->Arg(1);

// The same pass with the mouse moving a few pixels between passes (the left
// button still held), round a loop over the map: the pointer and the balloon
// are drawn somewhere else at every pass, as while the user moves the mouse.
void BM_FramePassMoving(benchmark::State& state) {
    setup_editor();
    editor.show_grid = static_cast<uint8_t>(state.range(0));
    int step = 0;
    bench::Copies copies(state);
    for (auto _ : copies) {
        // 96 steps: right and down, then back.
        const int t = step < 48 ? step : 96 - step;
        host_sink().mouse_moved(110 + 2 * t, 80 + t);
        step = (step + 1) % 96;
        editor_frame_pass();
        benchmark::DoNotOptimize(back_buffer->pixels()[0]);
    }
    host_sink().mouse_moved(150, 100);
    editor.show_grid = 0;
}
BENCHMARK(BM_FramePassMoving)->Arg(0)->Arg(1);

// A frame pass (grid off, the balloon on), the second yardstick of the map
// tools' figures.
void frame_pass_step() {
    editor_frame_pass();
    benchmark::DoNotOptimize(back_buffer->pixels()[0]);
}

// The map tools at their largest, each as the editor runs it (an undo step
// around it): a fill of the whole map, taking turns between two tiles so
// every cell changes each time, and a paste of a 64 x 64 block, taking turns
// between two blocks. Both must take well under one frame pass.
void BM_ToolFillWholeMap(benchmark::State& state) {
    setup_editor();
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = 3;
    int tile = 4;
    bench::Copies copies(state, "frame_passes", frame_pass_step);
    for (auto _ : copies) {
        undo_map_step_begin();
        benchmark::DoNotOptimize(tool_flood_fill({10, 20}, tile));
        benchmark::DoNotOptimize(undo_map_step_end());
        tile = 7 - tile;
    }
    undo_clear();
}
BENCHMARK(BM_ToolFillWholeMap);

void BM_ToolPasteBlock64(benchmark::State& state) {
    setup_editor();
    undo_clear();
    tool_copy_block({0, 0, MAP_SIZE, MAP_SIZE}, {0, 0});
    int shift = 1;
    bench::Copies copies(state, "frame_passes", frame_pass_step);
    for (auto _ : copies) {
        undo_map_step_begin();
        benchmark::DoNotOptimize(tool_stamp({shift, 5}));
        benchmark::DoNotOptimize(undo_map_step_end());
        shift = 1 - shift;
    }
    tool_drop_block();
    undo_clear();
}
BENCHMARK(BM_ToolPasteBlock64);

// The largest rectangle the gesture makes (33 x 33, across the map's edges),
// taking turns between two tiles, with its undo step.
void BM_ToolFillRect33(benchmark::State& state) {
    setup_editor();
    undo_clear();
    int tile = 4;
    bench::Copies copies(state, "frame_passes", frame_pass_step);
    for (auto _ : copies) {
        undo_map_step_begin();
        benchmark::DoNotOptimize(tool_fill_rect({50, 40, 33, 33}, tile));
        benchmark::DoNotOptimize(undo_map_step_end());
        tile = 7 - tile;
    }
    undo_clear();
}
BENCHMARK(BM_ToolFillRect33);

// Ctrl-Z and Ctrl-Y of a tool's step that changed every cell.
void BM_ToolUndoRedoWholeMap(benchmark::State& state) {
    setup_editor();
    undo_clear();
    undo_map_step_begin();
    tool_fill_rect({0, 0, MAP_SIZE, MAP_SIZE}, map_cell(0, 0) == 9 ? 8 : 9);
    undo_map_step_end();
    bench::Copies copies(state, "frame_passes", frame_pass_step);
    for (auto _ : copies) {
        benchmark::DoNotOptimize(undo_undo());
        benchmark::DoNotOptimize(undo_redo());
    }
    undo_clear();
}
BENCHMARK(BM_ToolUndoRedoWholeMap);

void BM_ComposeFrame(benchmark::State& state) {
    setup_editor();
    bench::Copies copies(state);
    for (auto _ : copies) {
        editor_compose_frame();
        benchmark::DoNotOptimize(back_buffer->pixels()[0]);
    }
}
BENCHMARK(BM_ComposeFrame);

// The real program on the generated data set, headless with --fps=0: the
// opening zoom and FRAMES frames of the main loop with the mouse over the
// map, then Ctrl-Q. Reports frames per second of wall time.
void BM_RunningEditorUnpaced(benchmark::State& state) {
    const std::filesystem::path dir = bench::copy_data_set(state, "v3bench_editor");
    if (dir.empty()) return;
    constexpr int FRAMES = 3000;
    double seconds = 0;
    for (auto _ : state) {
        const double run = bench::run_editor_seconds(dir, FRAMES + 34);
        if (run < 0) {
            state.SkipWithError("the program did not end with status 0");
            break;
        }
        seconds += run;
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(FRAMES + 34) * state.iterations() / seconds);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RunningEditorUnpaced)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
