// editor.h -- the editor's start (buffers, fixed screen layout) and its main
// loop: the frame pass, the key commands and the failure line. The state
// record it runs on, EditorState, is in app/state.h.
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

// Executes one key of the main loop's key table (the second code of an
// extended key is a key of its own).
void editor_key(int key);

// Shows a failure (a map or tile set that could not be loaded or saved) as
// one boxed line over the editor for about two seconds, and prints `detail`
// on standard error.
void editor_report_failure(const char* line, const char* detail);

// The p (once) and r (looping) commands: with sound on, reads one more key:
// a digit picks the current effect (0..5 also play it), + or = and - or _
// step the effect volume by 4. Nothing, and no key read, with sound off.
void editor_effect_key(int loop);

// Saves the tile set in its current mode (surface.v00 or the game's CGA
// shapes); a failure is reported with editor_report_failure.
void editor_save_tile_set();

// The main loop: the opening zoom, then frames and keys until Ctrl-Q (or
// Alt-W) or the Quit command; returns to the start-up sequence, which shuts
// the program down.
void editor_run();
