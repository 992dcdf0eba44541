// undo.cpp -- undo and redo of painting strokes and map tools: a ring of the
// last UNDO_STEPS steps, each the list of cells a stroke changed with their
// tiles before and after, or the whole map before and after a tool.
#include "editor/undo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "editor/map.h"
#include "platform/host.h"

namespace {

// One changed cell: x and y (0..63) and the tile before and after.
struct UndoCell {
    uint8_t x, y, before, after;
};

// A stroke changes each of the 4096 cells at most once as far as undo is
// concerned (a cell painted twice keeps its first `before` and its last
// `after`), so a step never holds more than MAP_CELL_BYTES cells and every
// step gets a page of that size: the history is one buffer, made once.
//
// A map tool's step keeps the whole map before and after it instead (in the
// same room): a fill or a stamp changes thousands of cells at once, and two
// copies of the map are quicker to make than the list.
union UndoPage {
    std::array<UndoCell, MAP_CELL_BYTES> cells;
    struct {
        std::array<uint8_t, MAP_CELL_BYTES> before, after; // column by column
    } maps;
};

struct UndoStep {
    uint32_t id = 0;    // names the map as this step leaves it
    int count = 0;      // cells listed (none in a whole-map step)
    bool whole = false; // the map before and after
    int page = 0;       // the page holding its cells or maps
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

    // The page no step owns: an open whole-map step keeps the map as it
    // began there and the map as it ends beside it, and the step it makes
    // takes the page over, handing its slot's old page back; so a tool's
    // step copies the map twice, once at each end.
    int spare = UNDO_STEPS;

    // The stroke being painted.
    bool stroke_open = false;
    int stroke_count = 0;
    std::array<UndoCell, MAP_CELL_BYTES> stroke;
};

// Step n of the ring owns page n to begin with, the last page is spare.
constexpr UndoHistory fresh_history() {
    UndoHistory h{};
    for (int i = 0; i < UNDO_STEPS; ++i) h.steps[static_cast<size_t>(i)].page = i;
    return h;
}

constexpr std::array<int16_t, MAP_CELL_BYTES> no_cells() {
    std::array<int16_t, MAP_CELL_BYTES> cells{};
    cells.fill(-1);
    return cells;
}

constinit UndoHistory history = fresh_history();
std::array<UndoPage, UNDO_STEPS + 1> pages;

// True while a whole-map step runs (its map before is the spare page's).
bool map_step_open = false;
// For each cell of the map its index in the open stroke, -1 when the stroke
// has not changed it.
std::array<int16_t, MAP_CELL_BYTES> stroke_index = no_cells();

int slot(int n) {
    return (history.first + n) % UNDO_STEPS;
}

UndoPage& page_of(const UndoStep& step) {
    return pages[static_cast<size_t>(step.page)];
}

std::array<uint8_t, MAP_CELL_BYTES>& map_step_before() {
    return pages[static_cast<size_t>(history.spare)].maps.before;
}

void reset_stroke() {
    for (int i = 0; i < history.stroke_count; ++i) {
        const UndoCell& c = history.stroke[static_cast<size_t>(i)];
        stroke_index[c.y * MAP_SIZE + c.x] = -1;
    }
    history.stroke_count = 0;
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
        history.base_id = history.steps[static_cast<size_t>(history.first)].id;
        history.first = slot(1);
        --history.kept;
    }
    UndoStep& step = history.steps[static_cast<size_t>(slot(history.kept))];
    step.id = ++history.next_id;
    step.count = 0;
    step.whole = false;
    ++history.kept;
    history.done = history.kept;
    return step;
}

// The whole-map copies move a column in parts of W cells (16, or 32 with
// AVX2 where the processor has it, chosen at run time on x86-64).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define UNDO_WIDE 1
#else
#define UNDO_WIDE 0
#endif

template <int W> struct Part { typedef uint8_t Cells __attribute__((vector_size(W))); };

template <int W> [[gnu::always_inline]] inline bool any_set(const typename Part<W>::Cells& v) {
    uint64_t words[W / 8];
    std::memcpy(words, &v, W);
    uint64_t any = 0;
    for (uint64_t word : words) any |= word;
    return any != 0;
}

