// xvfb.cpp -- a private X server for the window tests.
#include "tests/sdl/xvfb.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sdltest {

// Looks through PATH for an executable Xvfb, so that tests can skip instead of failing in start(),
// which finds the program by the same variable.
bool xvfb_installed() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        // In "/usr/bin:/bin" the colon is at 8, so nine characters are dropped and "/bin" is left.
        // The last entry has no colon and is taken whole.
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// Forks the server and waits for it to write its display number into a pipe; the number arriving
// is also the sign that it is up.
bool Xvfb::start(std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        // -displayfd lets the server take a free display number and tell it,
        // so tests running side by side never share a server.
        std::string fd = std::to_string(fds[1]);
        // The pipe's write end stays open across the exec, so the server can use it. With -noreset
        // the server does not reset when its last client leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if the exec failed. Unlike exit, this neither runs the test process's exit
        // handlers nor flushes its copied buffers.
        _exit(127);
    }
    // While the parent held this end open, a server that died early would never show as end of
    // file on the read side.
    close(fds[1]);
    std::string number;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on up to the newline. The 20 seconds apply to
    // each wait, not to the whole.
    while (number.find('\n') == std::string::npos && poll(&pfd, 1, 20000) > 0) {
        char buf[32];
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        number.append(buf, static_cast<size_t>(got));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        error = "Xvfb did not start";
        return false;
    }
    display = ":" + number;
    return true;
}

Xvfb::~Xvfb() {
    // A pid of 0 or -1 must not reach kill, which would signal a whole process group or every
    // process it may.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

QuadrantPicture::QuadrantPicture() {
    // Each pixel is 1, plus 1 in the right half, plus 2 in the lower half: (200, 50) gets 2,
    // green, and (200, 150) gets 4, white.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[y * 320 + x] = static_cast<unsigned char>(1 + (x >= 160) + 2 * (y >= 100));
    std::memset(palette, 0, sizeof palette);
    const unsigned char colours[5][3] = {
        {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::memcpy(palette, colours, sizeof colours);
}

} // namespace sdltest

namespace {

bool shown_below(Display* d, Window w, const char* title) {
    char* got = nullptr;
    if (XFetchName(d, w, &got) && got) {
        const bool same = std::strcmp(got, title) == 0;
        XFree(got);
        XWindowAttributes a;
        // Viewable means that the window and all its ancestors are mapped; a matching title on a
        // hidden window does not count.
        if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return true;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; i++) found = shown_below(d, children[i], title);
    if (children) XFree(children);
    return found;
}

// A window that goes between the listing and the look at it is no error.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

namespace sdltest {

XWindows::~XWindows() {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

bool XWindows::open(const std::string& name) {
    // The handler holds for the whole process. Xlib's default one would end the test at the first
    // window that vanished during a walk.
    XSetErrorHandler(ignore_x_errors);
    display = XOpenDisplay(name.c_str());
    return display != nullptr;
}

bool XWindows::shown(const char* title) {
    auto* d = static_cast<Display*>(display);
    return d && shown_below(d, DefaultRootWindow(d), title);
}

} // namespace sdltest
