// export.cpp -- the PCX map export.
#include "views/export.h"

// NOT YET: the export.
void export_pcx_map() {}
