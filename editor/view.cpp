// view.cpp -- composing the editor's frame: map tiles, floating tiles, the
// strip and menu bar, the pointer, edge scrolling and showing the frame.
#include "editor/view.h"

#include <algorithm>
#include <cstring>

#include "app/app_rand.h"
#include "app/state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "input/input.h"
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

void view_draw_tile(int i, int j, int tile, int ox, int oy) {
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
    uint8_t* pixels = back_buffer->pixels();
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

void view_draw_map(int cols, int rows, int ox, int oy) {
    const int origin_x = ox - editor.scroll_dx;
    const int origin_y = oy - editor.scroll_dy;
    // Kept in locals: every byte stored through them could otherwise alias
    // the globals and force them to be read again.
    const uint8_t* tiles = tile_set;
    uint8_t* pixels = back_buffer->pixels();
    const int vx = editor.view_x, vy = editor.view_y, width = map_width, height = map_height;
    // Row by row, so the stores run along the BackBuffer's lines (the cells
    // do not overlap; the order does not change the picture).
    for (int j = 0; j < rows; ++j) {
        const int y = wrap_once(vy + j, height);
        const int py = origin_y + VIEW_TILE * j;
        const bool whole_rows = py >= 0 && py <= BACK_BUFFER_HEIGHT - VIEW_TILE;
        for (int i = 0; i < cols; ++i) {
            const int x = wrap_once(vx + i, width);
            const int tile = map_cell(x, y);
            const int px = origin_x + VIEW_TILE * i;
            if (!whole_rows || px < 0 || px > BACK_BUFFER_WIDTH - VIEW_TILE) {
                view_draw_tile(i, j, tile, origin_x, origin_y);
                continue;
            }
            // The whole tile lies inside: sixteen fixed-size row copies.
            const uint8_t* source = tiles + tile * TILE_BYTES;
            uint8_t* target = pixels + py * BACK_BUFFER_WIDTH + px;
            for (int r = 0; r < TILE_SIZE; ++r)
                std::memcpy(target + r * BACK_BUFFER_WIDTH, source + r * TILE_SIZE, TILE_SIZE);
        }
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

void view_draw_floating_tile(int x, int y, int tile) {
    if (tile < 0 || tile > LAST_WHOLE_TILE) return;
    const uint8_t* source = tile_set + tile * TILE_BYTES;
    if (editor.pointer_mode) {
        std::memcpy(pointer_scratch->pixels(), source, TILE_BYTES);
        gfx_put_mapped(x, y, pointer_scratch, blend_table, MAP_BLEND);
        return;
    }
    uint8_t* pixels = back_buffer->pixels();
    for (int row = 0; row < TILE_SIZE; ++row) {
        const int sy = y + row;
        if (sy < 0 || sy >= BACK_BUFFER_HEIGHT) continue;
        for (int col = 0; col < TILE_SIZE; ++col) {
            const int sx = x + col;
            if (sx < 0 || sx >= SCREEN_WIDTH) continue;
            const uint8_t p = source[row * TILE_SIZE + col];
            if (p != 0) pixels[sy * BACK_BUFFER_WIDTH + sx] = p;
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
    for (int y = y0; y < y1; ++y)
        if (x0 < x1)
            std::memset(pixels + y * BACK_BUFFER_WIDTH + x0, static_cast<uint8_t>(colour), x1 - x0);
}

void view_present() {
    gfx_copy(VIDEO_MEMORY, back_buffer->pixels(), SCREEN_BYTES);
}

void view_refresh_strip() {
    for (int k = 0; k < STRIP.slots; ++k) {
        int t = editor.current_tile + k - STRIP.middle_slot;
        while (t < 0) t += MAP_TILE_COUNT;
        while (t >= MAP_TILE_COUNT) t -= MAP_TILE_COUNT;
        const uint8_t* source = tile_set + t * TILE_BYTES;
        for (int r = 0; r < TILE_SIZE; ++r)
            std::memcpy(strip_image + (STRIP.slot_top + STRIP.slot_step * k + r) * STRIP.width +
                            STRIP.slot_column,
                        source + r * TILE_SIZE, TILE_SIZE);
    }
}

void view_paste_strip_and_menu_bar() {
    uint8_t* pixels = back_buffer->pixels();
    for (int row = MENU_BAR_ROWS; row < SCREEN_HEIGHT; ++row)
        gfx_copy(pixels + row * BACK_BUFFER_WIDTH + STRIP.x, strip_image + row * STRIP.width,
                 STRIP.width);
    gfx_copy(pixels, menubar_image, MENUBAR_IMAGE_BYTES);
}

void view_draw_pointer() {
    editor.pointer_mode = 1;
    view_draw_floating_tile(editor.mouse_x, editor.mouse_y, editor.pointer_tile);
    editor.pointer_mode = 0;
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
    view_draw_map(editor.view_cols, editor.view_rows, editor.view_left, editor.view_top);
    if (animation_chance()) tiles_frame_swap();
    view_paste_strip_and_menu_bar();
    view_draw_pointer();
}

void editor_play_effect(int volume, int loop) {
    if (sound_on) snd_play(editor.current_effect, editor.current_effect, volume, loop);
}

void editor_sound(int effect) {
    editor.current_effect = effect;
    editor_play_effect(255, 0);
}
