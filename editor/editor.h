// editor.h -- the editor's start (buffers, fixed screen layout) and its main
// loop. The state record it runs on, EditorState, is in app/state.h.
#pragma once

// Sound and music, tile names, graphics mode, the long-lived buffers, font,
// mouse, palette, blending table and the fixed screen layout. 0 on success, -1
// when a buffer cannot be allocated, -4 when trans.dat cannot be loaded.
int editor_init();

// Paints strip_image: the grey strip, its white left edge, the seven raised
// slot frames and the red marker around the middle one.
void app_paint_strip();

// Paints the menu bar into rows 0..7 of the BackBuffer (background, bottom
// line, its text) and copies them into menubar_image.
void app_paint_menu_bar();

// The main loop: shows the map view with the tile strip and the menu bar
// until Ctrl-Q (or Alt-W); returns to the start-up sequence.
void editor_run();
