// window_test.cpp -- the SDL backend in a real window on a private X server:
// what it shows, what input it hands on, how it waits.
#include <SDL.h>
#include <gtest/gtest.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/sdl_layout.h"
#include "tests/sdl/xvfb.h"

namespace {

// Writes every event as a line, so a test compares what the core would see.
struct Recorder : HostEventSink {
    std::vector<std::string> log;
    void key(const HostKeyEvent& e) override {
        char line[80];
        std::snprintf(line, sizeof line, "key %02X%s %s%s%s%s char %u", e.scancode,
                      e.extended ? " ext" : "", e.down ? "down" : "up", e.shift ? " shift" : "",
                      e.ctrl ? " ctrl" : "", e.alt ? " alt" : "", e.character);
        log.push_back(line);
    }
    void mouse_moved(int x, int y) override {
        log.push_back("mouse " + std::to_string(x) + " " + std::to_string(y));
    }
    void mouse_button(int button, bool down) override {
        log.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
    }
    void quit() override { log.push_back("quit"); }
    void focus_lost() override { log.push_back("focus lost"); }
    void screenshot() override { log.push_back("screenshot"); }
};

using Log = std::vector<std::string>;

class SdlWindow : public testing::Test {
  protected:
    void SetUp() override {
        if (!sdltest::xvfb_installed())
            GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
        std::string error;
        ASSERT_TRUE(server_.start(error)) << error;
        setenv("DISPLAY", server_.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The software renderer keeps the shown picture readable after present.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        unsetenv("WAYLAND_DISPLAY");
        backend_ = host_make_window_backend();
        HostOptions options;
        options.scale = 2;
        ASSERT_TRUE(backend_->open(options, error)) << error;
        window_ = find_window();
        ASSERT_NE(window_, nullptr);
        // The server's pointer starts in the middle of its screen, over the
        // window; moved to a corner, it sends no motion of its own.
        SDL_WarpMouseGlobal(0, 0);
        // Let the window appear, then forget what the server said meanwhile
        // (the pointer may already sit over the window).
        settle();
        recorder_.log.clear();
    }
    void TearDown() override {
        if (backend_) backend_->close();
    }

    static SDL_Window* find_window() {
        for (Uint32 id = 1; id < 16; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
        return nullptr;
    }

    // Polls for a while so the server's answers (map, configure) come in.
    void settle(int ms = 200) {
        const int64_t end = backend_->now_us() + ms * 1000;
        while (backend_->now_us() < end) {
            backend_->poll_events(recorder_);
            backend_->wait_until(std::min(end, backend_->now_us() + 10000));
        }
    }

    void push_key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = SDL_GetWindowID(window_);
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = code;
        ev.key.keysym.mod = mod;
        SDL_PushEvent(&ev);
    }
    void push_text(const char* utf8) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(window_);
        std::snprintf(ev.text.text, sizeof ev.text.text, "%s", utf8);
        SDL_PushEvent(&ev);
    }
    void push_motion(int x, int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = SDL_GetWindowID(window_);
        ev.motion.x = x;
        ev.motion.y = y;
        SDL_PushEvent(&ev);
    }
    void push_button(Uint8 button, bool down, int x, int y) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = SDL_GetWindowID(window_);
        ev.button.button = button;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = x;
        ev.button.y = y;
        SDL_PushEvent(&ev);
    }
    void push_window(SDL_WindowEventID what) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = SDL_GetWindowID(window_);
        ev.window.event = what;
        SDL_PushEvent(&ev);
    }
    Log poll() {
        recorder_.log.clear();
        backend_->poll_events(recorder_);
        return recorder_.log;
    }
    // Only the keyboard's part: a full-screen toggle may make the server
    // report the pointer and the focus anew.
    Log poll_keys() {
        Log keys;
        for (const std::string& line : poll())
            if (line.rfind("key", 0) == 0 || line == "screenshot") keys.push_back(line);
        return keys;
    }

    // The colour (0xRRGGBB) the window shows at (x, y).
    uint32_t shown(int x, int y) {
        SDL_Renderer* renderer = SDL_GetRenderer(window_);
        SDL_Rect one{x, y, 1, 1};
        uint32_t argb = 0;
        EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &argb, 4), 0)
            << SDL_GetError();
        return argb & 0xFFFFFF;
    }

    // Everything the window shows, row by row.
    std::vector<uint32_t> shown_all() {
        SDL_Renderer* renderer = SDL_GetRenderer(window_);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
        EXPECT_EQ(
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4),
            0)
            << SDL_GetError();
        return argb;
    }

    sdltest::Xvfb server_;
    std::unique_ptr<HostBackend> backend_;
    SDL_Window* window_ = nullptr;
    Recorder recorder_;
};

