// tools.cpp -- the map tools: the operations on the map (lines, rectangles,
// the fill, the block) and the gestures that run them from the main loop's
// frame pass.
#include "editor/tools.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

// The fill's matching and the stamp take a map column in parts of 16 or 32
// cells: on x86-64, 16 with SSE2 and 32 with AVX2 where the processor has it
// (chosen at run time); elsewhere the matching goes eight cells at a time in
// 64-bit words and the stamp's parts are the compiler's.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOOLS_X86 1
#else
#define TOOLS_X86 0
#endif

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/undo.h"
#include "editor/view.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/host.h"
#include "sound/sound.h"

ToolBlock tool_block;

namespace {

constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_RIGHT = 2;
constexpr int BUTTON_MIDDLE = 4;
constexpr uint8_t OUTLINE_COLOUR = PC_WHITE;

// A map coordinate of any size brought into 0..63 (the size is a power of
// two, so the low bits are the coordinate, negative ones included).
static_assert((MAP_SIZE & (MAP_SIZE - 1)) == 0);
constexpr int wrap(int v) {
    return v & (MAP_SIZE - 1);
}

// The distance from a to b the shorter way round, in -32..31.
int torus_delta(int a, int b) {
    return wrap(b - a + MAP_SIZE / 2) - MAP_SIZE / 2;
}

// p / q rounded half away from zero, q > 0.
int div_round(int p, int q) {
    const int r = (2 * std::abs(p) + q) / (2 * q);
    return p < 0 ? -r : r;
}

// The bits of `m` reached from those of `r` (inside m) up and down a column,
// round its ends: the runs of m that hold a bit of r. Each step doubles the
// reach (1, 2, 4 ... 32 cells each way), carried only through bits of m.
uint64_t spread_in_column(uint64_t r, uint64_t m) {
    if (r != 0 && m == ~uint64_t{0}) return m; // a column of one tile: all of it
    uint64_t up = m, down = m, ru = r, rd = r;
    for (int k = 1; k < MAP_SIZE; k *= 2) {
        ru |= up & std::rotl(ru, k);
        up &= std::rotl(up, k);
        rd |= down & std::rotr(rd, k);
        down &= std::rotr(down, k);
    }
    return ru | rd;
}

// Eight cells at a time as one word (cell y + k in byte k).
constexpr uint64_t EACH_BYTE = 0x0101010101010101ull;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 0x80 bit of each byte of v that is not zero.
constexpr uint64_t nonzero_bytes(uint64_t v) {
    return (((v & ~HIGH_BITS) + ~HIGH_BITS) | v) & HIGH_BITS;
}

// Byte k 0xFF for each bit k set in the low eight bits of `eight`, else 0:
// each bit to its byte, then the byte to 0xFF where the bit was set.
constexpr uint64_t byte_mask(uint64_t eight) {
    return (nonzero_bytes((eight * EACH_BYTE) & 0x8040201008040201ull) >> 7) * 0xFF;
}

// The number of bits set in v (without a processor's own instruction).
constexpr int bits_set(uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * EACH_BYTE) >> 56);
}

template <int W> struct Part {
    typedef uint8_t Cells __attribute__((vector_size(W)));
    typedef char Chars __attribute__((vector_size(W)));
};

#if TOOLS_X86
bool use_wide() {
    return host_cpu_has(HostCpu::AVX2);
}
#endif

