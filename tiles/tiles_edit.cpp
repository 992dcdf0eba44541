// tiles_edit.cpp -- the tile editor.
#include "tiles/tiles_edit.h"

// NOT YET: the tile editor.
void tiles_edit() {}
