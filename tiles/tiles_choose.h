// tiles_choose.h -- the tile chooser: a page of the 80 map tiles to pick the
// current tile from.
#pragma once

// One flow step, then tiles 0..79 into the BackBuffer at the page positions.
void tiles_draw_page();
// Runs the chooser; on return current_tile holds the choice (unchanged when
// the user cancelled).
void tiles_choose();