// Bit y of match[x] set for each cell y of column x that holds tile t.
using ColumnBits = std::array<uint64_t, MAP_SIZE>;
#if TOOLS_X86
void find_matches_sse2(ColumnBits& match, uint8_t t) {
    using P = Part<16>;
    const P::Cells tile = P::Cells{} + t;
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        uint64_t bits = 0;
        for (int y = 0; y < MAP_SIZE; y += 16) {
            P::Cells cells;
            std::memcpy(&cells, column + y, sizeof cells);
            const auto same = static_cast<uint32_t>(
                __builtin_ia32_pmovmskb128(reinterpret_cast<P::Chars>(cells == tile)));
            bits |= uint64_t{same} << y;
        }
        match[static_cast<size_t>(x)] = bits;
    }
}
[[gnu::target("avx2")]] void find_matches_avx2(ColumnBits& match, uint8_t t) {
    using P = Part<32>;
    const P::Cells tile = P::Cells{} + t;
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        P::Cells low, high;
        std::memcpy(&low, column, sizeof low);
        std::memcpy(&high, column + 32, sizeof high);
        const auto same_low = static_cast<uint32_t>(
            __builtin_ia32_pmovmskb256(reinterpret_cast<P::Chars>(low == tile)));
        const auto same_high = static_cast<uint32_t>(
            __builtin_ia32_pmovmskb256(reinterpret_cast<P::Chars>(high == tile)));
        match[static_cast<size_t>(x)] = uint64_t{same_low} | uint64_t{same_high} << 32;
    }
}
#endif
void find_matches(ColumnBits& match, uint8_t t) {
#if TOOLS_X86
    if (use_wide()) return find_matches_avx2(match, t);
    find_matches_sse2(match, t);
#else
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        uint64_t bits = 0;
        for (int y = 0; y < MAP_SIZE; y += 8) {
            const uint64_t zero = ~nonzero_bytes(load8(column + y) ^ (EACH_BYTE * t)) & HIGH_BITS;
            // The eight high bits gathered into one byte, cell y first.
            bits |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << y;
        }
        match[static_cast<size_t>(x)] = bits;
    }
#endif
}

// Map columns x0 .. x0 + w - 1 (round the map) take, in the rows of `rows`
// (0xFF each, 0 where the cell stays), the cells from `source` on, the
// source moving on by `step` cells a column (0: every column takes the same
// ones); true when that changed a cell.
template <int W>
[[gnu::always_inline]] inline bool blend_columns(int x0, int w, const uint8_t* source, int step,
                                                 const std::array<uint8_t, MAP_SIZE>& rows) {
    using Cells = typename Part<W>::Cells;
    constexpr int PARTS = MAP_SIZE / W;
    Cells mask[PARTS];
    std::memcpy(mask, rows.data(), MAP_SIZE);
    Cells differ{};
    for (int i = 0; i < w; ++i, source += step) {
        uint8_t* column = &map_cell(wrap(x0 + i), 0);
        for (int k = 0; k < PARTS; ++k) {
            Cells was, from;
            std::memcpy(&was, column + W * k, W);
            std::memcpy(&from, source + W * k, W);
            const Cells cells = (from & mask[k]) | (was & ~mask[k]);
            differ |= cells ^ was;
            std::memcpy(column + W * k, &cells, W);
        }
    }
    uint64_t words[W / 8];
    std::memcpy(words, &differ, W);
    uint64_t any = 0;
    for (uint64_t word : words) any |= word;
    return any != 0;
}
#if TOOLS_X86
[[gnu::target("avx2")]] bool blend_columns_avx2(int x0, int w, const uint8_t* source, int step,
                                                const std::array<uint8_t, MAP_SIZE>& rows) {
    return blend_columns<32>(x0, w, source, step, rows);
}
#endif
bool blend_columns_any(int x0, int w, const uint8_t* source, int step,
                       const std::array<uint8_t, MAP_SIZE>& rows) {
#if TOOLS_X86
    if (use_wide()) return blend_columns_avx2(x0, w, source, step, rows);
#endif
    return blend_columns<16>(x0, w, source, step, rows);
}

// The rows y0 .. y0 + h - 1 round the map (h 1..64): bit y, and 0xFF at y.
uint64_t row_bits(int y0, int h) {
    return std::rotl(h >= MAP_SIZE ? ~uint64_t{0} : (uint64_t{1} << h) - 1, y0);
}
std::array<uint8_t, MAP_SIZE> row_mask(uint64_t bits) {
    std::array<uint8_t, MAP_SIZE> rows;
    for (int y = 0; y < MAP_SIZE; y += 8) {
        const uint64_t eight = byte_mask((bits >> y) & 0xFF);
        std::memcpy(&rows[static_cast<size_t>(y)], &eight, 8);
    }
    return rows;
}

