// gem.h -- the gem peer map and the translucent map overview.
#pragma once

// The full-screen gem map; returns on a key or a mouse button.
void gem_run();
// The map overview over the editor; moves view_x, view_y with the pointer and
// returns when a button has been pressed and released, or on a key.
void gem_navigate();
