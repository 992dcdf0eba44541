// core.cpp -- the host layer's core: the clock, input polling and pacing,
// quitting and exiting, and the event sink that backends and scripts feed.
#include "platform/core.h"
#include "platform/audio.h"
#include "platform/dpmi.h"
#include "platform/files.h"
#include "platform/host_options.h"
#include "platform/kbc.h"
#include "platform/key_buffer.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/music_driver.h"
#include "platform/picture.h"
#include "platform/posix.h"
#include "platform/script.h"
#include "platform/text_screen.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

constexpr int64_t US_PER_SECOND = 1000000;
constexpr int64_t IDLE_POLL_US = 1000; // what an empty poll costs headless
constexpr int FREE_EMPTY_POLLS = 8;    // in a window, empty polls a frame before they wait
constexpr int64_t INPUT_GRACE_US = 10 * US_PER_SECOND; // after the script has ended
constexpr int64_t HEADLESS_EPOCH = 826804800;          // 14 March 1996, noon UTC
constexpr uint32_t HEADLESS_FREE_MEMORY = 256u << 20;
constexpr int64_t BIOS_TICKS_PER_DAY = 1573040;
constexpr int64_t US_PER_DAY = 86400 * US_PER_SECOND;
// Silence this long (no sound, no music track) lets the audio device rest.
constexpr int64_t AUDIO_REST_US = 2 * US_PER_SECOND;

struct Core {
    HostOptions options;
    std::unique_ptr<HostBackend> backend;
    bool started = false;
    int64_t start_us = 0;   // the backend's clock at start
    int64_t virtual_us = 0; // the clock while there is no backend
    int64_t frames = 0;
    int64_t last_frame_us = 0;
    int64_t frame_remainder = 0;
    int64_t next_frame_us = 0;
    int64_t last_present_us = INT64_MIN / 2;
    int64_t frames_at_last_idle = -1;
    int empty_polls = 0; // since the frame of frames_at_last_idle
    uint64_t events = 0; // input events seen, to tell an empty poll
    bool script = false;
    bool stdin_keys = false;
    bool stdin_ended = false;
    bool stdin_after_cr = false; // the last byte read was a carriage return
    bool hold_window = true;     // host_exit_after_text may clear it
    bool input_ended = false;
    int64_t input_ended_us = 0;
    std::string title = "V3MAPED";
    void (*quit_handler)() = nullptr;
    bool quit_pending = false;
    bool in_quit_handler = false;
    struct ExitRoutine {
        void (*routine)();
        HostExitRun run;
    };
    std::array<ExitRoutine, 64> exit_routines{};
    int exit_count = 0;
};
Core core;

bool headless() {
    return !core.backend || core.backend->is_headless();
}

int64_t frame_period_us() {
    return US_PER_SECOND / (core.options.fps > 0 ? core.options.fps : 70);
}

// Lets time pass: virtual headless, really (without spinning) in a window,
// where the backend's wait may end early when an event arrives.
void advance(int64_t us) {
    if (!core.backend)
        core.virtual_us += us;
    else
        core.backend->wait_until(core.backend->now_us() + us);
}

// An input poll that found nothing. Headless it costs 1 ms of virtual time;
// in a window it waits 1 ms once a few have found nothing since a frame was
// last shown, so a loop that only polls does not keep a core busy, and one
// that reads the mouse a few times a frame waits only for its next frame.
void idle() {
    if (headless()) {
        advance(IDLE_POLL_US);
        return;
    }
    if (core.frames != core.frames_at_last_idle) {
        core.frames_at_last_idle = core.frames;
        core.empty_polls = 0;
    }
    if (++core.empty_polls > FREE_EMPTY_POLLS) advance(IDLE_POLL_US);
}

constexpr const char* BUTTON_NAMES[3] = {"left", "right", "middle"};

