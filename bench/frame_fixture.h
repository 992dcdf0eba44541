// frame_fixture.h -- the editor's state for a frame pass, made in memory:
// the buffers, a tile set, a map, names and the fixed layout. The native
// benchmarks and the browser's benchmark page build the same one, so their
// ratios compare. The host must have been started (headless) before.
#pragma once

#include <cstdio>
#include <cstring>

#include "app/state.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "tiles/tiles.h"

namespace bench {

inline void make_frame_fixture() {
    gfx_set_mode13();
    gfx_init();
    back_buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    shade_brush = gfx_create_bitmap(16, 16);
    pointer_scratch = gfx_create_bitmap(16, 16);
    std::memset(shade_brush->pixels(), 8, 256);
    tile_set = new uint8_t[TILESET_BUFFER_BYTES]();
    strip_image = new uint8_t[STRIP_IMAGE_BYTES]();
    menubar_image = new uint8_t[MENUBAR_IMAGE_BYTES]();
    menu_image = new uint8_t[MENU_IMAGE_BYTES]();
    blend_table = new uint8_t[BLEND_TABLE_BYTES]();
    for (size_t i = 0; i < BLEND_TABLE_BYTES; ++i)
        blend_table[i] = static_cast<uint8_t>((i >> 8) / 2 + (i & 0xFF) / 2);
    for (int c = 0; c < 256; ++c) shade_table[c] = static_cast<uint8_t>(c / 2);
    for (size_t i = 0; i < TILESET_BUFFER_BYTES; ++i)
        tile_set[i] = static_cast<uint8_t>(1 + i * 7 % 255);
    for (int t = 0; t < TILE_NAME_COUNT; ++t)
        std::snprintf(tile_names[t].data(), TILE_NAME_BYTES, "Tile number %d\n", t);
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = static_cast<uint8_t>((x + y) % 80);
    gfx_set_target(back_buffer);
    app_paint_strip();
    app_paint_menu_bar();
    editor.scroll_dx = 5;
    editor.scroll_dy = 3;
}

} // namespace bench