TEST_F(SdlWindow, KeysCarryTheirCharacterAndWindowKeysStayHidden) {
    // A press and the text the layout makes of it are one event; keys
    // without text come alone; the release has no character.
    push_key(SDL_SCANCODE_A, true, KMOD_LSHIFT);
    push_text("A");
    push_key(SDL_SCANCODE_A, false, KMOD_LSHIFT);
    push_key(SDL_SCANCODE_UP, true);
    push_key(SDL_SCANCODE_UP, false);
    push_key(SDL_SCANCODE_Q, true, KMOD_LCTRL);
    push_key(SDL_SCANCODE_Q, false, KMOD_LCTRL);
    // A key that types a character a US keyboard lacks, then text from an
    // input method that no key carried.
    push_key(SDL_SCANCODE_SEMICOLON, true);
    push_text("\xC3\xB6"); // U+00F6
    push_text("\xC3\xA9"); // U+00E9
    EXPECT_EQ(poll_keys(),
              (Log{"key 1E down shift char 65", "key 1E up shift char 0", "key 48 ext down char 0",
                   "key 48 ext up char 0", "key 10 down ctrl char 0", "key 10 up ctrl char 0",
                   "key 27 down char 246", "key 00 down char 233", "key 00 up char 0"}));

    // AltGr (right Alt, with left Ctrl on some systems) typing a character the
    // key does not carry is that character; right Alt typing the key's own
    // letter, and left Alt, stay Alt-Q.
    push_key(SDL_SCANCODE_Q, true, KMOD_RALT);
    push_text("@");
    push_key(SDL_SCANCODE_7, true, KMOD_RALT | KMOD_LCTRL);
    push_text("{");
    push_key(SDL_SCANCODE_Q, true, KMOD_RALT);
    push_text("q");
    push_key(SDL_SCANCODE_Q, true, KMOD_LALT);
    push_text("@");
    EXPECT_EQ(poll_keys(), (Log{"key 10 down char 64", "key 08 down char 123",
                                "key 10 down alt char 113", "key 10 down alt char 64"}));
    // Text that came without a key is a character whatever is held (as an
    // Alt command of no key it would be lost).
    SDL_SetModState(KMOD_LALT);
    push_text("@");
    EXPECT_EQ(poll_keys(), (Log{"key 00 down char 64", "key 00 up char 0"}));
    SDL_SetModState(KMOD_NONE);

    // Alt-Enter and Ctrl-F5, held and released, reach the program as nothing
    // but a full-screen toggle and one screenshot.
    push_key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    push_key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    push_key(SDL_SCANCODE_RETURN, true, KMOD_LALT); // auto-repeat
    push_key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    push_key(SDL_SCANCODE_LALT, false);
    push_key(SDL_SCANCODE_F5, true, KMOD_RCTRL);
    push_key(SDL_SCANCODE_F5, true, KMOD_RCTRL);
    push_key(SDL_SCANCODE_F5, false); // Ctrl let go first
    push_key(SDL_SCANCODE_F5, true);  // a plain F5 afterwards is the program's
    EXPECT_EQ(poll_keys(), (Log{"key 38 down alt char 0", "key 38 up char 0", "screenshot",
                                "key 3F down char 0"}));
    EXPECT_TRUE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);

    push_key(SDL_SCANCODE_RETURN, true, KMOD_RALT);
    push_key(SDL_SCANCODE_RETURN, false, KMOD_RALT);
    EXPECT_EQ(poll_keys(), Log{});
    EXPECT_FALSE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(SdlWindow, MouseMapsToTheScreenAndFocusLossLeavesTheEdge) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    push_motion(320, 240);
    push_motion(321, 241); // the same screen pixel: not sent again
    push_button(SDL_BUTTON_RIGHT, true, 321, 241);
    push_button(SDL_BUTTON_RIGHT, false, 100, 48);
    push_button(SDL_BUTTON_MIDDLE, true, 100, 48);
    push_button(SDL_BUTTON_X1, true, 100, 48); // no such button on the driver
    push_motion(639, 479);
    EXPECT_EQ(poll(), (Log{"mouse 160 100", "button 1 down", "mouse 50 20", "button 1 up",
                           "button 2 down", "mouse 319 199"}));

    // On the edge, the focus goes: the pointer returns to where it last was
    // inside, so the view does not scroll on while the user is elsewhere.
    push_window(SDL_WINDOWEVENT_FOCUS_LOST);
    push_motion(-20, 100); // dragged out of the window on the left
    push_window(SDL_WINDOWEVENT_FOCUS_LOST);
    push_motion(300, 300);
    push_window(SDL_WINDOWEVENT_FOCUS_LOST); // not on an edge: stays
    EXPECT_EQ(poll(), (Log{"mouse 50 20", "focus lost", "mouse 0 41", "mouse 50 20", "focus lost",
                           "mouse 150 125", "focus lost"}));

    // Closing the window is one quit, though SDL says it twice.
    push_window(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(poll(), Log{"quit"});
}