struct CoreSink final : HostEventSink {
    void key(const HostKeyEvent& event) override {
        core.events++;
        host_record_key(host_now_us(), event);
        host_note_key_flags(event.scancode, event.extended, event.down);
        // While the program has its own keyboard interrupt handler, the key
        // goes to the keyboard controller as scan codes instead.
        if (kbc_takes_keys()) {
            kbc_key(event);
            return;
        }
        uint8_t codes[2];
        int n = host_key_codes(event, codes);
        for (int i = 0; i < n; i++) host_push_key_code(codes[i]);
    }
    void mouse_moved(int x, int y) override {
        core.events++;
        mouse_move_to(x, y);
        int mx = 0, my = 0, buttons = 0;
        bool shown = false;
        mouse_state(mx, my, buttons, shown);
        host_record_line(host_now_us(), "mouse " + std::to_string(mx) + " " + std::to_string(my));
    }
    void mouse_button(int button, bool down) override {
        core.events++;
        if (mouse_set_button(button, down))
            host_record_line(host_now_us(),
                             std::string(down ? "down " : "up ") + BUTTON_NAMES[button]);
    }
    void quit() override {
        core.events++;
        host_record_line(host_now_us(), "quit");
        core.quit_pending = true;
    }
    void focus_lost() override {
        int x = 0, y = 0, buttons = 0;
        bool shown = false;
        mouse_state(x, y, buttons, shown);
        for (int b = 0; b < 3; b++)
            if (buttons & (1 << b)) mouse_button(b, false);
        host_clear_key_flags();
    }
    void screenshot() override {
        namespace fs = std::filesystem;
        const std::string& dir = core.options.shots_dir;
        for (int n = 1; n <= 9999; n++) {
            char name[32];
            std::snprintf(name, sizeof name, "v3shot-%04d.png", n);
            std::error_code ec;
            // A link that names nothing is taken, not free: a capture
            // never goes through a link.
            if (!fs::exists(fs::symlink_status(fs::path(dir) / name, ec))) {
                if (!host_shot(name)) std::fprintf(stderr, "v3maped: cannot write %s\n", name);
                return;
            }
        }
    }
};
CoreSink sink;

// Waits on the backend's clock until `deadline_us`. Its wait ends early when
// an event arrives; the events go to the sink, so that one left waiting in
// the backend's queue does not end every wait at once.
void wait_for(int64_t deadline_us) {
    while (core.backend->now_us() < deadline_us) {
        core.backend->wait_until(deadline_us);
        core.backend->poll_events(sink);
    }
}

void check_input_end() {
    if (!core.started || !headless()) return;
    // A script that waits for a frame while none is shown (text mode, or a
    // program stuck in a loop that shows nothing) would wait for ever.
    if (int line = core.script ? host_script_frame_wait_line() : 0;
        line > 0 && host_now_us() - core.last_frame_us >= INPUT_GRACE_US) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "script ended: line %d waits for a frame, and none has been shown for 10 "
                     "seconds\n",
                     line);
        host_exit(3);
    }
    bool ended = core.script ? !host_script_pending() : core.stdin_keys && core.stdin_ended;
    if (!ended) return;
    int64_t now = host_now_us();
    if (!core.input_ended) {
        core.input_ended = true;
        core.input_ended_us = now;
    } else if (now - core.input_ended_us >= INPUT_GRACE_US) {
        std::fflush(stdout);
        std::fprintf(stderr, "script ended\n");
        host_exit(3);
    }
}

// The audio device closes after a while of silence and opens again when the
// card has a sound or a music track starts; the card runs on by the clock
// meanwhile, and the sound's start waits for the device.
void rest_or_wake_audio() {
    if (host_audio_resting()) {
        if (host_audio_woken() || music_driver_track() >= 0) core.backend->want_audio();
    } else if (host_audio_quiet_for(AUDIO_REST_US) && music_driver_track() < 0 &&
               core.backend->rest_audio()) {
        host_audio_rest(host_now_us());
    }
}

// Without an audio device (or while it rests) the program's clock drives the
// sound card.
void pump_audio() {
    if (!core.started) return;
    host_audio_pump(host_now_us());
    if (!headless()) rest_or_wake_audio();
}

