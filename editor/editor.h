// editor.h -- the editor's start (buffers, fixed screen layout) and its main
// loop: the frame pass with the open menu's tracking, and the keys (through
// the command table, commands.h). The state record it runs on, EditorState,
// is in editor/editor_state.h; the status lines are in status.h.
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

// Runs one pass of the main loop's frame: input, painting, balloons, strip
// and menu bar clicks, the open menu, the status lines, and shows the frame.
void editor_frame_pass();

// Executes one key through the command table (the second code of an
// extended key is a key of its own), then brings the view back onto the map.
void editor_key(int key);

// The main loop: the opening zoom, then frames and keys until Ctrl-Q (or
// Alt-W) or the Quit command; returns to the start-up sequence, which shuts
// the program down.
void editor_run();
