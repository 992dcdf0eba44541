// undo.cpp -- undo and redo of painting strokes.
#include "editor/undo.h"

// NOT YET: the history.
void undo_clear() {}
void undo_stroke_begin() {}
void undo_cell_changed(int, int, int, int) {}
void undo_stroke_end() {}
int undo_undo() {
    return 0;
}
int undo_redo() {
    return 0;
}
