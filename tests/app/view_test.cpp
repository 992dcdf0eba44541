// view_test.cpp -- drawing a map tile into the BackBuffer: the left and top
// edges skip what lies before them, and nothing lands outside the buffer; and
// the map view, kept between passes, drawing what a plain drawing of every
// cell gives.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/state.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "platform/core.h"
#include "tiles/tiles.h"

namespace {

TEST(ViewDrawTile, CopiesTheVisiblePartOnly) {
    static std::vector<uint8_t> tiles(TILESET_BUFFER_BYTES);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(1 + i % 251);
    tile_set = tiles.data();
    Bitmap* buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    ASSERT_NE(buffer, nullptr);
    back_buffer = buffer;

    struct Case {
        int i, j, tile, ox, oy;
    };
    const Case cases[] = {
        {0, 0, 5, 0, 8},      // inside
        {18, 12, 7, 0, 8},    // the last cell, in the margin rows 200..215
        {0, 0, 9, -5, 8},     // left columns skipped
        {0, 0, 9, 3, -20},    // top rows skipped (4 rows left)
        {0, 0, 3, -16, 8},    // wholly left: nothing
        {2, 0, 1, 278, 8},    // x 310..325: cut at 319, no wrap into the next row
        {0, 13, 2, 0, 8},     // y 216..231: cut at row 219
        {30, 0, 4, 0, 8},     // wholly right: nothing
        {0, 0, 255, -3, 215}, // the last tile at the bottom left corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.i << "," << c.j << " tile " << c.tile << " at " << c.ox << "," << c.oy);
        uint8_t* pixels = buffer->pixels();
        std::fill(pixels, pixels + BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT + 1, 0);
        view_draw_tile(c.i, c.j, c.tile, c.ox, c.oy);

        std::vector<uint8_t> want(BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT, 0);
        int px = c.ox + 16 * c.i, py = c.oy + 16 * c.j;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (px + x >= 0 && px + x < 320 && py + y >= 0 && py + y < 220)
                    want[(py + y) * 320 + px + x] = tiles[c.tile * 256 + y * 16 + x];
        int wrong = 0;
        for (size_t k = 0; k < want.size(); ++k) wrong += pixels[k] != want[k];
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(pixels[want.size()], 0); // the spare byte
    }
    back_buffer = nullptr;
    tile_set = nullptr;
    gfx_free_bitmap(buffer);
}

// Through a random run of passes (the view scrolled, moved and reshaped,
// cells painted, tiles animated or written, the BackBuffer scribbled on in
// between), each pass leaves the BackBuffer as drawing every cell over it
// one by one does: the map view, and with view_draw_map_before_strip (with
// the grid's lines XORed pixel by pixel, or not) the frame once the strip and
// the menu bar are pasted.
TEST(ViewDrawMap, MatchesDrawingEveryCell) {
    host_core_reset();
    static std::vector<uint8_t> tiles(TILESET_BUFFER_BYTES);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(i * 7 % 253);
    tile_set = tiles.data();
    tiles_mark_changed(0, TILE_COUNT);
    std::vector<uint8_t> strip(STRIP_IMAGE_BYTES, 3), bar(MENUBAR_IMAGE_BYTES, 4);
    strip_image = strip.data();
    menubar_image = bar.data();
    Bitmap* buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    back_buffer = buffer;
    editor = EditorState{};
    editor.frame_limiter = 1 << 30; // no animation inside the passes
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) map_cell(x, y) = static_cast<uint8_t>((x * 3 + y) % 80);