TEST_F(SdlWindow, ShowsThePictureLetterboxedAndRedrawsWhenTheWindowChanges) {
    sdltest::QuadrantPicture quad;
    HostPicture picture{320, 200, quad.pixels, quad.palette};
    backend_->present(picture);
    // 640 x 480: the 4:3 picture fills the window, each quadrant its colour.
    EXPECT_EQ(shown(160, 120), 0xFF0000u);
    EXPECT_EQ(shown(480, 120), 0x00FF00u);
    EXPECT_EQ(shown(160, 360), 0x0000FFu);
    EXPECT_EQ(shown(480, 360), 0xFFFFFFu);
    // Crisp: next to the column boundary the colours are pure.
    EXPECT_EQ(shown(318, 120), 0xFF0000u);
    EXPECT_EQ(shown(321, 120), 0x00FF00u);

    // A wider window gets bars left and right and is drawn again by itself.
    SDL_SetWindowSize(window_, 800, 480);
    for (int i = 0; i < 50; ++i) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w == 800) break;
        settle(20);
    }
    settle(100);
    EXPECT_EQ(shown(40, 240), 0x000000u);
    EXPECT_EQ(shown(760, 240), 0x000000u);
    EXPECT_EQ(shown(80 + 160, 120), 0xFF0000u);
    EXPECT_EQ(shown(80 + 480, 360), 0xFFFFFFu);

    // A new palette with the same pixels is a new picture.
    quad.palette[3] = 255;
    quad.palette[4] = 255;
    quad.palette[5] = 0;
    backend_->present(picture);
    EXPECT_EQ(shown(80 + 160, 120), 0xFFFF00u);
    EXPECT_EQ(shown(80 + 480, 120), 0x00FF00u);
}

TEST_F(SdlWindow, APictureWithSomeRowsChangedShowsAsTheWholeOfItWould) {
    sdltest::QuadrantPicture quad;
    HostPicture picture{320, 200, quad.pixels, quad.palette};
    backend_->present(picture);
    const std::vector<uint32_t> before = shown_all();
    // A band across the middle: at 640 x 480 the window rows at its edges
    // mix it with the rows beside it.
    for (int y : {99, 100, 101})
        for (int x = 0; x < 320; ++x)
            quad.pixels[y * 320 + x] = static_cast<unsigned char>(x / 7 % 4 + 1);
    backend_->present(picture);
    const std::vector<uint32_t> changed = shown_all();
    EXPECT_NE(changed, before);
    // Drawn again whole, the window shows the same.
    push_window(SDL_WINDOWEVENT_EXPOSED);
    poll();
    EXPECT_EQ(shown_all(), changed);
}