// Cell y of column x becomes tile t for each bit y set in `bits`.
void set_column_cells(int x, uint64_t bits, uint8_t t) {
    uint8_t* column = &map_cell(x, 0);
    if (bits == ~uint64_t{0}) {
        std::memset(column, t, MAP_SIZE);
        return;
    }
    for (int y = 0; y < MAP_SIZE; y += 8) {
        const uint64_t eight = (bits >> y) & 0xFF;
        if (eight == 0) continue;
        const uint64_t mask = byte_mask(eight);
        const uint64_t v = (load8(column + y) & ~mask) | (EACH_BYTE * t & mask);
        std::memcpy(column + y, &v, 8);
    }
}

// Sets one cell through the open undo stroke: 1 when it held another tile.
int set_cell(int x, int y, int tile) {
    uint8_t& cell = map_cell(x, y);
    if (cell == tile) return 0;
    undo_cell_changed(x, y, cell, tile);
    cell = static_cast<uint8_t>(tile);
    return 1;
}

// ------------------------------------------------------------------ gestures

enum class Gesture {
    NONE,
    PAINT,       // right button: a stroke of the current tile
    PASTE,       // right button with a block held: a stroke of stamps
    RECT,        // Shift and right button: the rectangle grows
    COPY,        // Shift and left button: the copy's rectangle grows
    WAIT_RIGHT,  // done (a fill, a cancelled rectangle) until the right button is up
    WAIT_LEFT,   // a cancelled copy, until the left button is up
    WAIT_MIDDLE, // a pick, until the middle button is up
};

struct GestureState {
    Gesture gesture = Gesture::NONE;
    ToolCell anchor{0, 0};   // where a rectangle or copy began
    ToolCell current{0, 0};  // where its pointer was last over the map
    bool last_valid = false; // a stroke's cell at the last pass, over the map
    ToolCell last{0, 0};
};
GestureState tools;

// The screen box of map cell (x, y) as the frame pass places cells (from the
// fixed origin, shifted by the scroll offsets), the shorter way round from
// the view's first cell.
void cell_box(int x, int y, int& sx, int& sy) {
    sx = torus_delta(editor.view_x, x) * VIEW_TILE - editor.scroll_dx;
    sy = torus_delta(editor.view_y, y) * VIEW_TILE - editor.scroll_dy + VIEW_TOP;
}

bool box_on_view(int sx, int sy) {
    return sx > -VIEW_TILE && sx < VIEW_RIGHT && sy > VIEW_TOP - VIEW_TILE && sy < SCREEN_HEIGHT;
}

// The rectangle's cells, each drawn with the current tile as the cursor is.
void draw_rect_preview(const ToolRect& r) {
    for (int j = 0; j < r.h; ++j)
        for (int i = 0; i < r.w; ++i) {
            int sx = 0, sy = 0;
            cell_box(r.x + i, r.y + j, sx, sy);
            if (box_on_view(sx, sy))
                view_draw_floating_tile(sx, sy, editor.current_tile, FLOAT_KEYED);
        }
}

// The copy's rectangle as a white outline (XORed) around its cells.
void draw_copy_outline(const ToolRect& r) {
    int x0 = 0, y0 = 0;
    cell_box(r.x, r.y, x0, y0);
    const int x1 = x0 + VIEW_TILE * r.w - 1, y1 = y0 + VIEW_TILE * r.h - 1;
    gfx_xor_box(x0, y0, x1, y0, OUTLINE_COLOUR);
    gfx_xor_box(x0, y1, x1, y1, OUTLINE_COLOUR);
    if (y1 - y0 < 2) return;
    gfx_xor_box(x0, y0 + 1, x0, y1 - 1, OUTLINE_COLOUR);
    gfx_xor_box(x1, y0 + 1, x1, y1 - 1, OUTLINE_COLOUR);
}

// The block at the pointer, its handle where the cursor would be.
void draw_block() {
    const ToolBlock& b = tool_block;
    for (int j = 0; j < b.h; ++j)
        for (int i = 0; i < b.w; ++i) {
            const int sx = editor.mouse_x - VIEW_TILE / 2 + VIEW_TILE * (i - b.handle_x);
            const int sy = editor.mouse_y - VIEW_TILE / 2 + VIEW_TILE * (j - b.handle_y);
            if (box_on_view(sx, sy)) view_draw_floating_tile(sx, sy, b.tile(i, j), FLOAT_KEYED);
        }
}

