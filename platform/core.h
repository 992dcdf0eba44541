// core.h -- the inside of the host layer: the emulated PC's devices, the
// clock and input polling, key codes, scripts and captures, shared by the
// files of platform/ and by the layer's tests.
#pragma once

#include "platform/backend.h"
#include "platform/host.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ------------------------------------------------------------------ machine

inline constexpr uint32_t HOST_VIDEO_ADDRESS = 0xA0000;
inline constexpr uint32_t HOST_TEXT_ADDRESS = 0xB8000;
inline constexpr int HOST_TEXT_COLS = 80;
inline constexpr int HOST_TEXT_ROWS = 25;
inline constexpr uint8_t HOST_TEXT_ATTRIBUTE = 0x07; // light grey on black

// The VGA's power-on palette: 16 CGA colours, 16 greys, 9 hue wheels, black.
// 768 components of 0..63.
extern const std::array<uint8_t, 768> HOST_DEFAULT_PALETTE;

// The DAC's 768 6-bit components as they are now.
const uint8_t* host_dac();
// Puts the DAC, the video mode and memory back to the power-on state.
void host_machine_reset();

// ------------------------------------------------------------------ interrupts

// A device's interrupt: a hardware vector (08h..0Fh, 70h..77h) is requested
// at the interrupt controllers, which deliver it while its IRQ is unmasked and
// no IRQ of the same or a higher level awaits its end of interrupt; any other
// vector runs at once. Raised while interrupts are disabled on this thread it
// is held until the matching enable; disabled on another thread, it waits.
// Handlers run with interrupts disabled.
void host_raise_interrupt(int vector);
// Delivers the requests a mask or end-of-interrupt write has let through
// (later, at the enable, when interrupts are disabled on this thread).
void host_deliver_interrupts();

// ------------------------------------------------------------------ keyboard controller

// True while key events go to the keyboard controller rather than the
// console: a handler is installed on interrupt 9, or events still wait.
bool host_kbc_takes_keys();
// True while a handler is installed and no key event waits for it.
bool host_kbc_wants_key();
// Queues a key event for the handler (keys without a scan code are dropped).
void host_kbc_key(const HostKeyEvent& event);
// Hands the next waiting key event to the handler, one interrupt per byte;
// once no handler is installed, gives all waiting events to the console.
void host_kbc_poll();
// Ports 60h (data) and 64h (status; commands ADh and AEh).
uint8_t host_kbc_in(uint16_t port);
void host_kbc_out(uint16_t port, uint8_t value);
// Back to the power-on state: nothing waiting, the keyboard enabled.
void host_kbc_reset();

// ------------------------------------------------------------------ console

// Key buffer of the console: codes as getch returns them (0 then scan code
// for keys without a character, already split into two entries).
void host_push_key_code(uint8_t code);
void host_clear_keys();
bool host_keys_waiting();
// Takes the next code (the caller has checked that one is waiting).
int host_pop_key_code();
// Text screen cursor, for rendering.
void host_text_cursor(int& col, int& row);
// Clears the text screen and homes the cursor.
void host_text_clear();

// ------------------------------------------------------------------ keys

// The console codes a key press gives: 0, 1 or 2 codes (0 then the BIOS scan
// code for keys without a character). Key releases give none.
int host_key_codes(const HostKeyEvent& event, uint8_t codes[2]);
// A script key name (a character, "enter", "f1", "ctrl-q", ...) as a key
// press on a US keyboard; false when the name is unknown.
bool host_key_from_name(std::string_view name, HostKeyEvent& event);
// The key that types character c on a US keyboard (with its shift); false when
// no key does.
bool host_key_from_char(int c, HostKeyEvent& event);
// The script name of a key event ("" when the key has none).
std::string host_key_name(const HostKeyEvent& event);

// ------------------------------------------------------------------ scripts

enum class ScriptEventType { MOUSE, DOWN, UP, CLICK, KEY, HOLD, RELEASE, TYPE, SHOT, QUIT };

