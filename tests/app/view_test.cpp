// view_test.cpp -- drawing a map tile into the BackBuffer: the left and top
// edges skip what lies before them, and nothing lands outside the buffer.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "editor/editor.h"
#include "editor/view.h"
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

} // namespace