template <int W> [[gnu::always_inline]] inline void copy_out(uint8_t* to) {
    using Cells = typename Part<W>::Cells;
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        uint8_t* out = to + x * MAP_SIZE;
        for (int k = 0; k < MAP_SIZE; k += W) {
            Cells v;
            std::memcpy(&v, column + k, W);
            std::memcpy(out + k, &v, W);
        }
    }
}

template <int W>
[[gnu::always_inline]] inline bool copy_out_differs(uint8_t* to, const uint8_t* kept) {
    using Cells = typename Part<W>::Cells;
    Cells differ{};
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        const uint8_t* was = kept + x * MAP_SIZE;
        uint8_t* out = to + x * MAP_SIZE;
        for (int k = 0; k < MAP_SIZE; k += W) {
            Cells v, w;
            std::memcpy(&v, column + k, W);
            std::memcpy(&w, was + k, W);
            differ |= v ^ w;
            std::memcpy(out + k, &v, W);
        }
    }
    return any_set<W>(differ);
}

// Copies a map as whole-map steps keep it into the map: the number of cells
// that differed. Each byte of a counter adds up the differing cells of its
// place in a part for 32 columns (at most 128), and its words add up the
// bytes in 16-bit lanes.
template <int W> [[gnu::always_inline]] inline int copy_in(const uint8_t* from) {
    using Cells = typename Part<W>::Cells;
    int n = 0;
    for (int x0 = 0; x0 < MAP_SIZE; x0 += 32) {
        Cells count{};
        for (int x = x0; x < x0 + 32; ++x) {
            uint8_t* column = &map_cell(x, 0);
            const uint8_t* kept = from + x * MAP_SIZE;
            for (int k = 0; k < MAP_SIZE; k += W) {
                Cells v, w;
                std::memcpy(&v, kept + k, W);
                std::memcpy(&w, column + k, W);
                count -= reinterpret_cast<Cells>(v != w);
                std::memcpy(column + k, &v, W);
            }
        }
        uint64_t words[W / 8];
        std::memcpy(words, &count, W);
        for (uint64_t word : words) {
            constexpr uint64_t LOW_BYTES = 0x00FF00FF00FF00FFull;
            const uint64_t lanes = (word & LOW_BYTES) + ((word >> 8) & LOW_BYTES);
            n += static_cast<int>((lanes * 0x0001000100010001ull) >> 48);
        }
    }
    return n;
}

// True when the map differs from a map as whole-map steps keep it (the
// open step asks at every frame pass).
template <int W> [[gnu::always_inline]] inline bool differs(const uint8_t* kept) {
    using Cells = typename Part<W>::Cells;
    Cells differ{};
    for (int x = 0; x < MAP_SIZE; ++x) {
        const uint8_t* column = &map_cell(x, 0);
        const uint8_t* was = kept + x * MAP_SIZE;
        for (int k = 0; k < MAP_SIZE; k += W) {
            Cells v, w;
            std::memcpy(&v, column + k, W);
            std::memcpy(&w, was + k, W);
            differ |= v ^ w;
        }
    }
    return any_set<W>(differ);
}

#if UNDO_WIDE
[[gnu::target("avx2")]] bool differs_wide(const uint8_t* kept) {
    return differs<32>(kept);
}
[[gnu::target("avx2")]] int copy_in_wide(const uint8_t* from) {
    return copy_in<32>(from);
}
[[gnu::target("avx2")]] void copy_out_wide(uint8_t* to) {
    copy_out<32>(to);
}
[[gnu::target("avx2")]] bool copy_out_differs_wide(uint8_t* to, const uint8_t* kept) {
    return copy_out_differs<32>(to, kept);
}
#endif

#if UNDO_WIDE
bool use_wide() {
    return host_cpu_has(HostCpu::AVX2);
}
#endif

