// gem.cpp -- the gem peer map and the map overview.
#include "views/gem.h"

// NOT YET: the gem map and the overview.
void gem_run() {}
void gem_navigate() {}
