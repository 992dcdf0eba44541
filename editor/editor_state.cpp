// editor_state.cpp -- the editor's state record.
#include "editor/editor_state.h"

EditorState editor;