// Copies the map's 64 x 64 cells into a map as whole-map steps keep it.
void copy_map_out(std::array<uint8_t, MAP_CELL_BYTES>& to) {
#if UNDO_WIDE
    if (use_wide()) return copy_out_wide(to.data());
#endif
    copy_out<16>(to.data());
}
// The same into `to`, telling whether the map differs from `kept` (all of it
// is copied either way).
bool copy_map_out_differs(std::array<uint8_t, MAP_CELL_BYTES>& to,
                          const std::array<uint8_t, MAP_CELL_BYTES>& kept) {
#if UNDO_WIDE
    if (use_wide()) return copy_out_differs_wide(to.data(), kept.data());
#endif
    return copy_out_differs<16>(to.data(), kept.data());
}
// True when a cell of the map differs from the kept map.
bool map_differs(const std::array<uint8_t, MAP_CELL_BYTES>& kept) {
#if UNDO_WIDE
    if (use_wide()) return differs_wide(kept.data());
#endif
    return differs<16>(kept.data());
}
int copy_map_in(const std::array<uint8_t, MAP_CELL_BYTES>& from) {
#if UNDO_WIDE
    if (use_wide()) return copy_in_wide(from.data());
#endif
    return copy_in<16>(from.data());
}

uint32_t state_id() {
    return history.done > 0 ? history.steps[static_cast<size_t>(slot(history.done - 1))].id
                            : history.base_id;
}

bool stroke_changed_cells() {
    return std::any_of(history.stroke.begin(), history.stroke.begin() + history.stroke_count,
                       [](const UndoCell& c) { return c.before != c.after; });
}

} // namespace

void undo_clear() {
    reset_stroke();
    history.stroke_open = false;
    history.first = 0;
    history.kept = 0;
    history.done = 0;
    map_step_open = false;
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
    if (map_step_open && map_differs(map_step_before())) return true;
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
        history.stroke[static_cast<size_t>(index)].after = static_cast<uint8_t>(after);
        return;
    }
    index = static_cast<int16_t>(history.stroke_count);
    history.stroke[static_cast<size_t>(history.stroke_count++)] = {
        static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(before),
        static_cast<uint8_t>(after)};
}

void undo_stroke_end() {
    if (!history.stroke_open) return;
    history.stroke_open = false;
    // Cells painted over and back again within the stroke changed nothing.
    if (!stroke_changed_cells()) {
        reset_stroke();
        return;
    }
    UndoStep& step = append_step();
    UndoPage& page = page_of(step);
    for (int i = 0; i < history.stroke_count; ++i) {
        const UndoCell& c = history.stroke[static_cast<size_t>(i)];
        if (c.before != c.after) page.cells[static_cast<size_t>(step.count++)] = c;
    }
    reset_stroke();
}

void undo_map_step_begin() {
    undo_stroke_end();
    undo_map_step_end();
    copy_map_out(map_step_before());
    map_step_open = true;
}

bool undo_map_step_end() {
    if (!map_step_open) return false;
    map_step_open = false;
    UndoPage& page = pages[static_cast<size_t>(history.spare)];
    if (!copy_map_out_differs(page.maps.after, page.maps.before)) return false;
    UndoStep& step = append_step();
    step.whole = true;
    std::swap(step.page, history.spare);
    return true;
}

bool undo_map_step_open() {
    return map_step_open;
}

bool undo_stroke_open() {
    return history.stroke_open;
}

int undo_undo() {
    undo_stroke_end();
    undo_map_step_end();
    if (history.done == 0) return 0;
    --history.done;
    const UndoStep& step = history.steps[static_cast<size_t>(slot(history.done))];
    const UndoPage& page = page_of(step);
    if (step.whole) return copy_map_in(page.maps.before);
    int changed = 0;
    for (int i = step.count - 1; i >= 0; --i) {
        const UndoCell& c = page.cells[static_cast<size_t>(i)];
        changed += set_cell(c.x, c.y, c.before);
    }
    return changed;
}

int undo_redo() {
    undo_stroke_end();
    undo_map_step_end();
    if (history.done == history.kept) return 0;
    const UndoStep& step = history.steps[static_cast<size_t>(slot(history.done))];
    ++history.done;
    const UndoPage& page = page_of(step);
    if (step.whole) return copy_map_in(page.maps.after);
    int changed = 0;
    for (int i = 0; i < step.count; ++i) {
        const UndoCell& c = page.cells[static_cast<size_t>(i)];
        changed += set_cell(c.x, c.y, c.after);
    }
    return changed;
}
