// tiles_edit.h -- the tile editor: the current tile pixel by pixel.
#pragma once

// Runs the editor on current_tile until s (keep the edit) or Esc.
void tiles_edit();