void paste_menu_bar() {
    view_paste_menu_bar();
}

// A stroke's part of a pass: the line from its cell at the last pass (or the
// cell alone) painted or stamped; "DROP" when that changed cells.
void stroke_to(ToolCell cell) {
    const bool paste = tools.gesture == Gesture::PASTE;
    if (paste && !undo_map_step_open()) undo_map_step_begin();
    if (!paste && !undo_stroke_open()) undo_stroke_begin();
    const ToolCell from = tools.last_valid ? tools.last : cell;
    const bool changed =
        paste ? tool_stamp_line(from, cell) : tool_paint_line(from, cell, editor.current_tile) > 0;
    if (changed) editor_sound(EFFECT_DROP);
    tools.last = cell;
    tools.last_valid = true;
}

// One undo step of its own around an operation; "DROP" when it changed cells.
template <typename Operation> void one_step(Operation op) {
    undo_map_step_begin();
    op();
    if (undo_map_step_end()) editor_sound(EFFECT_DROP);
}

void pick(ToolCell cell) {
    const int t = map_cell(cell.x, cell.y);
    tool_drop_block();
    if (t > LAST_MAP_TILE) return;
    editor.current_tile = t;
    editor_sound(EFFECT_CLICK);
}

// A gesture begins: what the buttons and the keyboard's flags ask for.
void begin_gesture(ToolCell cell) {
    const int buttons = editor.mouse_buttons;
    const uint8_t flags = input_shift_flags();
    tools.anchor = tools.current = cell;
    tools.last_valid = false;
    if (buttons == BUTTON_RIGHT) {
        if (tool_block.held)
            tools.gesture = Gesture::PASTE;
        else if (flags & INPUT_SHIFT)
            tools.gesture = Gesture::RECT;
        else if (flags & INPUT_CTRL) {
            one_step([&] { return tool_flood_fill(cell, editor.current_tile); });
            tools.gesture = Gesture::WAIT_RIGHT;
        } else
            tools.gesture = Gesture::PAINT;
    } else if (buttons == BUTTON_LEFT && (flags & INPUT_SHIFT)) {
        tools.gesture = Gesture::COPY;
    } else if (buttons == BUTTON_MIDDLE) {
        pick(cell);
        tools.gesture = Gesture::WAIT_MIDDLE;
    }
}

} // namespace

// ------------------------------------------------------------------ the map operations

int tool_line(ToolCell a, ToolCell b, std::array<ToolCell, MAP_SIZE / 2 + 1>& cells) {
    const int dx = torus_delta(a.x, b.x), dy = torus_delta(a.y, b.y);
    const int n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0) {
        cells[0] = {wrap(a.x), wrap(a.y)};
        return 1;
    }
    for (int i = 0; i <= n; ++i)
        cells[i] = {wrap(a.x + div_round(dx * i, n)), wrap(a.y + div_round(dy * i, n))};
    return n + 1;
}

int tool_paint_line(ToolCell a, ToolCell b, int tile) {
    std::array<ToolCell, MAP_SIZE / 2 + 1> cells;
    const int n = tool_line(a, b, cells);
    int changed = 0;
    for (int i = 0; i < n; ++i) changed += set_cell(cells[i].x, cells[i].y, tile);
    return changed;
}

ToolRect tool_rect(ToolCell a, ToolCell b) {
    const int dx = torus_delta(a.x, b.x), dy = torus_delta(a.y, b.y);
    return {wrap(dx < 0 ? a.x + dx : a.x), wrap(dy < 0 ? a.y + dy : a.y), std::abs(dx) + 1,
            std::abs(dy) + 1};
}

