// undo.h -- undo and redo of painting strokes and map tools: every cell
// changed while the right button was held is one step, and so is each tool.
#pragma once

// Strokes kept for undo; older ones are forgotten.
inline constexpr int UNDO_STEPS = 256;

// Forgets every step (another map was loaded); the map as it stands is the
// one in its file.
void undo_clear();
// The map as it stands is the one in its file (it was saved).
void undo_mark_saved();
// True when the map differs from the one in its file as far as the steps
// tell: steps taken or undone since the mark, or an open stroke that changed
// cells. Undoing or redoing back to the mark counts as unchanged; once the
// marked state can no longer be reached (a new step after undoing past it),
// the map stays changed until the next mark.
bool undo_changed_since_mark();
// A stroke begins (the right button went down over the map).
void undo_stroke_begin();
// Cell (x, y) of the map changed from tile `before` to tile `after` during
// the current stroke.
void undo_cell_changed(int x, int y, int before, int after);
// The stroke ends (the right button was released); a stroke that changed
// nothing is no step. Nothing when no stroke is open.
void undo_stroke_end();
// True from a stroke's begin (or its first changed cell) to its end.
bool undo_stroke_open();
// A map tool's step (a rectangle, a fill, stamps of a block): begin keeps the
// map as it is (ending an open stroke or tool step first), the tool then
// changes cells directly, and end makes one step of the change: true when
// it did, false (and no step) when no cell differs or none was open. Undo
// and redo end an open one first.
void undo_map_step_begin();
bool undo_map_step_end();
bool undo_map_step_open();

// Takes the last step back (or does the last undone one again): the number of
// cells changed, 0 when there was nothing to undo (redo).
int undo_undo();
int undo_redo();
