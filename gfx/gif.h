// gif.h -- the palette of a GIF87a picture (the editor's palette file).
#pragma once

// Reads the global colour table of a GIF87a file into the DAC entries from 0
// on, printing a message for each thing it cannot handle and reading on;
// -1 when the file cannot be opened, else 0.
int gif_load_palette(const char* name);
