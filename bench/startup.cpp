// startup.cpp -- start-up of the real program to its first shown frame
// (headless, on the generated data set), and one frame of the fixed layout
// composed and shown in-process.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "platform/host.h"
#include "tiles/tiles.h"

namespace {

std::filesystem::path build_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    std::filesystem::path data = build_dir() / "data";
    if (!std::filesystem::exists(data / "v3maped.ndb")) {
        state.SkipWithError("no generated data set in build/data");
        return;
    }
    std::filesystem::path script = std::filesystem::temp_directory_path() / "v3bench_quit.txt";
    std::ofstream(script) << "@f1 quit\n";
    std::string command = "cd '" + data.string() + "' && '" + (build_dir() / "v3maped").string() +
                          "' --headless --fps=0 -skip --script='" + script.string() +
                          "' >/dev/null 2>&1";
    for (auto _ : state) {
        int status = std::system(command.c_str());
        if (status != 0) {
            state.SkipWithError("the program did not end with status 0");
            break;
        }
    }
    std::filesystem::remove(script);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// Sets up just what a frame of the fixed layout needs, without data files.
void setup_layout() {
    static bool done = false;
    if (done) return;
    done = true;
    static char arg0[] = "bench", arg1[] = "--headless", arg2[] = "--fps=0";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
    host_start(argc, argv);
    gfx_set_mode13();
    gfx_init();
    back_buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    tile_set = new uint8_t[TILESET_BUFFER_BYTES]();
    strip_image = new uint8_t[STRIP_IMAGE_BYTES]();
    menubar_image = new uint8_t[MENUBAR_IMAGE_BYTES]();
    // The composed frame's pointer is drawn translucently through these.
    pointer_scratch = gfx_create_bitmap(16, 16);
    blend_table = new uint8_t[BLEND_TABLE_BYTES]();
    for (size_t i = 0; i < TILESET_BUFFER_BYTES; ++i) tile_set[i] = static_cast<uint8_t>(i * 7);
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = static_cast<uint8_t>((x + y) % 80);
    app_paint_strip();
    app_paint_menu_bar();
    editor.scroll_dx = 5;
    editor.scroll_dy = 3;
}

void BM_LayoutFrame(benchmark::State& state) {
    setup_layout();
    for (auto _ : state) {
        editor_compose_frame();
        view_present();
        benchmark::DoNotOptimize(back_buffer->pixels()[0]);
    }
}
BENCHMARK(BM_LayoutFrame);

} // namespace
