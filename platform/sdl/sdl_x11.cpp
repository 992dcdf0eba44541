// sdl_x11.cpp -- Xlib's error handlers, handing over to host_fatal.
#include "platform/sdl/sdl_x11.h"

#include "platform/host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> lost{false};

[[noreturn]] void end_run(const char* line) {
    // A second error while the run ends (an exit routine that still reached
    // the display) cannot go the orderly way again.
    if (lost.exchange(true)) std::_Exit(1);
    host_print_error(line);
    host_fatal(1, "");
}

int on_error(Display* display, XErrorEvent* event) {
    char what[128] = "";
    XGetErrorText(display, event->error_code, what, sizeof what);
    char line[256];
    std::snprintf(line, sizeof line, "v3maped: the window's X server reported an error (%s)\n",
                  what);
    end_run(line);
}

int on_io_error(Display*) {
    // Must not return: Xlib ends the process when it does.
    end_run("v3maped: the connection to the window's X server was lost\n");
}

} // namespace

void sdl_x11_watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
}

bool sdl_x11_lost() {
    return lost.load();
}
