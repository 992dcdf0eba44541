// map_tools_test.cpp -- the map tools' operations on random maps against
// plain models written here: the fill (a cell by cell search round the
// torus), the rectangle and the stamp (the block cell by cell), in their
// SSE2 and AVX2 forms; and long random sessions of strokes, tools, undo, redo and saves
// against a model that keeps every state of the map whole.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/map.h"
#include "editor/tools.h"
#include "editor/undo.h"
#include "platform/host.h"

namespace {

int wrap(int v) {
    return v & 63;
}

// The map's 64 x 64 cells, [x][y].
using Cells = std::array<std::array<uint8_t, 64>, 64>;

Cells map_now() {
    Cells c;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) c[x][y] = map_cell(x, y);
    return c;
}

void set_map(const Cells& c) {
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) map_cell(x, y) = c[x][y];
}

int cells_differing(const Cells& a, const Cells& b) {
    int n = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) n += a[x][y] != b[x][y];
    return n;
}

// Maps whose regions of one tile take every shape: noise of a few tiles at
// different mixes, stripes, a checkerboard, one tile everywhere.
Cells random_map(std::mt19937& rng, int kind) {
    Cells c{};
    std::uniform_int_distribution<int> percent(0, 99);
    const int mix = 30 + 10 * (kind % 5);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) {
            switch (kind % 8) {
            case 5:
                c[x][y] = static_cast<uint8_t>(((x / 3) % 2) * 7 + (y == 17));
                break;
            case 6:
                c[x][y] = static_cast<uint8_t>((x + y) % 2);
                break;
            case 7:
                c[x][y] = 9;
                break;
            default:
                c[x][y] = static_cast<uint8_t>(percent(rng) < mix ? 1 : 2 + percent(rng) % 2);
            }
        }
    return c;
}

// The fill's model: the cells 4-connected to the start round the torus that
// hold its tile.
int model_fill(Cells& c, int sx, int sy, uint8_t tile) {
    const uint8_t from = c[sx][sy];
    if (from == tile) return 0;
    std::vector<std::pair<int, int>> todo{{sx, sy}};
    c[sx][sy] = tile;
    int n = 1;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& p : next) {
            const int nx = wrap(p[0]), ny = wrap(p[1]);
            if (c[nx][ny] != from) continue;
            c[nx][ny] = tile;
            ++n;
            todo.push_back({nx, ny});
        }
    }
    return n;
}

class MapTools : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        map_grid.fill(0);
        undo_clear();
        tool_drop_block();
        host_allow_vector_code(GetParam());
    }
    void TearDown() override {
        host_allow_vector_code(true);
        tool_drop_block();
        undo_clear();
        map_grid.fill(0);
    }
};

// Only the 64 x 64 corner of the grid holds the map.
bool outside_untouched() {
    for (int x = 0; x < MAP_STRIDE; ++x)
        for (int y = 0; y < MAP_STRIDE; ++y)
            if ((x >= 64 || y >= 64) && map_cell(x, y) != 0) return false;
    return true;
}

TEST_P(MapTools, TheFillChangesTheStartsRegionAndCountsIt) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coord(0, 63);
    for (int round = 0; round < 400; ++round) {
        Cells want = random_map(rng, round);
        set_map(want);
        const int sx = coord(rng), sy = coord(rng);
        const auto tile = static_cast<uint8_t>(round % 4);
        const int n = model_fill(want, sx, sy, tile);
        ASSERT_EQ(tool_flood_fill({sx, sy}, tile), n) << "round " << round;
        ASSERT_EQ(map_now(), want) << "round " << round;
    }
    EXPECT_TRUE(outside_untouched());
}

TEST_P(MapTools, TheRectangleFillsItsCellsRoundTheMapAndCountsTheChangedOnes) {
    std::mt19937 rng(55);
    std::uniform_int_distribution<int> coord(0, 63), size(1, 64);
    for (int round = 0; round < 300; ++round) {
        Cells want = random_map(rng, round);
        set_map(want);
        // Sizes of every kind, past the map's size too (the map once over).
        const ToolRect r{coord(rng), coord(rng), round % 9 == 0 ? 70 : size(rng),
                         round % 11 == 0 ? 64 : size(rng)};
        const auto tile = static_cast<uint8_t>(1 + round % 3);
        int n = 0;
        for (int i = 0; i < std::min(r.w, 64); ++i)
            for (int j = 0; j < std::min(r.h, 64); ++j) {
                uint8_t& cell = want[wrap(r.x + i)][wrap(r.y + j)];
                n += cell != tile;
                cell = tile;
            }
        ASSERT_EQ(tool_fill_rect(r, tile), n) << "round " << round;
        ASSERT_EQ(map_now(), want) << "round " << round;
    }
    EXPECT_EQ(tool_fill_rect({5, 5, 0, 3}, 1), 0);
    EXPECT_TRUE(outside_untouched());
}

