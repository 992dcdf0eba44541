// unsaved.h -- the user's unsaved work: whether the map and the tile set
// differ from their files, the saves of the File menu, the box that asks
// before unsaved changes would be dropped, the recovery file of a run that
// is ended with changes unsaved, and the window's title.
#pragma once

#include <string>

// True when the map differs from its file (by the undo steps since it was
// loaded or saved), or the tile set at rest from its file.
bool editor_map_unsaved();
bool editor_tiles_unsaved();

// "Save Map" and "Save Tileset": true when the file was written. A file that
// another program changed since it was read is asked about first (not saved
// unless Y). Either way the result is said in the boxed line.
bool editor_save_map();
bool editor_save_tile_set();

enum PromptAnswer : int {
    PROMPT_YES,
    PROMPT_NO,
    PROMPT_STAY,
};

// Where the picture behind the box comes from: the BackBuffer as it stands
// (the main loop's frame, composed without the pointer) or what the screen
// shows (a tool's picture, whatever is running).
enum PromptBase : int {
    PROMPT_OVER_FRAME,
    PROMPT_OVER_SCREEN,
};

// Asks `question` in a box over the picture, `choices` on the line below it
// (choices three spaces apart, each led by the key that picks it): Y answers
// yes, N no, Esc or a click outside the box stays; a click on a choice picks
// it as its key does. The screen and
// the BackBuffer are as they were afterwards. Only in graphics mode and never
// inside another box: PROMPT_STAY without asking otherwise.
PromptAnswer editor_prompt(const std::string& question, const std::string& choices,
                           PromptBase base = PROMPT_OVER_FRAME);

// Before the map (`map`) or the tile set (`tiles`) is dropped (another map,
// the other tile mode, the end of the program): true to go on, having asked
// about the unsaved ones and saved them (Y) or let them go (N); false to stay
// (Esc, a click outside the box, a save that failed or was declined). True
// at once, asking nothing, when neither has unsaved changes.
bool editor_settle_unsaved(bool map, bool tiles, PromptBase base = PROMPT_OVER_FRAME);

// A run ends without the user's say (a quit signal, a fatal error): unsaved
// map edits are written beside the map file under its recovery name (map
// path + MAP_RECOVERY_SUFFIX), and standard error says where. Nothing when the
// map has no unsaved changes.
void editor_write_recovery();

// Once in a run for each map file: when a recovery file stands beside the map
// just loaded, says so on standard error (with how to compare and take it)
// and in the boxed line.
void editor_tell_recovery();

// Names the window after the map, with "*" before the name while the map or
// the tile set has unsaved changes. Cheap enough for every frame pass; the
// tile set is looked at again only after editor_tiles_touched.
void editor_update_title();
// A command may have changed the tile set or its file (the tile editor, a
// load or a save): the title's mark looks at it again.
void editor_tiles_touched();

// The last part of a path, as the screen names a file.
std::string editor_file_name(const std::string& path);
