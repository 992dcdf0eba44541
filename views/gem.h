// gem.h -- the gem peer map and the translucent map overview.
#pragma once

#include <cstdint>

// The full-screen gem map; returns on a key or a mouse button.
void gem_run();
// The map overview over the editor; moves view_x, view_y with the pointer and
// returns when a button has been pressed and released, or on a key. Returns
// at once when its picture cannot be allocated.
void gem_navigate();
// The zoom transition's steps: for n = 97, 94, ..., 1, draws the picture of
// sw x sh pixels into the screen rectangle at (n, n) of (320 - 2n) x (200 - 2n);
// with `compose` set the editor's frame is composed first and is the picture.
void gem_zoom(int sw, int sh, const uint8_t* picture, bool compose);