struct ScriptEvent {
    ScriptEventType type = ScriptEventType::QUIT;
    bool at_frame = false; // time is a frame number rather than microseconds
    int64_t time = 0;      // microseconds since start, or the frame number
    int x = 0, y = 0;      // mouse
    int button = 0;        // 0 left, 1 right, 2 middle
    HostKeyEvent key;      // key, hold, release
    std::string text;      // type (escapes resolved), shot (file name)
    int line = 0;
};

enum class ScriptLine { EVENT, BLANK, BAD };

// Parses one line of a script; BAD sets `error` (without the line number).
ScriptLine host_script_parse_line(std::string_view line, ScriptEvent& event, std::string& error);
// Reads a whole script; false with "FILE:LINE: message" in `error`.
bool host_script_load(const std::string& path, std::vector<ScriptEvent>& events,
                      std::string& error);

// Plays script events into the sink as their times come.
void host_script_begin(std::vector<ScriptEvent> events);
// Runs every event that is due at `now_us` (since start) after `frames`
// frames have been shown.
void host_script_run(HostEventSink& sink, int64_t now_us, int64_t frames);
// True while events (or the release of a click) are still to come.
bool host_script_pending();
// The script line whose turn it is when it waits for a frame to be shown
// (a click's release counts as its line); 0 when the next event waits for
// nothing or for a time.
int host_script_frame_wait_line();
// Forgets the script.
void host_script_end();

// Writes the input that passes the sink as a script; false when the file
// cannot be created.
bool host_record_begin(const std::string& path);
void host_record_key(int64_t now_us, const HostKeyEvent& event);
void host_record_line(int64_t now_us, const std::string& event_text);
void host_record_end();

// ------------------------------------------------------------------ pictures

// The picture as shown: graphics mode 320 x 200 with the DAC as 8-bit colours
// and the driver's pointer when it is shown; text mode the rendered screen.
// Valid until the next call.
HostPicture host_compose_picture();
// Renders the text screen (80 x 25 cells of 8 x 16) into 640 x 400 pixels of
// colours 0..15.
void host_render_text(uint8_t* pixels);
// Writes a picture as an indexed 8-bit PNG; false when it cannot be written.
bool host_write_png(const std::string& path, const HostPicture& picture);
// The PNG encoder of the build: libpng's (png_libpng.cpp), or the built-in
// one (off/png.cpp). Writes to an open stream; false when it failed (the
// stream stays open).
bool host_png_encode(FILE* fp, const HostPicture& picture);
// The built-in encoder: the same PNG with its pixels in stored (uncompressed)
// deflate blocks, every CRC and the Adler-32 sum computed; needs no library.
bool host_png_encode_stored(FILE* fp, const HostPicture& picture);
// Writes the screen as shown to `path`: relative names go into --shots.
bool host_shot(const std::string& path);

// ------------------------------------------------------------------ core

// The core's receiver of backend and script input.
HostEventSink& host_sink();
// Microseconds since start: virtual headless (and before host_start).
int64_t host_now_us();
// Frames shown so far.
int64_t host_frames_shown();
// One input poll: backend events, due script events, a pending quit.
void host_poll();
// Shows the screen in the window when a frame time has passed since it was
// last shown (writes that finish no frame, printing).
void host_show_if_due();
// The mouse driver's view of the pointer: position in pixels, buttons.
void host_mouse_state(int& x, int& y, int& buttons, bool& shown);
// Puts the devices, the clock and the input back to their power-on state
// (tests).
void host_core_reset();
// The message a text-only run (no display) ends with when the program
// switches to graphics (host_start).
void host_set_no_display_message(const std::string& message);
// Called by a mode set to graphics: on a text-only run, prints that message
// on standard error and ends the program with status 1.
void host_require_display();
// Removes the temporary files of saves begun and not finished (host_exit:
// the records that would discard them are not destroyed by the exit).
void host_discard_unfinished_saves();
// Writes text to the text screen alone (not to standard output).
void host_text_write(const char* text);
// Takes over the parsed options and the opened backend (host_start).
void host_core_begin(const HostOptions& options, std::unique_ptr<HostBackend> backend, bool script);
