// undo_test.cpp -- undo and redo of painting strokes on the map grid: whole
// strokes as steps, empty strokes, redo dropped by a new stroke, the depth of
// the history, cells painted twice and clearing, and whether the map matches
// its file by the steps.
#include "editor/map.h"
#include "editor/undo.h"

#include <gtest/gtest.h>

namespace {

// Paints cells as the editor does: the grid first, then the note for undo.
void paint(int x, int y, int tile) {
    int before = map_cell(x, y);
    if (before == tile) return;
    map_cell(x, y) = static_cast<uint8_t>(tile);
    undo_cell_changed(x, y, before, tile);
}

void stroke(std::initializer_list<std::array<int, 3>> cells) {
    undo_stroke_begin();
    for (const auto& c : cells) paint(c[0], c[1], c[2]);
    undo_stroke_end();
}

class Undo : public ::testing::Test {
  protected:
    void SetUp() override {
        map_grid.fill(0);
        undo_clear();
    }
};

TEST_F(Undo, AStrokeIsOneStepBothWays) {
    stroke({{{1, 1, 5}}, {{2, 1, 5}}, {{63, 63, 7}}});
    stroke({{{1, 1, 9}}});
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(map_cell(1, 1), 5);
    EXPECT_EQ(undo_undo(), 3);
    EXPECT_EQ(map_cell(1, 1), 0);
    EXPECT_EQ(map_cell(2, 1), 0);
    EXPECT_EQ(map_cell(63, 63), 0);
    EXPECT_EQ(undo_undo(), 0); // nothing left
    EXPECT_EQ(undo_redo(), 3);
    EXPECT_EQ(map_cell(63, 63), 7);
    EXPECT_EQ(undo_redo(), 1);
    EXPECT_EQ(map_cell(1, 1), 9);
    EXPECT_EQ(undo_redo(), 0);
}

TEST_F(Undo, StrokesThatChangeNothingAreNoSteps) {
    stroke({{{4, 4, 3}}});
    undo_stroke_begin();
    undo_stroke_end();
    stroke({{{5, 5, 2}}, {{5, 5, 0}}}); // painted and painted back
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(map_cell(4, 4), 0);
    EXPECT_EQ(undo_undo(), 0);
}

TEST_F(Undo, ACellPaintedTwiceGoesBackToItsFirstTile) {
    map_cell(3, 3) = 8;
    stroke({{{3, 3, 1}}, {{3, 3, 2}}, {{3, 3, 4}}});
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(map_cell(3, 3), 8);
    EXPECT_EQ(undo_redo(), 1);
    EXPECT_EQ(map_cell(3, 3), 4);
}

TEST_F(Undo, ANewStrokeAfterUndoDropsTheRedoSteps) {
    stroke({{{1, 0, 1}}});
    stroke({{{2, 0, 2}}});
    EXPECT_EQ(undo_undo(), 1);
    stroke({{{3, 0, 3}}});
    EXPECT_EQ(undo_redo(), 0);
    EXPECT_EQ(map_cell(2, 0), 0);
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(map_cell(1, 0), 0);
    EXPECT_EQ(undo_undo(), 0);
}

TEST_F(Undo, KeepsTheLastStepsAndForgetsOlderOnes) {
    // One stroke more than the history holds: the first is forgotten.
    for (int s = 0; s <= UNDO_STEPS; ++s) stroke({{{s % 64, s / 64, 1 + s % 60}}});
    int undone = 0;
    while (undo_undo() > 0) ++undone;
    EXPECT_EQ(undone, UNDO_STEPS);
    EXPECT_EQ(map_cell(0, 0), 1); // the forgotten first stroke stays
    EXPECT_EQ(map_cell(1, 0), 0);
    EXPECT_EQ(map_cell(UNDO_STEPS % 64, UNDO_STEPS / 64), 0);
    int redone = 0;
    while (undo_redo() > 0) ++redone;
    EXPECT_EQ(redone, UNDO_STEPS);
    EXPECT_EQ(map_cell(UNDO_STEPS % 64, UNDO_STEPS / 64), 1 + UNDO_STEPS % 60);
}

TEST_F(Undo, AWholeMapStrokeComesAndGoes) {
    undo_stroke_begin();
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x) paint(x, y, 1 + (x + y) % 79);
    undo_stroke_end();
    EXPECT_EQ(undo_undo(), MAP_SIZE * MAP_SIZE);
    EXPECT_EQ(map_cell(40, 20), 0);
    EXPECT_EQ(undo_redo(), MAP_SIZE * MAP_SIZE);
    EXPECT_EQ(map_cell(40, 20), 1 + 60 % 79);
}

