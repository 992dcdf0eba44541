// view.cpp -- composing the editor's frame: map tiles, floating tiles, the
// strip and menu bar, the pointer, edge scrolling and showing the frame.
#include "editor/view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"

namespace {

// Tiles 0..264 lie wholly inside the tile set buffer.
constexpr int LAST_WHOLE_TILE = static_cast<int>(TILESET_BUFFER_BYTES / TILE_BYTES) - 1;

// The chance of a frame swap of the animation: (rand() * 500) >> 15 < 40.
bool animation_chance() {
    return (app_rand() * 500) >> 15 < 40;
}

// Moves one axis of the view by `delta` pixels: past offset 16 (or below 0)
// the view steps to the next (or previous) cell, wrapping round the map.
void scroll_axis(int& offset, int& cell, int delta) {
    offset += delta;
    if (delta < 0 && offset < 0) {
        offset += VIEW_TILE;
        cell = cell - 1 < 0 ? MAP_SIZE - 1 : cell - 1;
    } else if (delta > 0 && offset > VIEW_TILE) {
        offset -= VIEW_TILE;
        cell = cell + 1 >= MAP_SIZE ? 0 : cell + 1;
    }
}

} // namespace

namespace {

// Copies tile `tile` opaquely into a 320 x 220 picture at (ox + 16i, oy + 16j),
// clipped to it.
void draw_cell(uint8_t* pixels, int i, int j, int tile, int ox, int oy) {
    int px = ox + VIEW_TILE * i;
    int py = oy + VIEW_TILE * j;
    int first_row = py < 0 ? -py : 0;
    int first_col = px < 0 ? -px : 0;
    // Normally nothing reaches past the BackBuffer (the margin rows take the
    // bottom overhang), but the view-geometry keys move the view, so the
    // right and bottom edges are kept too.
    int last_row = BACK_BUFFER_HEIGHT - py < VIEW_TILE ? BACK_BUFFER_HEIGHT - py : VIEW_TILE;
    int last_col = BACK_BUFFER_WIDTH - px < VIEW_TILE ? BACK_BUFFER_WIDTH - px : VIEW_TILE;
    if (first_col >= last_col || tile < 0 || tile >= TILE_COUNT) return;
    const uint8_t* source = tile_set + tile * TILE_BYTES;
    if (first_col == 0 && last_col == TILE_SIZE) {
        // The usual whole row: a fixed-size copy the compiler makes inline.
        for (int r = first_row; r < last_row; ++r)
            std::memcpy(pixels + (py + r) * BACK_BUFFER_WIDTH + px, source + r * TILE_SIZE,
                        TILE_SIZE);
        return;
    }
    for (int r = first_row; r < last_row; ++r)
        std::memcpy(pixels + (py + r) * BACK_BUFFER_WIDTH + px + first_col,
                    source + r * TILE_SIZE + first_col, last_col - first_col);
}

// Cuts the box [bx0, bx1) x [by0, by1) to the 320 x 220 picture, and gives
// the rows [top, end) of it that the grid's columns cross; false when
// nothing of the box is left.
bool clip_grid_box(int& bx0, int& by0, int& bx1, int& by1, int& top, int& end) {
    bx0 = std::max(bx0, 0);
    by0 = std::max(by0, 0);
    bx1 = std::min(bx1, BACK_BUFFER_WIDTH);
    by1 = std::min(by1, BACK_BUFFER_HEIGHT);
    if (bx0 >= bx1 || by0 >= by1) return false;
    top = std::max(by0, GRID_TOP);
    end = std::min(by1, GRID_BOTTOM + 1);
    return true;
}

// The grid's pixels inside the box [bx0, bx1) x [by0, by1) of a 320 x 220
// picture XORed with GRID_COLOUR: the columns x = 16i - dx (i 0..18) over
// rows 8..200 and the rows y = 16i - dy + 8 (i 0..12) over x 0..319, their
// crossings XORed twice.
void xor_grid(uint8_t* pixels, int dx, int dy, int bx0, int by0, int bx1, int by1) {
    int top, end;
    if (!clip_grid_box(bx0, by0, bx1, by1, top, end)) return;
    for (int i = 0; i < GRID_COLUMNS; ++i) {
        const int x = VIEW_TILE * i - dx;
        if (x < bx0 || x >= bx1) continue;
        for (int y = top; y < end; ++y) pixels[y * BACK_BUFFER_WIDTH + x] ^= GRID_COLOUR;
    }
    const uint64_t pattern = 0x0101010101010101ull * GRID_COLOUR;
    for (int i = 0; i < GRID_ROWS; ++i) {
        const int y = VIEW_TILE * i - dy + VIEW_TOP;
        if (y < by0 || y >= by1) continue;
        uint8_t* row = pixels + y * BACK_BUFFER_WIDTH;
        int x = bx0;
        for (; x + 8 <= bx1; x += 8) {
            uint64_t v;
            std::memcpy(&v, row + x, 8);
            v ^= pattern;
            std::memcpy(row + x, &v, 8);
        }
        for (; x < bx1; ++x) row[x] ^= GRID_COLOUR;
    }
}

// Adds to `rows` the rows in which xor_grid over the same box changes pixels.
void add_grid_rows(RowSet& rows, int dx, int dy, int bx0, int by0, int bx1, int by1) {
    int top, end;
    if (!clip_grid_box(bx0, by0, bx1, by1, top, end)) return;
    for (int i = 0; i < GRID_COLUMNS; ++i) {
        const int x = VIEW_TILE * i - dx;
        if (x >= bx0 && x < bx1 && top < end) {
            rows.add(top, end);
            break;
        }
    }
    for (int i = 0; i < GRID_ROWS; ++i) {
        const int y = VIEW_TILE * i - dy + VIEW_TOP;
        if (y >= by0 && y < by1) rows.add(y, y + 1);
    }
}

// The map layer: the view's cells as they were last drawn, in a picture of
// the BackBuffer's size, with what they were drawn from. A pass draws again
// only the cells whose tile number or tile pixels changed, or all of them
// when the view moved or changed its shape; then it copies the rectangle
// the cells cover into the BackBuffer. With the grid, its pixels inside the
// cells are kept XORed into the layer; the others are XORed into the
// BackBuffer at each pass.
constexpr int LAYER_MAX_COLS = BACK_BUFFER_WIDTH / VIEW_TILE + 2;
constexpr int LAYER_MAX_ROWS = BACK_BUFFER_HEIGHT / VIEW_TILE + 2;

struct MapLayer {
    alignas(64)
        std::array<uint8_t, static_cast<size_t>(BACK_BUFFER_WIDTH) * BACK_BUFFER_HEIGHT> pixels{};
    bool drawn = false;
    int cols = 0, rows = 0, origin_x = 0, origin_y = 0;
    int view_x = 0, view_y = 0, width = 0, height = 0;
    const uint8_t* tiles = nullptr;
    uint64_t tiles_seen = 0; // tiles_change_count when the cells were drawn
    bool grid = false;
    int dx = 0, dy = 0;                                           // the grid's offsets
    std::array<uint8_t, LAYER_MAX_COLS * LAYER_MAX_ROWS> cells{}; // [i * rows + j]
};
MapLayer layer;

// True when the n bytes at a and b are the same; eight at a time (the last
// eight overlapping) for the columns of a view, 13 cells as a rule.
bool same_bytes(const uint8_t* a, const uint8_t* b, int n) {
    if (n < 8) {
        int differ = 0;
        for (int k = 0; k < n; ++k) differ |= a[k] ^ b[k];
        return differ == 0;
    }
    uint64_t differ = 0;
    for (int k = 0;; k += 8) {
        if (k + 8 > n) k = n - 8;
        uint64_t wa, wb;
        std::memcpy(&wa, a + k, 8);
        std::memcpy(&wb, b + k, 8);
        differ |= wa ^ wb;
        if (k + 8 >= n) break;
    }
    return differ == 0;
}

// Brings the layer up to date with the map, the tiles and the view. Flags
// in changed_rows the rows of the cells it draws again; false when the view
// moved or changed its shape (every cell is drawn again).
bool update_layer(int cols, int rows, int origin_x, int origin_y, bool grid, RowSet& changed_rows) {
    const int vx = editor.view_x, vy = editor.view_y, width = map_width, height = map_height;
    const int dx = editor.scroll_dx, dy = editor.scroll_dy;
    const bool same_view = layer.drawn && layer.cols == cols && layer.rows == rows &&
                           layer.origin_x == origin_x && layer.origin_y == origin_y &&
                           layer.view_x == vx && layer.view_y == vy && layer.width == width &&
                           layer.height == height && layer.tiles == tile_set &&
                           layer.grid == grid && (!grid || (layer.dx == dx && layer.dy == dy));
    const bool tiles_same = same_view && layer.tiles_seen == tiles_change_count;
    uint8_t* pixels = layer.pixels.data();
    uint8_t* cell = layer.cells.data();
    // Column by column, as the map holds its cells.
    const bool column_whole = vy >= 0 && vy + rows <= height; // no wrap down a column
    for (int i = 0; i < cols; ++i, cell += rows) {
        const int x = wrap_once(vx + i, width);
        if (tiles_same && column_whole) {
            // The usual pass: nothing changed in this column of the view.
            if (same_bytes(&map_cell(x, vy), cell, rows)) continue;
        }
        for (int j = 0; j < rows; ++j) {
            const uint8_t tile = map_cell(x, wrap_once(vy + j, height));
            if (tiles_same && cell[j] == tile) continue;
            if (same_view && cell[j] == tile && tile_changed_at[tile] <= layer.tiles_seen) continue;
            cell[j] = tile;
            draw_cell(pixels, i, j, tile, origin_x, origin_y);
            const int px = origin_x + VIEW_TILE * i, py = origin_y + VIEW_TILE * j;
            if (grid) xor_grid(pixels, dx, dy, px, py, px + VIEW_TILE, py + VIEW_TILE);
            changed_rows.add(py, std::min(py + VIEW_TILE, BACK_BUFFER_HEIGHT));
        }
    }
    layer.drawn = true;
    layer.cols = cols;
    layer.rows = rows;
    layer.origin_x = origin_x;
    layer.origin_y = origin_y;
    layer.view_x = vx;
    layer.view_y = vy;
    layer.width = width;
    layer.height = height;
    layer.tiles = tile_set;
    layer.tiles_seen = tiles_change_count;
    layer.grid = grid;
    layer.dx = dx;
    layer.dy = dy;
    return same_view;
}

// Draws every cell straight into the BackBuffer: for views larger than the
// layer keeps.
void draw_cells(int cols, int rows, int origin_x, int origin_y) {
    const int vx = editor.view_x, vy = editor.view_y, width = map_width, height = map_height;
    uint8_t* pixels = back_buffer->pixels();
    for (int j = 0; j < rows; ++j) {
        const int y = wrap_once(vy + j, height);
        for (int i = 0; i < cols; ++i)
            draw_cell(pixels, i, j, map_cell(wrap_once(vx + i, width), y), origin_x, origin_y);
    }
}

// Copies n bytes in 32-byte pieces, the last one overlapping the one before:
// rows of a few hundred bytes go faster so than through a library call or a
// string instruction for each.
void copy_row(uint8_t* to, const uint8_t* from, int n) {
    if (n < 32) {
        std::memcpy(to, from, static_cast<size_t>(n));
        return;
    }
    int k = 0;
    for (; k + 32 <= n; k += 32) std::memcpy(to + k, from + k, 32);
    if (k < n) std::memcpy(to + n - 32, from + n - 32, 32);
}

// The frame the main loop's passes keep between them. The BackBuffer still
// holds the frame a pass showed when the next one begins, and the screen
// shows it, unless something drew where these records cannot see. A pass
// then brings back from the layer only the rows drawn over since (the
// BackBuffer's row marks, kept by every drawing call) and those of the cells
// the layer drew again, and shows only those rows and the rows drawn during
// the pass. Anything else (a view or a tool running its own loop, another
// frame shown, a menu or the tile strip's icons at work, the view moved, a
// key) lets the next pass bring back and show the whole frame.
enum class PassStage { NONE, BEGUN, MAP_DRAWN };
struct KeptFrame {
    PassStage stage = PassStage::NONE;
    bool kept = false;           // the last pass's frame is in the BackBuffer and on the screen
    bool reuse = false;          // this pass brings that frame up to date
    bool broken = false;         // something this pass cannot follow drew during it
    uint64_t screen_changes = 0; // gfx_screen_changes once the last pass showed its frame
    RowSet rows;                 // rows this pass brings back
};
KeptFrame frame;

// Something the kept frame cannot follow has drawn (or is about to).
void frame_break() {
    frame.kept = false;
    frame.reuse = false;
    if (frame.stage != PassStage::NONE) frame.broken = true;
}

// Marks the BackBuffer's rows y0 <= y < y1 as drawn.
void mark_rows(int64_t y0, int64_t y1) {
    gfx_mark_written(back_buffer->pixels(), y0 * BACK_BUFFER_WIDTH, y1 * BACK_BUFFER_WIDTH);
}

// The map view through the layer (with the grid's lines when asked), then
// the mouse and the pacing counters. With strip_follows the caller pastes the
// strip and the menu bar before anything reads the frame: the rows they cover
// may then go over whole when the cells reach the strip, what they bring
// beside the cells being pasted over. The first call of a pass that keeps
// its frame brings back only the rows the pass needs.
void draw_map(int cols, int rows, int ox, int oy, bool strip_follows, bool grid) {
    const bool pass_map = frame.stage == PassStage::BEGUN;
    if (pass_map)
        frame.stage = PassStage::MAP_DRAWN;
    else
        frame_break();
    const int origin_x = ox - editor.scroll_dx;
    const int origin_y = oy - editor.scroll_dy;
    const int dx = editor.scroll_dx, dy = editor.scroll_dy;
    if (cols > LAYER_MAX_COLS || rows > LAYER_MAX_ROWS || cols <= 0 || rows <= 0) {
        frame.reuse = false;
        draw_cells(cols, rows, origin_x, origin_y);
        if (grid)
            xor_grid(back_buffer->pixels(), dx, dy, 0, 0, BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    } else {
        if (!update_layer(cols, rows, origin_x, origin_y, grid, frame.rows)) frame.reuse = false;
        // The cells cover one rectangle, cut to the BackBuffer.
        const int x0 = std::max(origin_x, 0);
        const int x1 = static_cast<int>(
            std::min<int64_t>(int64_t{origin_x} + int64_t{VIEW_TILE} * cols, BACK_BUFFER_WIDTH));
        const int y0 = std::max(origin_y, 0);
        const int y1 = static_cast<int>(
            std::min<int64_t>(int64_t{origin_y} + int64_t{VIEW_TILE} * rows, BACK_BUFFER_HEIGHT));
        uint8_t* pixels = back_buffer->pixels();
        const uint8_t* from = layer.pixels.data();
        const bool whole_rows =
            x0 == 0 && (x1 == BACK_BUFFER_WIDTH || (strip_follows && x1 >= STRIP.x));
        // Down to the screen's last row, the strip's and the menu bar's extent.
        const int whole_end = x1 == BACK_BUFFER_WIDTH ? y1 : std::min(y1, SCREEN_HEIGHT);
        const int top = std::min(y0, y1), bottom = std::max(y0, y1);
        // The rows lo <= y < hi of the view.
        const auto bring_rows = [&](int lo, int hi) {
            int y = std::max(y0, lo);
            if (whole_rows) {
                const int end = std::min(whole_end, hi);
                if (y < end)
                    std::memcpy(pixels + y * BACK_BUFFER_WIDTH, from + y * BACK_BUFFER_WIDTH,
                                static_cast<size_t>(end - y) * BACK_BUFFER_WIDTH);
                y = std::max(y, end);
            }
            const int stop = std::min(y1, hi);
            if (x0 < x1)
                for (; y < stop; ++y)
                    copy_row(pixels + y * BACK_BUFFER_WIDTH + x0, from + y * BACK_BUFFER_WIDTH + x0,
                             x1 - x0);
            if (grid) {
                // The grid beyond the cells: above, below, left and right of them.
                xor_grid(pixels, dx, dy, 0, lo, BACK_BUFFER_WIDTH, std::min(top, hi));
                xor_grid(pixels, dx, dy, 0, std::max(bottom, lo), BACK_BUFFER_WIDTH, hi);
                xor_grid(pixels, dx, dy, 0, std::max(top, lo), std::min(x0, x1),
                         std::min(bottom, hi));
                xor_grid(pixels, dx, dy, std::max(x0, x1), std::max(top, lo), BACK_BUFFER_WIDTH,
                         std::min(bottom, hi));
            }
        };
        if (frame.reuse && grid) {
            // The grid's lines beyond the cells over pixels that no pass
            // draws anew change at every pass (the XOR undoes itself): their
            // rows are brought back at every pass, as composing the whole
            // frame does.
            const int right_top = whole_rows ? std::max(top, whole_end) : top;
            add_grid_rows(frame.rows, dx, dy, 0, 0, BACK_BUFFER_WIDTH, top);
            add_grid_rows(frame.rows, dx, dy, 0, bottom, BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
            add_grid_rows(frame.rows, dx, dy, 0, top, std::min(x0, x1), bottom);
            add_grid_rows(frame.rows, dx, dy, std::max(x0, x1), right_top, BACK_BUFFER_WIDTH,
                          bottom);
        }
        if (frame.reuse)
            frame.rows.for_each_run(BACK_BUFFER_HEIGHT, bring_rows);
        else
            bring_rows(0, BACK_BUFFER_HEIGHT);
    }
    input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);

    editor.loop_count += 1;
    editor.scroll_phase += 1;
    if (editor.scroll_phase > editor.scroll_rate) editor.scroll_phase = 0;
    if (editor.loop_count > editor.frame_limiter) {
        editor.loop_count = 0;
        // The animation changes the tile set's pixels, never the map.
        if (animation_chance()) {
            tiles_frame_swap();
            tiles_row_wiggle();
        }
        tiles_flow_step();
    }
}

} // namespace

void view_draw_tile(int i, int j, int tile, int ox, int oy) {
    draw_cell(back_buffer->pixels(), i, j, tile, ox, oy);
    const int64_t py = int64_t{oy} + int64_t{VIEW_TILE} * j;
    mark_rows(py, py + VIEW_TILE);
}

void view_draw_map(int cols, int rows, int ox, int oy) {
    draw_map(cols, rows, ox, oy, false, false);
}

void view_draw_map_before_strip(int cols, int rows, int ox, int oy, bool grid) {
    draw_map(cols, rows, ox, oy, true, grid);
}

void view_draw_floating_tile(int x, int y, int tile, FloatingTileMode mode) {
    if (tile < 0 || tile > LAST_WHOLE_TILE) return;
    const uint8_t* source = tile_set + tile * TILE_BYTES;
    if (mode == FLOAT_BLENDED) {
        std::memcpy(pointer_scratch->pixels(), source, TILE_BYTES);
        gfx_put_mapped(x, y, pointer_scratch, blend_table, MAP_BLEND);
        return;
    }
    uint8_t* pixels = back_buffer->pixels();
    mark_rows(y, int64_t{y} + TILE_SIZE);
    const bool whole_rows = x >= 0 && x <= SCREEN_WIDTH - TILE_SIZE;
    for (int row = 0; row < TILE_SIZE; ++row) {
        const int sy = y + row;
        if (sy < 0 || sy >= BACK_BUFFER_HEIGHT) continue;
        const uint8_t* from = source + row * TILE_SIZE;
        uint8_t* line = pixels + sy * BACK_BUFFER_WIDTH;
        if (whole_rows) {
            uint8_t* to = line + x;
            // Eight pixels at a time: each byte of the mask is 0xFF where
            // the tile's pixel is not 0.
            for (int k = 0; k < TILE_SIZE; k += 8) {
                uint64_t tile_word, frame_word;
                std::memcpy(&tile_word, from + k, 8);
                std::memcpy(&frame_word, to + k, 8);
                constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
                const uint64_t inked = (((tile_word & LOW7) + LOW7) | tile_word) & ~LOW7;
                const uint64_t mask = (inked >> 7) * 0xFF;
                frame_word = (frame_word & ~mask) | (tile_word & mask);
                std::memcpy(to + k, &frame_word, 8);
            }
            continue;
        }
        for (int col = 0; col < TILE_SIZE; ++col) {
            const int sx = x + col;
            if (sx < 0 || sx >= SCREEN_WIDTH) continue;
            if (from[col] != 0) line[sx] = from[col];
        }
    }
}

int view_mouse_in(int x0, int y0, int x1, int y1) {
    return x0 <= editor.mouse_x && editor.mouse_x < x1 && y0 <= editor.mouse_y &&
           editor.mouse_y < y1;
}

void view_fill_rect(int x0, int y0, int x1, int y1, int colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, BACK_BUFFER_WIDTH);
    y1 = std::min(y1, BACK_BUFFER_HEIGHT);
    uint8_t* pixels = back_buffer->pixels();
    if (x0 < x1) mark_rows(y0, y1);
    for (int y = y0; y < y1; ++y)
        if (x0 < x1)
            std::memset(pixels + y * BACK_BUFFER_WIDTH + x0, static_cast<uint8_t>(colour), x1 - x0);
}

