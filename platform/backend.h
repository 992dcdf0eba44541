// backend.h -- what the host layer's core asks of a backend (a window with
// SDL2, or nothing at all when headless), and the events a backend hands back.
//
// The core owns the emulated PC (memory, DAC, mouse driver, console keys, text
// screen, clock, script); a backend only shows pictures, waits, and turns the
// host's input into the events below. The headless backends (headless/) are
// in every build; the window backend is whichever library the build links
// (sdl/, or off/window.cpp in a build without one), never an #ifdef.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Host options after parsing (see host_start).
struct HostOptions {
    bool headless = false;
    std::string script_path;
    std::string record_path;
    std::string shots_dir = ".";
    int fps = 70;
    int scale = 0; // 0: largest that fits the desktop
    bool fullscreen = false;
    bool no_aspect = false;
    std::string sb = "A220 I7 D1 H5";
    std::string dsp = "4.05";
    std::string audio_out;
    std::string midi_out;
    std::string mounts[26]; // drive letter A..Z -> host folder ("" none)
    bool time_given = false;
    int64_t start_time = 0;
    bool resident_music = false;
    std::string music_trace; // a line per INT 66h call, "" none
};

// A finished picture: width x height palette indices and 256 8-bit RGB
// entries. Graphics mode gives 320 x 200 and the DAC as shown; text mode the
// rendered character screen.
struct HostPicture {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    const uint8_t* palette_rgb = nullptr; // 768 bytes
};

// Keys are named by their PC scan code (set 1), with `extended` for the keys
// that send E0h first (cursor block, right Ctrl/Alt, keypad Enter and /).
struct HostKeyEvent {
    uint8_t scancode = 0;
    bool extended = false;
    bool down = true;
    bool shift = false, ctrl = false, alt = false;
    // The character the host's layout gives for this key press (0 when none);
    // filled by the backend on key-down.
    uint32_t character = 0;
};

// Receives the input a backend turns the host's events into. Implemented by
// the core.
struct HostEventSink {
    virtual ~HostEventSink() = default;
    virtual void key(const HostKeyEvent& event) = 0;
    // Mouse position in screen pixels, 0..319 x 0..199 (the backend maps the
    // window to the screen and keeps edges reachable).
    virtual void mouse_moved(int x, int y) = 0;
    // Button 0 left, 1 right, 2 middle.
    virtual void mouse_button(int button, bool down) = 0;
    // The window was closed.
    virtual void quit() = 0;
    // The window lost the input focus: release held buttons and keys.
    virtual void focus_lost() = 0;
    // The screenshot key (Ctrl-F5): write v3shot-NNNN.png in --shots.
    virtual void screenshot() = 0;
};

class HostBackend {
  public:
    virtual ~HostBackend() = default;
    // Opens the window (or nothing). False with a message in `error` when
    // there is no display.
    virtual bool open(const HostOptions& options, std::string& error) = 0;
    virtual void close() = 0;
    // Takes the window away but keeps the audio device playing.
    virtual void close_window() {}
    // Shows a finished picture.
    virtual void present(const HostPicture& picture) = 0;
    // Hands waiting host events to the sink; returns at once.
    virtual void poll_events(HostEventSink& sink) = 0;
    // Waits until the host clock (microseconds, see now_us) reaches
    // `deadline_us` or an event arrives, without keeping a core busy. Every
    // wait of the host layer comes here (a delay, frame pacing, an empty
    // poll), so a backend that must hand control back to its host's event
    // loop while it waits does it here.
    virtual void wait_until(int64_t deadline_us) = 0;
    // Monotonic microseconds. Headless: the virtual clock.
    virtual int64_t now_us() = 0;
    // True for the headless backend (virtual time, script-driven) and the
    // terminal's (input from standard input, nothing shown).
    virtual bool is_headless() const = 0;
    // The rate of the audio device opened with the window, whose thread
    // pulls the output through host_audio_pull; 0 without one.
    virtual int audio_rate() const { return 0; }
    // A window without a sound card opens no audio device, as nothing could
    // sound; this opens it once something may (the music driver makes an
    // output), or again after a rest, and hands its rate to the output
    // (host_audio_attach_device) before its thread pulls.
    virtual void want_audio() {}
    // Closes the audio device while all is silent (an open one costs its
    // thread's wake-ups); want_audio opens it again. False where the device
    // stays (a backend whose output cannot be closed and opened at will).
    virtual bool rest_audio() { return false; }
    // Names the window (nothing where there is none to name).
    virtual void set_title(const std::string& /*title*/) {}
};

// The window of this build: SDL2's, or, in a build without a window, one
// whose open() fails saying so (the run goes on as on a machine without a
// display).
std::unique_ptr<HostBackend> host_make_window_backend();
std::unique_ptr<HostBackend> host_make_headless_backend();
// The backend of a run that asked for a window where no display can be
// opened: real time, keys from standard input, text on the terminal only.
std::unique_ptr<HostBackend> host_make_terminal_backend();
