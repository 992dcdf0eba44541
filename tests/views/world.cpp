// world.cpp -- the in-memory editor world of the map view tests.
#include "tests/views/world.h"

#include <gtest/gtest.h>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "platform/core.h"
#include "platform/script.h"
#include "tiles/tiles.h"

namespace viewstest {

namespace {

// The buffers are made once per process and shared by the tests, so pixels drawn by one test are
// still there in the next.
void allocate_once() {
    static bool done = false;
    if (done) return;
    done = true;
    back_buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    snapshot_bitmap = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    pointer_scratch = gfx_create_bitmap(TILE_SIZE, TILE_SIZE);
    shade_brush = gfx_create_bitmap(TILE_SIZE, TILE_SIZE);
    // Static, because the global pointers set below keep pointing into these vectors after the
    // function returns.
    static std::vector<uint8_t> tiles(TILESET_BUFFER_BYTES);
    // The flat 7 here and 9 below let a test recognise the strip and the menu bar on the screen.
    static std::vector<uint8_t> strip(STRIP_IMAGE_BYTES, 7);
    static std::vector<uint8_t> menubar(MENUBAR_IMAGE_BYTES, 9);
    static std::vector<uint8_t> blend(BLEND_TABLE_BYTES);
    // Blending gives the sprite's colour, so an overview pixel shows through.
    for (size_t i = 0; i < blend.size(); ++i) blend[i] = static_cast<uint8_t>(i & 0xFF);
    tile_set = tiles.data();
    strip_image = strip.data();
    menubar_image = menubar.data();
    blend_table = blend.data();
}

void start_display() {
    gfx_init();
    gfx_set_mode13();
    gfx_set_target(back_buffer);
}

} // namespace

// Needs tile_set, so reset_world or start_script has to run first. Tiles lie one after another,
// TILE_BYTES apart.
void fill_tiles(const std::function<uint8_t(int t, int x, int y)>& pixel) {
    for (int t = 0; t < TILE_COUNT; ++t)
        for (int y = 0; y < TILE_SIZE; ++y)
            for (int x = 0; x < TILE_SIZE; ++x)
                tile_set[t * TILE_BYTES + y * TILE_SIZE + x] = pixel(t, x, y);
}

void fill_map(const std::function<int(int x, int y)>& tile) {
    map_grid.fill(0);
    // A cell holds one byte, so a tile number keeps its low eight bits: 256 would be stored as 0.
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = static_cast<uint8_t>(tile(x, y));
}

// Nothing here clears the tiles or the map, so a test fills those it depends on.
void reset_world() {
    host_core_reset();
    allocate_once();
    editor = EditorState{};
    sound_on = 0;
    start_display();
}

void start_script(const std::vector<std::string>& lines) {
    reset_world();
    std::vector<ScriptEvent> events;
    for (size_t i = 0; i < lines.size(); ++i) {
        ScriptEvent event;
        std::string error;
        // A line that does not parse fails the test and returns at once, before the host or the
        // script has begun.
        ASSERT_EQ(host_script_parse_line(lines[i], event, error), ScriptLine::EVENT)
            << lines[i] << ": " << error;
        // Script lines are numbered from 1.
        event.line = static_cast<int>(i + 1);
        events.push_back(event);
    }
    HostOptions options;
    options.headless = true;
    host_core_begin(options, host_make_headless_backend(), true);
    host_script_begin(std::move(events));
    // Repeated because the call inside reset_world came before this host and its headless backend
    // were begun.
    start_display();
}

void set_probe(void (*probe)()) {
    // The probe is the quit handler itself, so a "quit" line in these scripts means a look at the
    // screen and does not end the view.
    host_set_quit_handler(probe);
}

} // namespace viewstest