void run_quit_if_pending() {
    if (!core.quit_pending || core.in_quit_handler) return;
    core.quit_pending = false;
    if (!core.quit_handler) host_exit(0);
    core.in_quit_handler = true;
    // After a signal, another one ends the program at once: the orderly way
    // has had its chance. A handler that asks the user (the window was
    // closed) hears a signal that comes meanwhile through host_quit_signal.
    posix_set_quitting(posix_first_quit_signal() != 0);
    core.quit_handler();
    posix_set_quitting(false);
    core.in_quit_handler = false;
}

void present() {
    if (headless()) return;
    core.backend->present(host_compose_picture());
    core.last_present_us = host_now_us();
}

// Standard input as the keyboard (headless without a script): one byte a
// key, read only when the program looks for a key and none is waiting, so
// every run sees the keys at the same point.
void read_stdin_key() {
    if (!core.stdin_keys || core.stdin_ended || host_keys_waiting()) return;
    unsigned char c = 0;
    // A line break of CR LF (a file from DOS or Windows) is one Enter: the
    // LF after a CR is passed over.
    do {
        const int got = posix_read_stdin(c);
        // A quit signal interrupts the wait; the next poll hands it on.
        if (got < 0) return;
        if (got == 0) {
            core.stdin_ended = true;
            return;
        }
    } while (c == '\n' && std::exchange(core.stdin_after_cr, false));
    core.stdin_after_cr = c == '\r';
    HostKeyEvent event;
    if (!host_key_from_char(c, event)) {
        core.events++;
        host_push_key_code(c); // no key types it: the code alone
        return;
    }
    event.down = true;
    sink.key(event);
    event.down = false;
    sink.key(event);
}

} // namespace

// ------------------------------------------------------------ start, end

const HostOptions& host_options() {
    return core.options;
}

void host_core_begin(const HostOptions& options, std::unique_ptr<HostBackend> backend,
                     bool script) {
    core.options = options;
    core.backend = std::move(backend);
    core.started = true;
    core.start_us = core.backend->now_us();
    core.next_frame_us = core.start_us;
    // A window opens black, as the text screen starts: that counts as its
    // first showing, so text that the program replaces with graphics within
    // a frame time is never drawn.
    core.last_present_us = 0;
    core.script = script;
    core.stdin_keys = core.backend->is_headless() && !script;
    posix_catch_quit_signals();
    host_set_video_mode(HOST_MODE_TEXT);
}

void host_exit_after_text(int status) {
    core.hold_window = !posix_stdout_is_terminal();
    host_exit(status);
}

void host_close_window() {
    if (core.backend) core.backend->close_window();
    core.hold_window = false; // there is none to hold open
}

void host_audio_want_device() {
    if (core.backend) core.backend->want_audio();
}

void host_set_quit_handler(void (*handler)()) {
    core.quit_handler = handler;
}

bool host_quit_requested() {
    return core.quit_pending || posix_quit_signal_waiting();
}

int host_quit_signal() {
    return posix_first_quit_signal();
}

void host_set_window_title(const char* title) {
    std::string t = title != nullptr ? title : "";
    if (t == core.title) return;
    core.title = t;
    if (core.backend) core.backend->set_title(core.title);
}

const std::string& host_window_title() {
    return core.title;
}

void host_at_exit(void (*routine)(), HostExitRun run) {
    for (int i = 0; i < core.exit_count; ++i)
        if (core.exit_routines[i].routine == routine && core.exit_routines[i].run == run) return;
    if (core.exit_count < static_cast<int>(core.exit_routines.size()))
        core.exit_routines[core.exit_count++] = {routine, run};
}

void host_fatal(int status, const char* message) {
    if (host_video_mode() != HOST_MODE_TEXT) host_set_video_mode(HOST_MODE_TEXT);
    host_print(message);
    host_exit(status);
}

namespace {
// Waits for a key or the window's closing (the message of a failed run).
struct AnyKeySink final : HostEventSink {
    bool done = false;
    void key(const HostKeyEvent& e) override { done = done || e.down; }
    void mouse_moved(int, int) override {}
    void mouse_button(int, bool) override {}
    void quit() override { done = true; }
    void focus_lost() override {}
    void screenshot() override {}
};

void (*exit_hook)(int) = nullptr;

} // namespace

