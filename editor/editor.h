// editor.h -- the editor's start (buffers, fixed screen layout) and its main
// loop: the frame pass, the keys (through the command table, commands.h) and
// the failure line. The state record it runs on, EditorState, is in
// app/state.h.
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

// Shows a failure (a map or tile set that could not be loaded or saved) as
// one boxed line over the editor for about two seconds, and prints `detail`
// on standard error.
void editor_report_failure(const char* line, const char* detail);

// Steps current_tile by `steps`, one at a time, 79 wrapping to 0 and 0 to 79.
void editor_step_tile(int steps);

// Closes the painting stroke that is open for undo, if any.
void editor_end_stroke();

// The frame-rate line and the mouse line: shown from the next frame pass on,
// or no longer (the argument is not used: these are commands of the table).
void editor_toggle_rate_line(int);
void editor_toggle_mouse_line(int);

// The main loop: the opening zoom, then frames and keys until Ctrl-Q (or
// Alt-W) or the Quit command; returns to the start-up sequence, which shuts
// the program down.
void editor_run();