TEST_P(MapTools, TheStampPutsTheBlockRoundTheMapAndTellsWhetherItChanged) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> coord(0, 63), size(1, 64), tile(0, 5);
    for (int round = 0; round < 300; ++round) {
        Cells source{};
        for (auto& column : source)
            for (auto& cell : column) cell = static_cast<uint8_t>(tile(rng));
        set_map(source);
        // Blocks of every size (a few whole-map ones), copied from anywhere.
        const ToolRect r{coord(rng), coord(rng), round % 10 == 0 ? 64 : size(rng),
                         round % 7 == 0 ? 64 : size(rng)};
        // The handle within the block's first 32 cells each way, as the copy's
        // gesture puts it (at a corner of a rectangle of at most 33).
        const int hx = coord(rng) % std::min(r.w, 32), hy = coord(rng) % std::min(r.h, 32);
        const ToolCell handle{wrap(r.x + hx), wrap(r.y + hy)};
        tool_copy_block(r, handle);
        // Stamped on a map that differs from the block in a few cells, or in
        // none (the same block stamped again where it stands).
        Cells want = random_map(rng, round);
        set_map(want);
        for (int k = 0; k < 3; ++k) {
            const ToolCell at = k == 2 ? ToolCell{wrap(handle.x), wrap(handle.y)}
                                       : ToolCell{coord(rng), coord(rng)};
            if (k == 2) set_map(source); // the block's own place: nothing changes
            Cells before = map_now();
            want = before;
            const int x0 = at.x - hx, y0 = at.y - hy;
            for (int i = 0; i < r.w; ++i)
                for (int j = 0; j < r.h; ++j)
                    want[wrap(x0 + i)][wrap(y0 + j)] = source[wrap(r.x + i)][wrap(r.y + j)];
            ASSERT_EQ(tool_stamp(at), want != before) << "round " << round << " stamp " << k;
            ASSERT_EQ(map_now(), want) << "round " << round << " stamp " << k;
        }
    }
    EXPECT_TRUE(outside_untouched());
    tool_drop_block();
    EXPECT_FALSE(tool_stamp({0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Forms, MapTools, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

// Every state of the map the session went through, whole: the ones undo can
// reach (the oldest first, at most UNDO_STEPS steps back) and the one in
// effect; each state has a name, as the saved mark does.
struct History {
    std::deque<std::pair<int, Cells>> states;
    size_t now = 0;
    int next_name = 0;
    int saved = 0;

    void step(const Cells& c) {
        states.resize(now + 1);
        states.push_back({++next_name, c});
        if (states.size() > static_cast<size_t>(UNDO_STEPS) + 1) states.pop_front();
        now = states.size() - 1;
    }
};

class UndoSessions : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { host_allow_vector_code(GetParam()); }
    void TearDown() override { host_allow_vector_code(true); }
};

TEST_P(UndoSessions, StrokesAndToolsUndoAndRedoToEveryStateTheyLeft) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 63), pick(0, 99), tile(0, 6);
    map_grid.fill(0);
    undo_clear();
    tool_drop_block();
    set_map(random_map(rng, 0));
    undo_clear(); // as loaded
    History model;
    model.states.push_back({0, map_now()});

    for (int op = 0; op < 3000; ++op) {
        const Cells before = map_now();
        const int what = pick(rng);
        if (what < 20) { // a stroke of a few lines
            undo_stroke_begin();
            const int lines = 1 + pick(rng) % 4;
            ToolCell a{coord(rng), coord(rng)};
            for (int k = 0; k < lines; ++k) {
                const ToolCell b{coord(rng), coord(rng)};
                tool_paint_line(a, b, tile(rng));
                a = b;
            }
            undo_stroke_end();
            if (map_now() != before) model.step(map_now());
        } else if (what < 50) { // a tool's step: a fill, a rectangle, stamps, or nothing
            undo_map_step_begin();
            const int kind = pick(rng) % 4;
            if (kind == 0) tool_flood_fill({coord(rng), coord(rng)}, tile(rng));
            if (kind == 1)
                tool_fill_rect({coord(rng), coord(rng), 1 + coord(rng), 1 + coord(rng)}, tile(rng));
            if (kind == 2) {
                tool_copy_block({coord(rng), coord(rng), 1 + coord(rng), 1 + coord(rng)},
                                {coord(rng), coord(rng)});
                tool_stamp_line({coord(rng), coord(rng)}, {coord(rng), coord(rng)});
                tool_drop_block();
            }
            const bool changed = map_now() != before;
            // While it is open, the map is unsaved when it changed or was so.
            ASSERT_EQ(undo_changed_since_mark(),
                      changed || model.states[model.now].first != model.saved)
                << "op " << op;
            ASSERT_EQ(undo_map_step_end(), changed) << "op " << op;
            if (changed) model.step(map_now());
        } else if (what < 75) {
            const int want = model.now == 0 ? 0
                                            : cells_differing(model.states[model.now].second,
                                                              model.states[model.now - 1].second);
            if (model.now > 0) --model.now;
            ASSERT_EQ(undo_undo(), want) << "op " << op;
        } else if (what < 95) {
            const bool can = model.now + 1 < model.states.size();
            const int want = can ? cells_differing(model.states[model.now].second,
                                                   model.states[model.now + 1].second)
                                 : 0;
            if (can) ++model.now;
            ASSERT_EQ(undo_redo(), want) << "op " << op;
        } else {
            undo_mark_saved();
            model.saved = model.states[model.now].first;
        }
        ASSERT_EQ(map_now(), model.states[model.now].second) << "op " << op;
        ASSERT_EQ(undo_changed_since_mark(), model.states[model.now].first != model.saved)
            << "op " << op;
    }
    undo_clear();
    map_grid.fill(0);
}

TEST_P(UndoSessions, AToolThatChangesEveryCellCountsThemAllBothWays) {
    map_grid.fill(0);
    undo_clear();
    undo_map_step_begin();
    EXPECT_EQ(tool_fill_rect({0, 0, 64, 64}, 5), 64 * 64);
    EXPECT_TRUE(undo_map_step_end());
    EXPECT_EQ(undo_undo(), 64 * 64);
    EXPECT_EQ(map_cell(63, 63), 0);
    EXPECT_EQ(undo_redo(), 64 * 64);
    EXPECT_EQ(map_cell(0, 0), 5);
    EXPECT_TRUE(outside_untouched());
    undo_clear();
    map_grid.fill(0);
}

INSTANTIATE_TEST_SUITE_P(Forms, UndoSessions, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

} // namespace