TEST_F(SdlWindow, AWindowRowThatStraddlesTwoPictureRowsMixesThemByItsShare) {
    // Rows of two colours in turn; at 640 x 480 each picture row covers 2.4
    // window rows, so most window rows between two of them mix them.
    sdltest::QuadrantPicture quad;
    const unsigned char first[3] = {200, 100, 51}, second[3] = {30, 181, 250};
    for (int c = 0; c < 3; ++c) {
        quad.palette[5 * 3 + c] = first[c];
        quad.palette[6 * 3 + c] = second[c];
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) quad.pixels[y * 320 + x] = y % 2 ? 6 : 5;
    backend_->present({320, 200, quad.pixels, quad.palette});
    const std::vector<uint32_t> all = shown_all();
    std::vector<SdlTap> taps;
    sdl_sharp_taps(200, 480, taps);
    int mixed = 0;
    for (int y = 0; y < 480; ++y) {
        const SdlTap t = taps[static_cast<size_t>(y)];
        const unsigned char* a = t.cell % 2 ? second : first;
        const unsigned char* b = t.cell % 2 ? first : second;
        uint32_t want = 0;
        for (int c = 0; c < 3; ++c)
            want = want << 8 |
                   static_cast<uint32_t>((a[c] * t.weight + b[c] * (256 - t.weight)) / 256);
        mixed += t.weight < 256;
        for (int x : {0, 7, 333, 639})
            ASSERT_EQ(all[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] & 0xFFFFFF, want)
                << "row " << y << ", column " << x;
    }
    EXPECT_GT(mixed, 100);
}

TEST_F(SdlWindow, TheTitleIsTheProgramsOwn) {
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "V3MAPED");
    backend_->set_title("*aldmere.vrw - V3MAPED");
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "*aldmere.vrw - V3MAPED");
}

int64_t cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

TEST_F(SdlWindow, WaitsForTheDeadlineOrAnEventWithoutSpinning) {
    // Paced like an idle editor at 70 Hz: the waits reach their deadlines and
    // sleep through them (a spinning wait would use the whole core).
    const int64_t frame_us = 1000000 / 70;
    const int64_t start = backend_->now_us();
    const int64_t cpu_start = cpu_us();
    int64_t deadline = start;
    for (int frame = 0; frame < 35; ++frame) {
        deadline += frame_us;
        backend_->wait_until(deadline);
        EXPECT_GE(backend_->now_us(), deadline);
        backend_->poll_events(recorder_);
    }
    const int64_t wall = backend_->now_us() - start;
    EXPECT_LT(wall, 35 * frame_us + 250000);
    EXPECT_LT(cpu_us() - cpu_start, wall / 4);

    // An event ends the wait at once.
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    const int64_t before = backend_->now_us();
    backend_->wait_until(before + 2000000);
    EXPECT_LT(backend_->now_us() - before, 500000);
}

TEST(SdlNoDisplay, OpenFailsWithAMessage) {
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // No display named at all, and one named where no server listens.
    for (const char* display : {static_cast<const char*>(nullptr), ":4987"}) {
        SCOPED_TRACE(display ? display : "no DISPLAY");
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        std::unique_ptr<HostBackend> backend = host_make_window_backend();
        std::string error;
        EXPECT_FALSE(backend->open(HostOptions{}, error));
        EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
        EXPECT_NE(error.find("--headless"), std::string::npos) << error;
        // A backend that never opened closes, polls and waits harmlessly.
        Recorder recorder;
        backend->poll_events(recorder);
        backend->wait_until(backend->now_us() + 1000);
        backend->close();
        EXPECT_TRUE(recorder.log.empty());
    }
}

} // namespace
