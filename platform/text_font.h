// text_font.h -- the text screen drawn with the host's own font.
#pragma once

#include <cstdint>

// Renders the text screen (80 x 25 cells of 8 x 16) into 640 x 400 pixels of
// colours 0..15.
void host_render_text(uint8_t* pixels);
