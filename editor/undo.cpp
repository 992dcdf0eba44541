// undo.cpp -- undo and redo of painting strokes and map tools: a ring of the
// last UNDO_STEPS steps, each the list of cells a stroke changed with their
// tiles before and after, or the whole map before and after a tool.
#include "editor/undo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "editor/map.h"

namespace {

// One changed cell: x and y (0..63) and the tile before and after.
struct UndoCell {
    uint8_t x, y, before, after;
};

// A stroke changes each of the 4096 cells at most once as far as undo is
// concerned (a cell painted twice keeps its first `before` and its last
// `after`), so a step never holds more than MAP_CELL_BYTES cells and every
// step gets a slot of that size: the history is one buffer, made once.
//
// A map tool's step keeps the whole map before and after it instead (in the
// same room): a fill or a stamp changes thousands of cells at once, and two
// copies of the map are quicker to make than the list.
struct UndoStep {
    uint32_t id = 0;    // names the map as this step leaves it
    int count = 0;      // cells listed (none in a whole-map step)
    bool whole = false; // the map before and after, column by column
    union {
        std::array<UndoCell, MAP_CELL_BYTES> cells;
        struct {
            std::array<uint8_t, MAP_CELL_BYTES> before, after;
        } maps;
    };
};

struct UndoHistory {
    std::array<UndoStep, UNDO_STEPS> steps;
    int first = 0; // slot of the oldest step kept
    int kept = 0;  // steps in the ring
    int done = 0;  // of those, the ones in effect (the rest can be redone)

    // Every state of the map the steps lead to has an id: a step's own for
    // the state after it, base_id for the state before the oldest step kept.
    // The map matches its file while the state in effect is saved_id.
    uint32_t next_id = 0;
    uint32_t base_id = 0;
    uint32_t saved_id = 0;

    // The stroke being painted.
    bool stroke_open = false;
    UndoStep stroke;
};

constexpr std::array<int16_t, MAP_CELL_BYTES> no_cells() {
    std::array<int16_t, MAP_CELL_BYTES> cells{};
    cells.fill(-1);
    return cells;
}

UndoHistory history;

// The map when a whole-map step began, column by column; open while it runs.
struct MapStep {
    bool open = false;
    std::array<uint8_t, MAP_CELL_BYTES> before;
};
MapStep map_step;
// For each cell of the map its index in the open stroke, -1 when the stroke
// has not changed it.
std::array<int16_t, MAP_CELL_BYTES> stroke_index = no_cells();

int slot(int n) {
    return (history.first + n) % UNDO_STEPS;
}

void reset_stroke() {
    for (int i = 0; i < history.stroke.count; ++i) {
        const UndoCell& c = history.stroke.cells[i];
        stroke_index[c.y * MAP_SIZE + c.x] = -1;
    }
    history.stroke.count = 0;
}

// Sets one map cell; true when it held another tile.
bool set_cell(int x, int y, uint8_t tile) {
    uint8_t& cell = map_cell(x, y);
    if (cell == tile) return false;
    cell = tile;
    return true;
}

// Makes room for a new step after those in effect (dropping the ones that
// were undone, and the oldest one when the ring is full) and returns it,
// empty; it is in effect from now on.
UndoStep& append_step() {
    history.kept = history.done;
    if (history.kept == UNDO_STEPS) {
        // The state after the oldest step becomes the first one kept.
        history.base_id = history.steps[history.first].id;
        history.first = slot(1);
        --history.kept;
    }
    UndoStep& step = history.steps[slot(history.kept)];
    step.id = ++history.next_id;
    step.count = 0;
    step.whole = false;
    ++history.kept;
    history.done = history.kept;
    return step;
}

// Copies the map's 64 x 64 cells into a map as whole-map steps keep it, or
// back: the number of cells that differed.
void copy_map_out(std::array<uint8_t, MAP_CELL_BYTES>& to) {
    for (int x = 0; x < MAP_SIZE; ++x)
        std::memcpy(to.data() + x * MAP_SIZE, &map_cell(x, 0), MAP_SIZE);
}
int cells_differing(const std::array<uint8_t, MAP_CELL_BYTES>& kept) {
    // Eight cells at a time: a flag in the low bit of each byte that
    // differs, the flags added up by one multiplication.
    constexpr uint64_t EACH_BYTE = 0x0101010101010101ull;
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    int n = 0;
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        const uint8_t* from = kept.data() + x * MAP_SIZE;
        for (int y = 0; y < MAP_SIZE; y += 8) {
            uint64_t a, b;
            std::memcpy(&a, column + y, 8);
            std::memcpy(&b, from + y, 8);
            const uint64_t v = a ^ b;
            const uint64_t flags = ((((v & LOW7) + LOW7) | v) >> 7) & EACH_BYTE;
            n += static_cast<int>((flags * EACH_BYTE) >> 56);
        }
    }
    return n;
}
// True when a cell of the map differs from the kept map.
bool map_differs(const std::array<uint8_t, MAP_CELL_BYTES>& kept) {
    for (int x = 0; x < MAP_SIZE; ++x)
        if (std::memcmp(&map_cell(x, 0), kept.data() + x * MAP_SIZE, MAP_SIZE) != 0) return true;
    return false;
}
int copy_map_in(const std::array<uint8_t, MAP_CELL_BYTES>& from) {
    const int n = cells_differing(from);
    for (int x = 0; x < MAP_SIZE; ++x)
        std::memcpy(&map_cell(x, 0), from.data() + x * MAP_SIZE, MAP_SIZE);
    return n;
}