TEST_F(Undo, UndoDuringAStrokeEndsItFirst) {
    undo_stroke_begin();
    paint(9, 9, 6);
    EXPECT_EQ(undo_undo(), 1); // the open stroke is the step undone
    EXPECT_EQ(map_cell(9, 9), 0);
    undo_stroke_end(); // the button's release: nothing more to keep
    EXPECT_EQ(undo_redo(), 1);
    EXPECT_EQ(map_cell(9, 9), 6);
}

TEST_F(Undo, ClearForgetsEverything) {
    stroke({{{1, 2, 3}}});
    EXPECT_EQ(undo_undo(), 1);
    undo_clear();
    EXPECT_EQ(undo_redo(), 0);
    EXPECT_EQ(undo_undo(), 0);
    // Cells outside the map and unchanged cells are never recorded.
    undo_stroke_begin();
    undo_cell_changed(64, 0, 0, 1);
    undo_cell_changed(-1, 5, 0, 1);
    undo_cell_changed(2, 2, 4, 4);
    undo_stroke_end();
    EXPECT_EQ(undo_undo(), 0);
}

// The mark follows the journal: back at the saved state is unchanged, a
// state the steps can no longer reach stays changed.
TEST_F(Undo, TheSavedMarkFollowsTheSteps) {
    EXPECT_FALSE(undo_changed_since_mark()); // as loaded
    undo_stroke_begin();
    paint(1, 1, 4);
    EXPECT_TRUE(undo_changed_since_mark()); // an open stroke counts
    undo_stroke_end();
    stroke({{{2, 2, 5}}});
    undo_mark_saved();
    EXPECT_FALSE(undo_changed_since_mark());
    undo_undo();
    EXPECT_TRUE(undo_changed_since_mark());
    undo_redo();
    EXPECT_FALSE(undo_changed_since_mark());
    stroke({{{3, 3, 6}}});
    undo_undo();
    EXPECT_FALSE(undo_changed_since_mark()); // back where it was saved
    // Painted over and back within one stroke: no step, no change.
    stroke({{{4, 4, 1}}, {{4, 4, 0}}});
    EXPECT_FALSE(undo_changed_since_mark());
    // Undone past the mark, then a new step: the saved state is gone.
    undo_undo();
    stroke({{{5, 5, 7}}});
    undo_undo();
    EXPECT_TRUE(undo_changed_since_mark());
    undo_clear(); // another map loaded
    EXPECT_FALSE(undo_changed_since_mark());
}

TEST_F(Undo, TheMarkOnTheOldestStateSurvivesTheRingDropping) {
    // Saved after the first stroke; once that step is forgotten, its state is
    // the oldest one kept and undoing all the way still reaches it.
    stroke({{{0, 0, 1}}});
    undo_mark_saved();
    for (int s = 1; s <= UNDO_STEPS; ++s) stroke({{{s % 64, s / 64, 1 + s % 60}}});
    EXPECT_TRUE(undo_changed_since_mark());
    while (undo_undo() > 0) {
    }
    EXPECT_FALSE(undo_changed_since_mark());
    // Saved before any stroke: after the ring dropped the first step, that
    // state is out of reach.
    undo_clear();
    for (int s = 0; s <= UNDO_STEPS; ++s) stroke({{{s % 64, s / 64, 2 + s % 60}}});
    while (undo_undo() > 0) {
    }
    EXPECT_TRUE(undo_changed_since_mark());
}

} // namespace

namespace {

// A map tool's whole-map step between strokes: one step with its count,
// none when nothing changed, undone and redone in order with the strokes,
// and ended by an undo that comes while it is open.
TEST_F(Undo, AWholeMapStepIsOneStepAmongTheStrokes) {
    stroke({{{0, 0, 1}}});
    undo_map_step_begin();
    for (int x = 0; x < 64; ++x) map_cell(x, 7) = 3; // a row of 64, (0, 0) left alone
    map_cell(63, 63) = 4;
    EXPECT_TRUE(undo_map_step_end());
    undo_map_step_begin();
    EXPECT_FALSE(undo_map_step_end()); // no step
    stroke({{{5, 7, 9}}});

    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(map_cell(5, 7), 3);
    EXPECT_EQ(undo_undo(), 65);
    EXPECT_EQ(map_cell(5, 7), 0);
    EXPECT_EQ(map_cell(63, 63), 0);
    EXPECT_EQ(map_cell(0, 0), 1); // the stroke before stays
    EXPECT_EQ(undo_redo(), 65);
    EXPECT_EQ(map_cell(40, 7), 3);
    EXPECT_EQ(map_cell(63, 63), 4);

    // Open while Ctrl-Z comes: the step is made first, then undone.
    undo_map_step_begin();
    map_cell(10, 10) = 8;
    EXPECT_TRUE(undo_map_step_open());
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_FALSE(undo_map_step_open());
    EXPECT_EQ(map_cell(10, 10), 0);
    EXPECT_EQ(undo_undo(), 65);
    EXPECT_EQ(undo_undo(), 1);
    EXPECT_EQ(undo_undo(), 0);
}

} // namespace
