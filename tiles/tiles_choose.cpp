// tiles_choose.cpp -- the tile chooser.
#include "tiles/tiles_choose.h"

// NOT YET: the chooser.
void tiles_draw_page() {}
void tiles_choose() {}