uint32_t state_id() {
    return history.done > 0 ? history.steps[slot(history.done - 1)].id : history.base_id;
}

bool stroke_changed_cells() {
    const UndoStep& stroke = history.stroke;
    return std::any_of(stroke.cells.begin(), stroke.cells.begin() + stroke.count,
                       [](const UndoCell& c) { return c.before != c.after; });
}

} // namespace

void undo_clear() {
    reset_stroke();
    history.stroke_open = false;
    history.first = 0;
    history.kept = 0;
    history.done = 0;
    map_step.open = false;
    history.base_id = ++history.next_id;
    history.saved_id = history.base_id;
}

void undo_mark_saved() {
    undo_stroke_end();
    undo_map_step_end();
    history.saved_id = state_id();
}

bool undo_changed_since_mark() {
    if (history.stroke_open && stroke_changed_cells()) return true;
    if (map_step.open && map_differs(map_step.before)) return true;
    return state_id() != history.saved_id;
}

void undo_stroke_begin() {
    // A begin without an end keeps what the open stroke changed.
    if (history.stroke_open) undo_stroke_end();
    reset_stroke();
    history.stroke_open = true;
}

void undo_cell_changed(int x, int y, int before, int after) {
    if (x < 0 || x >= MAP_SIZE || y < 0 || y >= MAP_SIZE || before == after) return;
    if (!history.stroke_open) undo_stroke_begin();
    int16_t& index = stroke_index[y * MAP_SIZE + x];
    if (index >= 0) {
        history.stroke.cells[index].after = static_cast<uint8_t>(after);
        return;
    }
    index = static_cast<int16_t>(history.stroke.count);
    history.stroke.cells[history.stroke.count++] = {
        static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(before),
        static_cast<uint8_t>(after)};
}

void undo_stroke_end() {
    if (!history.stroke_open) return;
    history.stroke_open = false;
    // Cells painted over and back again within the stroke changed nothing.
    UndoStep& stroke = history.stroke;
    if (!stroke_changed_cells()) {
        reset_stroke();
        return;
    }
    UndoStep& step = append_step();
    for (int i = 0; i < stroke.count; ++i)
        if (stroke.cells[i].before != stroke.cells[i].after)
            step.cells[step.count++] = stroke.cells[i];
    reset_stroke();
}

void undo_map_step_begin() {
    undo_stroke_end();
    undo_map_step_end();
    copy_map_out(map_step.before);
    map_step.open = true;
}

bool undo_map_step_end() {
    if (!map_step.open) return false;
    map_step.open = false;
    if (!map_differs(map_step.before)) return false;
    UndoStep& step = append_step();
    step.whole = true;
    step.maps.before = map_step.before;
    copy_map_out(step.maps.after);
    return true;
}

bool undo_map_step_open() {
    return map_step.open;
}

bool undo_stroke_open() {
    return history.stroke_open;
}

int undo_undo() {
    undo_stroke_end();
    undo_map_step_end();
    if (history.done == 0) return 0;
    --history.done;
    const UndoStep& step = history.steps[slot(history.done)];
    if (step.whole) return copy_map_in(step.maps.before);
    int changed = 0;
    for (int i = step.count - 1; i >= 0; --i)
        changed += set_cell(step.cells[i].x, step.cells[i].y, step.cells[i].before);
    return changed;
}

int undo_redo() {
    undo_stroke_end();
    undo_map_step_end();
    if (history.done == history.kept) return 0;
    const UndoStep& step = history.steps[slot(history.done)];
    ++history.done;
    if (step.whole) return copy_map_in(step.maps.after);
    int changed = 0;
    for (int i = 0; i < step.count; ++i)
        changed += set_cell(step.cells[i].x, step.cells[i].y, step.cells[i].after);
    return changed;
}