void host_set_exit_hook(void (*hook)(int status)) {
    exit_hook = hook;
}

void host_exit(int status) {
    // Routines are taken off one by one, so one that exits itself does not
    // run the others twice.
    const HostExitRun kind = status == 0 ? HOST_EXIT_NORMAL : HOST_EXIT_ERROR;
    while (core.exit_count > 0) {
        const auto& entry = core.exit_routines[--core.exit_count];
        if (entry.run & kind) entry.routine();
    }
    host_record_end();
    // The harness's hook unwinds the stack, and the save records with it.
    if (!exit_hook) host_discard_unfinished_saves();
    std::fflush(stdout);
    std::fflush(stderr);
    // The orderly end of a run that a signal interrupted is no success; the
    // window is not held for it, though.
    const int quit_signal = posix_first_quit_signal();
    const int exit_status = status == 0 && quit_signal != 0 ? 128 + quit_signal : status;
    if (exit_hook) exit_hook(exit_status);
    if (core.backend) {
        if (status != 0 && core.hold_window && !headless() && host_video_mode() == HOST_MODE_TEXT) {
            // The window waits for a key, and says so on its last line.
            int col = 0, row = 0;
            host_text_cursor(col, row);
            host_text_write(col == 0 ? "Press any key" : "\nPress any key");
            present();
            AnyKeySink any;
            const int signals_before = posix_quit_signals_received();
            while (!any.done && posix_quit_signals_received() == signals_before) {
                core.backend->poll_events(any);
                if (!any.done) core.backend->wait_until(core.backend->now_us() + 100000);
            }
        }
        core.backend->close();
        core.backend.reset();
    }
    host_audio_end();
    std::exit(exit_status & 0xFF);
}

// ------------------------------------------------------------ polling

HostEventSink& host_sink() {
    return sink;
}

int64_t host_now_us() {
    return core.backend ? core.backend->now_us() - core.start_us : core.virtual_us;
}

int64_t host_frames_shown() {
    return core.frames;
}

void host_poll() {
    if (posix_take_quit_signal()) sink.quit();
    if (core.backend) core.backend->poll_events(sink);
    if (core.script) host_script_run(sink, host_now_us(), core.frames);
    // The program's own keyboard handler takes standard input's keys as the
    // console would, one at a time.
    if (kbc_wants_key()) read_stdin_key();
    kbc_poll();
    pump_audio();
    check_input_end();
    run_quit_if_pending();
    host_show_if_due();
}

void host_show_if_due() {
    if (!headless() && host_now_us() - core.last_present_us >= frame_period_us()) present();
}

void host_frame() {
    core.frames++;
    present();
    core.last_frame_us = host_now_us();
    const int64_t period = frame_period_us();
    if (headless()) {
        // Exactly fps frames a virtual second (70 with --fps=0, which only
        // concerns real time): the remainder is carried.
        const int64_t fps = core.options.fps > 0 ? core.options.fps : 70;
        core.frame_remainder += US_PER_SECOND % fps;
        int64_t extra = core.frame_remainder / fps;
        core.frame_remainder %= fps;
        advance(period + extra);
    } else if (core.options.fps > 0) {
        int64_t now = core.backend->now_us();
        core.next_frame_us += period;
        if (core.next_frame_us < now - period) core.next_frame_us = now; // fell behind
        wait_for(core.next_frame_us);
    }
    host_poll();
}

bool host_kbhit() {
    host_poll();
    read_stdin_key();
    if (host_keys_waiting()) return true;
    idle();
    return false;
}

