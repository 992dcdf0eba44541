// sdl_x11.h -- the X server's errors, taken into the program's fatal path.
#pragma once

struct SDL_Window;

// When `window` is on X11: an error from the X server (the window destroyed
// by another client, say) or a lost connection ends the run through
// host_fatal, so the error-exit routines run (the recovery file, the removal
// of temporary files) in place of Xlib's own exit. From then on
// sdl_x11_lost() is true and the backend must not touch the display again.
void sdl_x11_watch(SDL_Window* window);
bool sdl_x11_lost();
