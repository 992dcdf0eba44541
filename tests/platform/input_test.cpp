// input_test.cpp -- the mouse driver, the console keys, the text screen and
// the clock, through the program's wrappers where it has them.
#include "input/input.h"
#include "platform/core.h"
#include "platform/keys.h"
#include "platform/picture.h"
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Input : public ::testing::Test {
  protected:
    void SetUp() override { host_core_reset(); }
    static void press(const char* name) {
        HostKeyEvent e;
        ASSERT_TRUE(host_key_from_name(name, e)) << name;
        host_sink().key(e);
        e.down = false;
        host_sink().key(e);
    }
};

TEST_F(Input, ResetAnswersAndCentresThePointer) {
    host_sink().mouse_moved(10, 20);
    int buttons = -1;
    EXPECT_EQ(input_mouse(MOUSE_RESET, nullptr, nullptr, &buttons), 0xFFFF);
    EXPECT_EQ(buttons, 3);
    int x = -1, y = -1, b = -1;
    EXPECT_EQ(input_mouse(MOUSE_READ, &x, &y, &b), 1);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(b, 0);
    MouseRegs regs;
    regs.ax = 3;
    host_int33(regs);
    EXPECT_EQ(regs.cx, 320);
}

TEST_F(Input, ReadGivesPixelsAndButtonBits) {
    struct Case {
        int x, y;
        bool left, right, middle;
        int want_x, want_y, want_buttons;
    };
    const Case cases[] = {
        {319, 199, false, false, false, 319, 199, 0}, // CX 638: still pixel 319
        {0, 0, true, false, false, 0, 0, 1},          {5, 6, false, true, false, 5, 6, 2},
        {5, 6, true, true, false, 5, 6, 3},           {5, 6, false, false, true, 5, 6, 4},
        {400, -3, false, false, false, 319, 0, 0}, // kept on the screen
    };
    for (const auto& c : cases) {
        host_sink().mouse_moved(c.x, c.y);
        host_sink().mouse_button(0, c.left);
        host_sink().mouse_button(1, c.right);
        host_sink().mouse_button(2, c.middle);
        int x = -1, y = -1, b = -1;
        input_mouse(MOUSE_READ, &x, &y, &b);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
        EXPECT_EQ(b, c.want_buttons);
    }
}

TEST_F(Input, AbsentResultsAreNotWritten) {
    int x = 11, y = 22, b = 33;
    EXPECT_EQ(input_mouse(MOUSE_RESET, &x, &y, nullptr), 0xFFFF);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 22);
    EXPECT_EQ(input_mouse(MOUSE_SHOW, &x, &y, &b), 1);
    EXPECT_EQ(input_mouse(MOUSE_HIDE, &x, &y, &b), 1);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(b, 33);
    EXPECT_EQ(input_mouse(MOUSE_READ, nullptr, nullptr, nullptr), 1);
}

TEST_F(Input, FocusLossReleasesButtons) {
    host_sink().mouse_button(0, true);
    host_sink().mouse_button(1, true);
    host_sink().focus_lost();
    int b = -1;
    input_mouse(MOUSE_READ, nullptr, nullptr, &b);
    EXPECT_EQ(b, 0);
}

TEST_F(Input, ShiftFlagsFollowTheModifierKeysHeld) {
    auto set = [](const char* name, bool down) {
        HostKeyEvent e;
        ASSERT_TRUE(host_key_from_name(name, e)) << name;
        e.down = down;
        host_sink().key(e);
    };
    struct Step {
        const char* key;
        bool down;
        uint8_t want; // INT 16h function 02h: right Shift 1, left Shift 2, Ctrl 4, Alt 8
    };
    const Step steps[] = {
        {"lshift", true, 0x02}, {"rctrl", true, 0x06},  {"rshift", true, 0x07},
        {"lctrl", true, 0x07},  {"rctrl", false, 0x07}, // the left Ctrl still held
        {"lctrl", false, 0x03}, {"ralt", true, 0x0B},   {"lshift", false, 0x09},
        {"a", true, 0x09}, // other keys change nothing
    };
    for (const Step& s : steps) {
        set(s.key, s.down);
        EXPECT_EQ(input_shift_flags(), s.want) << s.key << (s.down ? " down" : " up");
    }
    // A key's own prefixes hold nothing; focus lost releases everything.
    press("ctrl-s");
    EXPECT_EQ(input_shift_flags(), 0x09);
    host_sink().focus_lost();
    EXPECT_EQ(input_shift_flags(), 0);
}