bool host_getch_or_end(int& code) {
    for (;;) {
        host_poll();
        read_stdin_key();
        if (host_keys_waiting()) {
            code = host_pop_key_code();
            return true;
        }
        bool ended = !core.started ? true
                     : core.script ? !host_script_pending() && headless()
                                   : core.stdin_keys && core.stdin_ended;
        if (ended) {
            // Asking again after the end costs virtual time like any empty
            // poll, so a caller that keeps asking still meets the end of the
            // run instead of spinning.
            if (headless()) advance(IDLE_POLL_US);
            return false;
        }
        if (headless())
            advance(IDLE_POLL_US);
        else
            core.backend->wait_until(core.backend->now_us() + frame_period_us());
    }
}

int host_getch() {
    int code = 0;
    if (host_getch_or_end(code)) return code;
    // Nothing can come any more: wait out the grace time (which ends the run
    // after host_start) rather than hang.
    int64_t until = host_now_us() + INPUT_GRACE_US;
    while (host_now_us() < until) {
        host_poll();
        if (host_keys_waiting()) return host_pop_key_code();
        advance(IDLE_POLL_US);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "script ended\n");
    host_exit(3);
}

// ------------------------------------------------------------ mouse

void host_int33(MouseRegs& regs) {
    // A reset and a read see the input that has come; a read that finds
    // none is an empty poll.
    const uint16_t function = regs.ax;
    const uint64_t before = core.events;
    if (function == 0 || function == 3) host_poll();
    mouse_call(regs);
    if (function == 3 && core.events == before) idle();
}

// ------------------------------------------------------------ clock, memory

namespace {
// Microseconds since 1970 on the program's clock.
int64_t clock_us() {
    if (core.options.time_given) return core.options.start_time * US_PER_SECOND + host_now_us();
    if (headless()) return HEADLESS_EPOCH * US_PER_SECOND + host_now_us();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

int64_t host_time() {
    return clock_us() / US_PER_SECOND;
}

void host_delay(int ms) {
    if (ms <= 0) return;
    if (headless())
        advance(static_cast<int64_t>(ms) * 1000);
    else
        wait_for(core.backend->now_us() + static_cast<int64_t>(ms) * 1000);
    pump_audio();
}

uint32_t host_bios_ticks() {
    int64_t t = clock_us();
    // The BIOS counts from local midnight; headless runs use UTC so that
    // they come out the same in every time zone.
    if (int64_t offset = 0; !headless() && posix_utc_offset(t / US_PER_SECOND, offset))
        t += offset * US_PER_SECOND;
    int64_t in_day = ((t % US_PER_DAY) + US_PER_DAY) % US_PER_DAY;
    return static_cast<uint32_t>(in_day * BIOS_TICKS_PER_DAY / US_PER_DAY);
}

namespace {

bool vector_code_allowed = true;

// The processor's instruction sets, by HostCpu, asked once.
std::array<bool, 4> cpu_sets() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return {true, __builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("bmi2") != 0,
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("avx512vbmi")};
#else
    return {};
#endif
}

} // namespace

bool host_cpu_has(HostCpu feature) {
    static const std::array<bool, 4> sets = cpu_sets();
    return vector_code_allowed && sets[static_cast<size_t>(feature)];
}

void host_allow_vector_code(bool allow) {
    vector_code_allowed = allow;
}

uint32_t host_free_memory() {
    // Headless runs report a fixed figure so that their screens come out
    // the same on every machine.
    if (headless()) return HEADLESS_FREE_MEMORY;
    const uint64_t bytes = posix_free_memory();
    if (bytes == 0) return HEADLESS_FREE_MEMORY;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// ------------------------------------------------------------ environment

const char* host_getenv(const char* name) {
    const char* value = std::getenv(name);
    if (value || std::string_view(name) != "BLASTER" || core.options.sb == "none") return value;
    // A DOS machine's start-up file would have set it from the card's jumpers.
    static std::string blaster;
    blaster = core.options.sb + " T6";
    return blaster.c_str();
}

void host_core_reset() {
    host_audio_end();
    host_script_end();
    host_record_end();
    host_clear_keys();
    host_clear_key_flags();
    host_machine_reset();
    host_dpmi_reset();
    music_driver_reset();
    kbc_reset();
    mouse_reset();
    core = Core{};
    posix_reset_quit_signals();
}
