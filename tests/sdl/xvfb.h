// xvfb.h -- a private X server for the window tests.
#pragma once

#include <sys/types.h>

#include <string>

namespace sdltest {

// An Xvfb on a display number it picks itself, stopped when the object goes.
struct Xvfb {
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts the server with a 1280 x 1024 screen; false (with `error`) when
    // it is not installed or does not come up.
    bool start(std::string& error);

    pid_t pid = -1;
    std::string display; // ":N"
};

// True when an Xvfb program is on the PATH.
bool xvfb_installed();

// A free-standing picture for HostPicture: 320 x 200 quadrants of indices
// 1 (top left), 2 (top right), 3 (bottom left), 4 (bottom right).
struct QuadrantPicture {
    QuadrantPicture();
    unsigned char pixels[320 * 200];
    unsigned char palette[768];
};

// A connection to an X server to look at its windows.
struct XWindows {
    XWindows() = default;
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;
    bool open(const std::string& display);
    // True while a window of this title is shown.
    bool shown(const char* title);
    void* display = nullptr;
};

} // namespace sdltest