TEST_F(Input, ShownPointerIsDrawnOverThePictureOnly) {
    host_set_video_mode(HOST_MODE_13H);
    input_mouse(MOUSE_RESET, nullptr, nullptr, nullptr);
    host_sink().mouse_moved(100, 50);
    std::memset(host_linear(0xA0000), 3, 64000);
    auto pointer_pixels = [] {
        HostPicture p = host_compose_picture();
        int changed = 0;
        for (int i = 0; i < 64000; i++) changed += p.pixels[i] != 3;
        return changed;
    };
    EXPECT_EQ(pointer_pixels(), 0); // hidden after a reset
    input_mouse(MOUSE_SHOW, nullptr, nullptr, nullptr);
    HostPicture p = host_compose_picture();
    EXPECT_NE(p.pixels[50 * 320 + 100], 3); // the hot spot is the arrow's tip
    EXPECT_GT(pointer_pixels(), 40);
    EXPECT_EQ(host_linear(0xA0000)[50 * 320 + 100], 3); // video memory untouched
    // The driver counts: two hides need two shows.
    input_mouse(MOUSE_HIDE, nullptr, nullptr, nullptr);
    input_mouse(MOUSE_HIDE, nullptr, nullptr, nullptr);
    input_mouse(MOUSE_SHOW, nullptr, nullptr, nullptr);
    EXPECT_EQ(pointer_pixels(), 0);
    input_mouse(MOUSE_SHOW, nullptr, nullptr, nullptr);
    EXPECT_GT(pointer_pixels(), 40);
}

TEST_F(Input, KeysWithoutCharacterReadAsZeroThenScanCode) {
    EXPECT_FALSE(input_kbhit());
    press("up");
    press("x");
    press("f12");
    EXPECT_TRUE(input_kbhit());
    const int want[] = {0, 72, 'x', 0, 134};
    for (int w : want) EXPECT_EQ(input_getch(), w);
    EXPECT_FALSE(input_kbhit());
}

TEST_F(Input, EmptyPollsLetVirtualTimePass) {
    int64_t t0 = host_now_us();
    for (int i = 0; i < 5; i++) input_kbhit();
    EXPECT_EQ(host_now_us() - t0, 5000);
    press("a");
    int64_t t1 = host_now_us();
    EXPECT_TRUE(input_kbhit());
    EXPECT_EQ(host_now_us(), t1); // a poll that finds a key costs nothing
}

TEST_F(Input, HeadlessFramesShareOutAVirtualSecond) {
    // fps frames take exactly one virtual second, remainders carried; --fps=0
    // (no pacing) still takes 1/70 s a frame, so times and frames keep in step.
    const struct { int fps, frames; } cases[] = {{70, 70}, {0, 70}, {35, 35}, {3, 3}, {1000, 1000}};
    for (const auto& c : cases) {
        host_core_reset();
        HostOptions options;
        options.headless = true;
        options.fps = c.fps;
        host_core_begin(options, host_make_headless_backend(), false);
        host_frame();
        EXPECT_EQ(host_now_us(), 1000000 / (c.fps ? c.fps : 70)) << c.fps;
        for (int i = 1; i < c.frames; i++) host_frame();
        EXPECT_EQ(host_now_us(), 1000000) << c.fps;
    }
    host_core_reset();
}

TEST_F(Input, TicksOneSecondApartDifferBy18Or19) {
    // Headless, the clock starts at noon UTC: half a day of ticks.
    EXPECT_EQ(input_ticks(), 1573040u / 2);
    EXPECT_EQ(host_time(), 826804800);
    // One virtual second (1000 empty polls) from starting points 70 ms apart.
    for (int start = 0; start < 20; start++) {
        for (int i = 0; i < 70; i++) input_kbhit();
        uint32_t t0 = input_ticks();
        for (int i = 0; i < 1000; i++) input_kbhit();
        uint32_t t1 = input_ticks();
        EXPECT_TRUE(t1 - t0 == 18 || t1 - t0 == 19) << t1 - t0;
    }
}