void view_present() {
    frame_break();
    gfx_copy(VIDEO_MEMORY, back_buffer->pixels(), SCREEN_BYTES);
}

bool view_keep_frame = true;

void view_pass_begin() {
    if (row_marks.pixels != back_buffer->pixels()) {
        gfx_watch_rows(back_buffer);
        frame.kept = false;
    }
    frame.stage = PassStage::BEGUN;
    frame.broken = false;
    frame.reuse = view_keep_frame && frame.kept && gfx_screen_changes == frame.screen_changes &&
                  host_video_mode() == HOST_MODE_13H;
    frame.kept = false;
    frame.rows.clear();
    if (frame.reuse)
        frame.rows.add(row_marks.written);
    else
        frame.rows.add(0, BACK_BUFFER_HEIGHT);
    row_marks.written.clear();
}

void view_pass_present(bool followed) {
    const bool reuse = frame.reuse && followed && !frame.broken &&
                       frame.stage == PassStage::MAP_DRAWN &&
                       row_marks.pixels == back_buffer->pixels();
    if (reuse) {
        frame.rows.add(row_marks.written);
        gfx_show_rows(back_buffer->pixels(), frame.rows);
    } else {
        gfx_copy(VIDEO_MEMORY, back_buffer->pixels(), SCREEN_BYTES);
    }
    frame.kept = followed && !frame.broken && row_marks.pixels == back_buffer->pixels();
    frame.screen_changes = gfx_screen_changes;
    frame.stage = PassStage::NONE;
}

