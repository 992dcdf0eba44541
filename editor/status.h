// status.h -- the lines over the editor's frame: the rates while the
// Frame/Scroll Rates menu is open, the mouse line and the frame-rate line
// (each shown or not by its key) and the failure line.
#pragma once

// The frame-rate line and the mouse line: shown from the next frame pass on,
// or no longer (the argument is not used: these are commands of the table).
void editor_toggle_rate_line(int);
void editor_toggle_mouse_line(int);

// Draws the lines that are shown into the BackBuffer (the frame pass's last
// drawing before the frame is shown).
void editor_draw_status_lines();

// Shows a failure (a map or tile set that could not be loaded or saved) as
// one boxed line over the editor for about two seconds, and prints `detail`
// on standard error.
void editor_report_failure(const char* line, const char* detail);
// Shows `line` in the same box for as long, and nothing more (a save that
// worked: "Map saved: aldmere.vrw").
void editor_report(const char* line);