TEST_F(Input, PrintingFillsTheTextScreenAndScrolls) {
    host_set_video_mode(HOST_MODE_TEXT);
    const uint8_t* screen = host_linear(0xB8000);
    host_printf("ab\tc\nline %d", 2);
    EXPECT_EQ(screen[0], 'a');
    EXPECT_EQ(screen[2], 'b');
    EXPECT_EQ(screen[8 * 2], 'c'); // the tab stops at column 8
    EXPECT_EQ(screen[1], HOST_TEXT_ATTRIBUTE);
    EXPECT_EQ(std::memcmp(screen + 160, "l\x07i\x07n\x07", 6), 0);
    for (int i = 0; i < 24; i++) host_print("\n");
    // "line 2" has scrolled up by one row into row 0... the first line is gone.
    EXPECT_EQ(screen[0], 'l');
    int col = -1, row = -1;
    host_text_cursor(col, row);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 0);
    // A full row wraps to the next.
    host_print(std::string(81, 'x').c_str());
    host_text_cursor(col, row);
    EXPECT_EQ(col, 1);
}

TEST_F(Input, ReadLineEditsAndEchoes) {
    host_set_video_mode(HOST_MODE_TEXT);
    for (const char* k : {"d", "x", "backspace", "i", "up", "r", "enter", "n"}) press(k);
    std::string line;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(host_read_line(line));
    std::string echo = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, "dir");
    EXPECT_EQ(echo, "dx\b \bir\n");
    const uint8_t* screen = host_linear(0xB8000);
    EXPECT_EQ(screen[0], 'd');
    EXPECT_EQ(screen[2], 'i');
    EXPECT_EQ(screen[4], 'r');
    // Input ends with a line half typed: it still counts; then nothing is left.
    ASSERT_TRUE(host_read_line(line));
    EXPECT_EQ(line, "n");
    EXPECT_FALSE(host_read_line(line));
    // Asking again lets virtual time pass, so a run whose input has ended
    // reaches its end even when the program keeps asking.
    int64_t t0 = host_now_us();
    for (int i = 0; i < 5; i++) EXPECT_FALSE(host_read_line(line));
    EXPECT_EQ(host_now_us() - t0, 5000);
}

} // namespace

// A window whose clock only moves in its wait: a wait that ends early for an
// event leaves the clock where it was and the event in its queue until the
// next poll takes it.
class WaitingWindow final : public HostBackend {
  public:
    int64_t clock = 0;
    int waits = 0;
    bool event_queued = false;
    bool open(const HostOptions&, std::string&) override { return true; }
    void close() override {}
    void present(const HostPicture&) override {}
    void poll_events(HostEventSink& sink) override {
        if (!event_queued) return;
        event_queued = false;
        sink.mouse_moved(33, 44);
    }
    void wait_until(int64_t deadline_us) override {
        if (++waits == 1) {
            event_queued = true; // the wait ends for the event
            return;
        }
        if (event_queued) return; // an event still queued ends every wait
        if (deadline_us > clock) clock = deadline_us;
    }
    int64_t now_us() override { return clock; }
    bool is_headless() const override { return false; }
};

TEST(Waits, ADelayInAWindowWaitsThroughTheBackendAndTakesItsEvents) {
    host_core_reset();
    auto window = std::make_unique<WaitingWindow>();
    WaitingWindow* w = window.get();
    host_core_begin(HostOptions{}, std::move(window), false);
    const int64_t before = w->clock;
    host_delay(20);
    // The whole delay passed on the backend's clock, though its first wait
    // ended early, and the event that ended it reached the mouse driver.
    EXPECT_EQ(w->clock, before + 20000);
    EXPECT_LE(w->waits, 3);
    MouseRegs regs;
    regs.ax = 3;
    host_int33(regs);
    EXPECT_EQ(regs.cx, 66);
    EXPECT_EQ(regs.dx, 44);
    host_core_reset();
}