int tool_fill_rect(const ToolRect& r, int tile) {
    // A rectangle wider or taller than the map covers it once.
    const int w = std::min(r.w, MAP_SIZE), h = std::min(r.h, MAP_SIZE);
    if (w <= 0 || h <= 0) return 0;
    const uint8_t to = static_cast<uint8_t>(tile);
    const uint64_t rows = row_bits(wrap(r.y), h);
    // The cells changed: those of the rows that hold another tile.
    ColumnBits holding;
    find_matches(holding, to);
    int changed = 0;
    for (int i = 0; i < w; ++i)
        changed += bits_set(rows & ~holding[static_cast<size_t>(wrap(r.x + i))]);
    std::array<uint8_t, MAP_SIZE> tiles;
    tiles.fill(to);
    blend_columns_any(r.x, w, tiles.data(), 0, row_mask(rows));
    return changed;
}

int tool_flood_fill(ToolCell start, int tile) {
    // Column by column as bits (bit y of a column for cell y): the cells that
    // hold the start's tile, and the region grown from the start through
    // them. A column takes in its neighbours' region and spreads it up and
    // down itself. A column is pending while its region would grow from a
    // neighbour's; the pending ones are taken going right round the map from
    // the last one, straight on to the next column while that one gains.
    const uint8_t from = map_cell(start.x, start.y);
    if (from == tile) return 0;
    ColumnBits match, region{};
    find_matches(match, from);
    // What column n would take in from column x's region.
    auto gain = [&](int n, int x) {
        const size_t i = static_cast<size_t>(n);
        return region[static_cast<size_t>(x)] & match[i] & ~region[i];
    };
    int x = start.x;
    region[static_cast<size_t>(x)] =
        spread_in_column(uint64_t{1} << start.y, match[static_cast<size_t>(x)]);
    uint64_t pending = 0;
    if (gain(wrap(x - 1), x) != 0) pending |= uint64_t{1} << wrap(x - 1);
    if (gain(wrap(x + 1), x) != 0) pending |= uint64_t{1} << wrap(x + 1);
    while (pending != 0) {
        x = wrap(x + std::countr_zero(std::rotr(pending, x)));
        pending &= ~(uint64_t{1} << x);
        for (;;) {
            const int left = wrap(x - 1), right = wrap(x + 1);
            const size_t i = static_cast<size_t>(x);
            region[i] = spread_in_column(region[i] | ((region[static_cast<size_t>(left)] |
                                                       region[static_cast<size_t>(right)]) &
                                                      match[i]),
                                         match[i]);
            if (gain(left, x) != 0) pending |= uint64_t{1} << left;
            if (gain(right, x) == 0) break;
            pending &= ~(uint64_t{1} << right);
            x = right;
        }
    }
    int changed = 0;
    for (int c = 0; c < MAP_SIZE; ++c) {
        const uint64_t r = region[static_cast<size_t>(c)];
        if (r == 0) continue;
        changed += r == ~uint64_t{0} ? MAP_SIZE : bits_set(r);
        set_column_cells(c, r, static_cast<uint8_t>(tile));
    }
    return changed;
}

void tool_copy_block(const ToolRect& r, ToolCell handle) {
    ToolBlock& b = tool_block;
    b.w = std::clamp(r.w, 1, MAP_SIZE);
    b.h = std::clamp(r.h, 1, MAP_SIZE);
    for (int j = 0; j < b.h; ++j)
        for (int i = 0; i < b.w; ++i) {
            const uint8_t t = map_cell(wrap(r.x + i), wrap(r.y + j));
            const size_t at = static_cast<size_t>(i * ToolBlock::BLOCK_COLUMN + j);
            b.tiles[at] = t;
            b.tiles[at + MAP_SIZE] = t;
        }
    b.handle_x = std::clamp(torus_delta(r.x, handle.x), 0, b.w - 1);
    b.handle_y = std::clamp(torus_delta(r.y, handle.y), 0, b.h - 1);
    b.held = true;
}

void tool_drop_block() {
    tool_block.held = false;
}

bool tool_stamp(ToolCell at) {
    const ToolBlock& b = tool_block;
    if (!b.held) return false;
    const int x0 = at.x - b.handle_x, y0 = wrap(at.y - b.handle_y);
    // Map row y of a column takes the block's cell (y - y0) round the map,
    // where that is one of its h rows: the block's doubled column read from
    // MAP_SIZE - y0 on.
    return blend_columns_any(x0, b.w, b.tiles.data() + MAP_SIZE - y0, ToolBlock::BLOCK_COLUMN,
                             row_mask(row_bits(y0, b.h)));
}

