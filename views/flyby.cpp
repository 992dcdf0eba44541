// flyby.cpp -- the fly-by command.
#include "views/flyby.h"

// NOT YET: the fly-by.
int flyby_run() {
    return -1;
}