void view_refresh_strip() {
    for (int k = 0; k < STRIP.slots; ++k) {
        int t = editor.current_tile + k - STRIP.middle_slot;
        while (t < 0) t += MAP_TILE_COUNT;
        while (t >= MAP_TILE_COUNT) t -= MAP_TILE_COUNT;
        const uint8_t* source = tile_set + t * TILE_BYTES;
        for (int r = 0; r < TILE_SIZE; ++r) {
            const int row = STRIP.slot_top + STRIP.slot_step * k + r;
            uint8_t* to = strip_image + row * STRIP.width + STRIP.slot_column;
            if (std::memcmp(to, source + r * TILE_SIZE, TILE_SIZE) == 0) continue;
            std::memcpy(to, source + r * TILE_SIZE, TILE_SIZE);
            // The strip's rows are the BackBuffer's.
            if (back_buffer) mark_rows(row, row + 1);
        }
    }
}

namespace {

// Pastes the strip (with_strip) and the menu bar. In a pass that keeps its
// frame the rows neither brought back nor drawn over hold them already (the
// strip's slots mark the rows they change in); elsewhere every row is pasted,
// and marked.
void paste_strip_and_bar(bool with_strip) {
    uint8_t* pixels = back_buffer->pixels();
    const bool some_rows = frame.reuse && frame.stage == PassStage::MAP_DRAWN &&
                           row_marks.pixels == back_buffer->pixels();
    const int end = with_strip ? SCREEN_HEIGHT : MENU_BAR_ROWS;
    if (frame.stage == PassStage::NONE) mark_rows(0, end);
    RowSet rows;
    if (some_rows) {
        rows = frame.rows;
        rows.add(row_marks.written);
    } else {
        rows.add(0, end);
    }
    rows.for_each_run(end, [&](int lo, int hi) {
        for (int row = lo; row < std::min(hi, MENU_BAR_ROWS); ++row)
            copy_row(pixels + row * BACK_BUFFER_WIDTH, menubar_image + row * BACK_BUFFER_WIDTH,
                     BACK_BUFFER_WIDTH);
        // Fixed-size copies the compiler makes inline; neither is a frame shown.
        for (int row = std::max(lo, MENU_BAR_ROWS); row < hi; ++row)
            std::memcpy(pixels + row * BACK_BUFFER_WIDTH + STRIP.x, strip_image + row * STRIP.width,
                        STRIP.width);
    });
}

} // namespace