bool tool_stamp_line(ToolCell a, ToolCell b) {
    std::array<ToolCell, MAP_SIZE / 2 + 1> cells;
    const int n = tool_line(a, b, cells);
    bool changed = false;
    for (int i = 0; i < n; ++i) changed |= tool_stamp(cells[i]);
    return changed;
}

// ------------------------------------------------------------------ the gestures

void tool_pass_begin() {
    const int buttons = editor.mouse_buttons;
    switch (tools.gesture) {
    case Gesture::PAINT:
        if (buttons & BUTTON_RIGHT) return;
        undo_stroke_end();
        break;
    case Gesture::PASTE:
        if (buttons & BUTTON_RIGHT) return;
        undo_map_step_end();
        break;
    case Gesture::RECT:
        if (buttons & BUTTON_RIGHT) return;
        one_step([] {
            return tool_fill_rect(tool_rect(tools.anchor, tools.current), editor.current_tile);
        });
        break;
    case Gesture::COPY:
        if (buttons & BUTTON_LEFT) return;
        tool_copy_block(tool_rect(tools.anchor, tools.current), tools.current);
        break;
    case Gesture::WAIT_RIGHT:
        if (buttons & BUTTON_RIGHT) return;
        break;
    case Gesture::WAIT_LEFT:
        if (buttons & BUTTON_LEFT) return;
        break;
    case Gesture::WAIT_MIDDLE:
        if (buttons & BUTTON_MIDDLE) return;
        break;
    case Gesture::NONE:
        return;
    }
    tools.gesture = Gesture::NONE;
    tools.last_valid = false;
}

bool tool_map_pass(const ViewCell& view_cell) {
    const ToolCell cell{view_cell.x, view_cell.y};
    if (tools.gesture == Gesture::NONE) begin_gesture(cell);
    const bool right_alone = editor.mouse_buttons == BUTTON_RIGHT;
    switch (tools.gesture) {
    case Gesture::PAINT:
    case Gesture::PASTE:
        if (right_alone)
            stroke_to(cell);
        else
            tools.last_valid = false;
        break;
    case Gesture::RECT:
    case Gesture::COPY:
        tools.current = cell;
        break;
    default:
        break;
    }

    // What follows the pointer.
    if (tools.gesture == Gesture::RECT) {
        draw_rect_preview(tool_rect(tools.anchor, tools.current));
        view_paste_strip_and_menu_bar();
        return false;
    }
    if (tools.gesture == Gesture::COPY) {
        draw_copy_outline(tool_rect(tools.anchor, tools.current));
        view_paste_strip_and_menu_bar();
        return false;
    }
    if (editor.mouse_buttons == BUTTON_LEFT) {
        paste_menu_bar();
        return true;
    }
    if (tool_block.held) {
        draw_block();
        view_paste_strip_and_menu_bar();
        return false;
    }
    view_draw_floating_tile(editor.mouse_x - 8, editor.mouse_y - 8, editor.current_tile,
                            FLOAT_KEYED);
    paste_menu_bar(); // the cursor may reach into the menu bar
    return false;
}

void tool_off_map() {
    tools.last_valid = false;
}

void tool_pick_at_pointer(int) {
    if (editor.open_menu != 0 || !view_mouse_in(0, VIEW_TOP, VIEW_RIGHT, SCREEN_HEIGHT)) return;
    const ViewCell cell = view_cell_at(editor.view_x, editor.view_y, editor.scroll_dx,
                                       editor.scroll_dy, editor.mouse_x, editor.mouse_y);
    pick({cell.x, cell.y});
}

void tool_escape(int) {
    tool_drop_block();
    if (tools.gesture == Gesture::RECT) tools.gesture = Gesture::WAIT_RIGHT;
    if (tools.gesture == Gesture::COPY) tools.gesture = Gesture::WAIT_LEFT;
}

bool tool_drag_size(int& w, int& h) {
    if (tools.gesture != Gesture::RECT && tools.gesture != Gesture::COPY) return false;
    const ToolRect r = tool_rect(tools.anchor, tools.current);
    w = r.w;
    h = r.h;
    return true;
}
