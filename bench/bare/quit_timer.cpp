// quit_timer.cpp -- how long a window takes to go after Ctrl-Q (for
// bench/window.sh): waits for the window named by the argument, presses
// Ctrl-Q in it (as key events sent to it) and prints the milliseconds until
// it is no longer shown, then how many more until its process ends (as told
// by the PID given second, 0: not waited for).
//
//   quit_timer NAME PID
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

Window find(Display* d, Window w, const char* name) {
    char* got = nullptr;
    if (XFetchName(d, w, &got) && got) {
        const bool same = std::strcmp(got, name) == 0;
        XFree(got);
        if (same) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; i++) found = find(d, children[i], name);
    if (children) XFree(children);
    return found;
}

bool shown(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

void send_key(Display* d, Window w, KeySym sym, bool down, unsigned int state) {
    XKeyEvent e{};
    e.type = down ? KeyPress : KeyRelease;
    e.display = d;
    e.window = w;
    e.root = DefaultRootWindow(d);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(d, sym);
    e.state = state;
    XSendEvent(d, w, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
}

int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long pid = std::atol(argv[2]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    XSetErrorHandler(ignore_errors);
    using clock = std::chrono::steady_clock;
    Window w = 0;
    for (auto until = clock::now() + std::chrono::seconds(20); !w && clock::now() < until;) {
        w = find(d, DefaultRootWindow(d), argv[1]);
        if (!w || !shown(d, w)) {
            w = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!w) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the program settles
    const auto pressed = clock::now();
    send_key(d, w, XK_Control_L, true, 0);
    send_key(d, w, XK_q, true, ControlMask);
    send_key(d, w, XK_q, false, ControlMask);
    send_key(d, w, XK_Control_L, false, ControlMask);
    XFlush(d);
    while (shown(d, w) && clock::now() - pressed < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    const auto gone = clock::now();
    double ended_ms = 0;
    if (pid > 0) {
        while (kill(static_cast<pid_t>(pid), 0) == 0 &&
               clock::now() - gone < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        ended_ms = std::chrono::duration<double, std::milli>(clock::now() - gone).count();
    }
    std::printf("%.1f %.1f\n", std::chrono::duration<double, std::milli>(gone - pressed).count(),
                ended_ms);
    XCloseDisplay(d);
    return 0;
}