    uint32_t seed = 99;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    const int size = BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT;
    std::vector<uint8_t> want(static_cast<size_t>(size));
    for (int pass = 0; pass < 3000; ++pass) {
        switch (rnd(12)) {
        case 0:
            editor.scroll_dx = rnd(17);
            break;
        case 1:
            editor.scroll_dy = rnd(17);
            break;
        case 2:
            editor.view_x = rnd(MAP_SIZE);
            break;
        case 3:
            editor.view_y = rnd(MAP_SIZE);
            break;
        case 4:
            // Now and then another shape, mostly the usual one.
            editor.view_cols = rnd(3) ? 19 : rnd(24);
            editor.view_rows = rnd(3) ? 13 : rnd(17);
            editor.view_left = rnd(3) ? 0 : rnd(60) - 30;
            editor.view_top = rnd(3) ? 8 : rnd(60) - 30;
            break;
        case 5:
            map_cell(rnd(MAP_SIZE), rnd(MAP_SIZE)) = static_cast<uint8_t>(rnd(256));
            break;
        case 6:
            tiles_frame_swap();
            break;
        case 7:
            tiles_flow_step();
            break;
        case 8: {
            const int t = rnd(80);
            tile_set[t * TILE_BYTES + rnd(TILE_BYTES)] = static_cast<uint8_t>(rnd(256));
            tiles_mark_changed(t, 1);
            break;
        }
        default:
            break;
        }
        // Whatever the frame held before: scribbles of the last pass.
        for (int k = 0; k < 20; ++k) buffer->pixels()[rnd(size)] = static_cast<uint8_t>(rnd(256));
        std::copy(buffer->pixels(), buffer->pixels() + size, want.begin());
        const int ox = editor.view_left - editor.scroll_dx, oy = editor.view_top - editor.scroll_dy;
        for (int j = 0; j < editor.view_rows; ++j)
            for (int i = 0; i < editor.view_cols; ++i) {
                const int tile =
                    map_cell((editor.view_x + i) % MAP_SIZE, (editor.view_y + j) % MAP_SIZE);
                for (int r = 0; r < 16; ++r)
                    for (int c = 0; c < 16; ++c) {
                        const int x = ox + 16 * i + c, y = oy + 16 * j + r;
                        if (x >= 0 && x < 320 && y >= 0 && y < 220)
                            want[static_cast<size_t>(y * 320 + x)] =
                                tile_set[tile * 256 + r * 16 + c];
                    }
            }
        const bool before_strip = rnd(2) == 0;
        const bool grid = before_strip && rnd(2) == 0;
        if (grid) {
            auto flip = [&](int x, int y) {
                if (x >= 0 && x < 320 && y >= 0 && y < 220)
                    want[static_cast<size_t>(y * 320 + x)] ^= GRID_COLOUR;
            };
            for (int i = 0; i < GRID_COLUMNS; ++i)
                for (int y = GRID_TOP; y <= GRID_BOTTOM; ++y) flip(16 * i - editor.scroll_dx, y);
            for (int i = 0; i < GRID_ROWS; ++i)
                for (int x = 0; x < 320; ++x) flip(x, 16 * i - editor.scroll_dy + 8);
        }
        if (before_strip)
            view_draw_map_before_strip(editor.view_cols, editor.view_rows, editor.view_left,
                                       editor.view_top, grid);
        else
            view_draw_map(editor.view_cols, editor.view_rows, editor.view_left, editor.view_top);
        if (before_strip) {
            view_paste_strip_and_menu_bar();
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    if (y < 8 || x >= 288) want[static_cast<size_t>(y * 320 + x)] = y < 8 ? 4 : 3;
        }
        ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer->pixels()))
            << "pass " << pass << (before_strip ? " before the strip" : "")
            << (grid ? " with the grid" : "");
    }
    back_buffer = nullptr;
    tile_set = nullptr;
    strip_image = nullptr;
    menubar_image = nullptr;
    gfx_free_bitmap(buffer);
}

// The cursor tile drawn eight pixels at a time covers what drawing it pixel
// by pixel covers: every pixel but colour 0, at any position, cut at the
// screen's sides and the BackBuffer's top and bottom.
TEST(ViewFloatingTile, KeyedCopyMatchesThePixels) {
    static std::vector<uint8_t> tiles(TILESET_BUFFER_BYTES);
    uint32_t seed = 21;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (uint8_t& p : tiles) p = static_cast<uint8_t>(rnd(3) == 0 ? 0 : rnd(256));
    tile_set = tiles.data();
    Bitmap* buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    back_buffer = buffer;
    const int size = BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT;
    std::vector<uint8_t> want(static_cast<size_t>(size));
    for (int trial = 0; trial < 2000; ++trial) {
        for (int i = 0; i < size; i += 97) buffer->pixels()[i] = static_cast<uint8_t>(rnd(256));
        std::copy(buffer->pixels(), buffer->pixels() + size, want.begin());
        const int x = rnd(360) - 20, y = rnd(260) - 20, tile = rnd(265);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const uint8_t p = tiles[static_cast<size_t>(tile * 256 + r * 16 + c)];
                if (p && x + c >= 0 && x + c < 320 && y + r >= 0 && y + r < 220)
                    want[static_cast<size_t>((y + r) * 320 + x + c)] = p;
            }
        view_draw_floating_tile(x, y, tile, FLOAT_KEYED);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer->pixels()))
            << "tile " << tile << " at " << x << "," << y;
    }
    back_buffer = nullptr;
    tile_set = nullptr;
    gfx_free_bitmap(buffer);
}

} // namespace
