// app.h -- program entry and start-up, the command line and configuration
// file, the first-run setup and shutdown. The settings they fill in and the
// long-lived buffers are in app/state.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/state.h"

// ------------------------------------------------------------------ settings

inline constexpr char INSTALL_CHECK_FILE[] = "HGT.VRW"; // the setup looks for it

// ------------------------------------------------------------------ start-up

// The whole run: banner, both command-line passes, database, configuration,
// editor_init, the world map, tile set and title, the main loop, shutdown.
[[noreturn]] void app_main(int argc, char** argv);

// Prints the console banner.
void app_print_banner();

// Clean-up before an orderly exit: text mode, sound and music, temporary files.
void app_shutdown();

// The orderly end: app_shutdown, the banner again, exit status 0. Also the
// routine run when the window is closed, on Ctrl-C and on a script's quit.
[[noreturn]] void app_quit();

// ---------------------------------------------- command line, configuration

// Applies the editor's options in order (case-insensitive); the help options
// print the help and exit 1, -s runs the setup (which exits).
void app_parse_command_line(int argc, char** argv);

// Reads config_path: game directory, sound answer, MIDI driver, FL. Runs the
// setup (which exits) when the file is missing or its first line is empty.
void app_read_config();

// Prints the command-line help text.
void app_print_help();

// Brings a start position from the command line into the map's 0..63.
int app_wrap_map_position(int value);

// A decimal integer as scanf's %d reads it (optional sign, digits, the
// first 31 bits' worth kept): false, `value` untouched, when there are no
// digits.
bool app_parse_int(const std::string& word, int& value);

// The atoi of the command line and the setup: leading blanks, optional sign,
// digits; 0 when there are none.
int app_atoi(const std::string& text);
// True when app_atoi reads the whole text (blanks, a sign, then only digits).
bool app_is_number(const std::string& text);

// The range the help and the setup give for the frame limiter. Values
// outside it are used all the same (a larger one only slows the animation).
inline constexpr int FRAME_LIMITER_LOW = 0;
inline constexpr int FRAME_LIMITER_HIGH = 25;

// One line on standard error, "v3maped: " and the text: for what the program
// accepts but ignores or corrects, where the console carries its own texts.
void app_warn(const char* format, ...) __attribute__((format(__printf__, 1, 2)));
// app_warn for a frame limiter (FL as it now is) outside the range above:
// "WHAT N is outside 0-25; OUTCOME". Nothing when it is inside.
void app_warn_limiter(const char* what, const char* outcome);

// Copies a file to another name, replacing it (a link of that name is
// replaced, never written through: the copies are the program's own); false
// (target untouched) when the source cannot be read, holds more than
// `max_bytes` (errno EFBIG; a device that never ends is refused so), the
// copy cannot be written, or a quit signal came during it.
bool app_copy_file(const char* from, const char* to, size_t max_bytes);

// ---------------------------------------------------------------- setup

// The first-run setup dialog in text mode; writes the four-line configuration
// file to config_path. Exits with 1 when done (or when the file cannot be
// created), with -1 when the user enters an empty game directory.
[[noreturn]] void app_run_setup();

// Driver file names of the setup's MIDI menu, for the numbers 1..11.
inline constexpr int MIDI_CHOICES = 11;
extern const std::array<const char*, MIDI_CHOICES> midi_menu_lines;
extern const std::array<const char*, MIDI_CHOICES> midi_driver_names;
