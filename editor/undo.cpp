// undo.cpp -- undo and redo of painting strokes: a ring of the last
// UNDO_STEPS strokes, each the list of cells it changed with their tiles
// before and after.
#include "editor/undo.h"

#include <algorithm>
#include <array>
#include <cstdint>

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
struct UndoStep {
    uint32_t id = 0; // names the map as this step leaves it
    int count = 0;
    std::array<UndoCell, MAP_CELL_BYTES> cells;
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
    history.base_id = ++history.next_id;
    history.saved_id = history.base_id;
}

void undo_mark_saved() {
    undo_stroke_end();
    history.saved_id = state_id();
}

bool undo_changed_since_mark() {
    if (history.stroke_open && stroke_changed_cells()) return true;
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
    // A new step drops the steps that were undone, and the oldest one when
    // the ring is full.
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
    for (int i = 0; i < stroke.count; ++i)
        if (stroke.cells[i].before != stroke.cells[i].after)
            step.cells[step.count++] = stroke.cells[i];
    ++history.kept;
    history.done = history.kept;
    reset_stroke();
}

bool undo_stroke_open() {
    return history.stroke_open;
}

int undo_undo() {
    undo_stroke_end();
    if (history.done == 0) return 0;
    --history.done;
    const UndoStep& step = history.steps[slot(history.done)];
    int changed = 0;
    for (int i = step.count - 1; i >= 0; --i)
        changed += set_cell(step.cells[i].x, step.cells[i].y, step.cells[i].before);
    return changed;
}

int undo_redo() {
    undo_stroke_end();
    if (history.done == history.kept) return 0;
    const UndoStep& step = history.steps[slot(history.done)];
    ++history.done;
    int changed = 0;
    for (int i = 0; i < step.count; ++i)
        changed += set_cell(step.cells[i].x, step.cells[i].y, step.cells[i].after);
    return changed;
}