void view_paste_strip_and_menu_bar() {
    paste_strip_and_bar(true);
}

void view_paste_menu_bar() {
    paste_strip_and_bar(false);
}

void view_draw_pointer() {
    view_draw_floating_tile(editor.mouse_x, editor.mouse_y, editor.pointer_tile, FLOAT_BLENDED);
}

void view_edge_scroll() {
    if (editor.scroll_phase != 0) return;
    const int step = editor.scroll_step;
    if (editor.mouse_x == 0) scroll_axis(editor.scroll_dx, editor.view_x, -step);
    if (editor.mouse_x == SCREEN_WIDTH - 1) scroll_axis(editor.scroll_dx, editor.view_x, step);
    if (editor.mouse_y == 0) scroll_axis(editor.scroll_dy, editor.view_y, -step);
    if (editor.mouse_y == SCREEN_HEIGHT - 1) scroll_axis(editor.scroll_dy, editor.view_y, step);
}

void view_darken(int x1, int y1, int x2, int y2) {
    gfx_stretch_mapped(x1, y1, x2, y2, shade_brush, shade_table.data(), MAP_RECOLOUR);
}

void editor_compose_frame() {
    view_refresh_strip();
    view_draw_map_before_strip(editor.view_cols, editor.view_rows, editor.view_left,
                               editor.view_top, false);
    if (animation_chance()) tiles_frame_swap();
    view_paste_strip_and_menu_bar();
    view_draw_pointer();
}

void editor_play_effect(int effect, int volume, int loop) {
    if (sound_on) snd_play(effect, effect, volume, loop);
}

void editor_sound(int effect) {
    editor.current_effect = effect;
    editor_play_effect(effect, 255, 0);
}
