// globe.cpp -- the map texture and the globe view.
#include "views/globe.h"

// NOT YET: the texture and the globe.
void globe_build_texture(int, int) {}
void globe_run(Bitmap*, int) {}
