// export.h -- the map as a 256-colour PCX picture of a typed size.
#pragma once

// Asks in text mode for a file name and two sizes, writes the picture and
// returns to graphics mode with the editor's colours.
void export_pcx_map();
