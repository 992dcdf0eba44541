// screens.cpp -- the editor's buffers and a scripted headless host for the
// screen tests.
#include "tests/screens/screens.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "platform/core.h"
#include "platform/script.h"
#include "tiles/tiles.h"

namespace screens {

namespace {

// Gives the screen tests known pictures in the editor's global buffers and a headless host to run
// against. SetUp starts the host, fills the buffers and points the globals at them; play then
// hands over a script, and the tests read back frames and pixels. These vectors outlive each test,
// so SetUp must refill whatever a test may have changed.
std::vector<uint8_t> tiles(TILESET_BUFFER_BYTES);
std::vector<uint8_t> blend(BLEND_TABLE_BYTES);
std::vector<uint8_t> strip(STRIP_IMAGE_BYTES);
std::vector<uint8_t> menu_bar(MENUBAR_IMAGE_BYTES);
std::vector<uint8_t> menu(MENU_IMAGE_BYTES);

// Takes the pointer by reference so that the global itself is set. An existing bitmap is reused
// whatever size is asked for, so repeated SetUp calls create no more.
Bitmap* make_once(Bitmap*& bitmap, int width, int height) {
    if (!bitmap)
        bitmap = gfx_create_bitmap(static_cast<int16_t>(width), static_cast<int16_t>(height));
    return bitmap;
}

} // namespace

void Screens::SetUp() {
    host_core_reset();
    HostOptions options;
    options.headless = true;
    host_core_begin(options, host_make_headless_backend(), true);
    // The mouse driver starts as the editor's reset leaves it (pointer hidden,
    // at the centre). Nothing here polls the host, so the script's end is
    // counted from the end of the script that play() begins.
    host_set_video_mode(HOST_MODE_13H);

    make_once(back_buffer, BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    make_once(snapshot_bitmap, BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    make_once(shade_brush, 16, 16);
    make_once(pointer_scratch, 16, 16);
    // The bitmap is kept from test to test, so old drawing has to be wiped here.
    std::memset(back_buffer->pixels(), 0, BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT);
    std::memset(shade_brush->pixels(), 8, 256);

    for (int t = 0; t < TILE_COUNT; ++t)
        for (int p = 0; p < TILE_BYTES; ++p)
            tiles[t * TILE_BYTES + p] = tile_pixel(t, p % TILE_SIZE, p / TILE_SIZE);
    tile_set = tiles.data();
    // Each entry is the low byte of its own index: entry 0x0325 holds 0x25.
    for (size_t i = 0; i < blend.size(); ++i) blend[i] = static_cast<uint8_t>(i & 0xFF);
    blend_table = blend.data();
    // Shading adds one to a colour, and the cast wraps 255 round to 0.
    for (int c = 0; c < 256; ++c) shade_table[c] = static_cast<uint8_t>(c + 1);
    std::fill(strip.begin(), strip.end(), STRIP_COLOUR);
    strip_image = strip.data();
    std::fill(menu_bar.begin(), menu_bar.end(), MENU_BAR_COLOUR);
    menubar_image = menu_bar.data();
    menu_image = menu.data();
    // Keeps the map to tiles 0 to 79, with neighbours that differ: cell (50, 35) gets 85 % 80 = 5.
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = static_cast<uint8_t>((x + y) % 80);

    editor = EditorState{};
    sound_on = 0;
    cga_tiles = false;
    gfx_set_target(back_buffer);
}

void Screens::TearDown() {
    // Only the host is reset; the bitmaps and the globals stay as the test left them.
    host_core_reset();
}

void Screens::play(const std::vector<std::string>& lines) {
    std::vector<ScriptEvent> events;
    for (const std::string& line : lines) {
        ScriptEvent e;
        std::string error;
        EXPECT_EQ(host_script_parse_line(line, e, error), ScriptLine::EVENT) << line << error;
        events.push_back(e);
    }
    host_script_begin(std::move(events));
}

int64_t Screens::frames() {
    return host_frames_shown();
}

uint8_t Screens::screen_at(int x, int y) {
    // Reads video memory, not the back buffer. There is no range check: an x of SCREEN_WIDTH gives
    // the first pixel of the next row.
    return VIDEO_MEMORY[y * SCREEN_WIDTH + x];
}

} // namespace screens
