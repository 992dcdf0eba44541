// app.h -- program entry and start-up, the settings of a run (command line and
// configuration file), the first-run setup, the long-lived buffers made at
// start-up, shutdown and the fatal-error routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gfx/gfx.h"
#include "gfx/pal.h"

// ------------------------------------------------------------------ version

inline constexpr int VERSION_MAJOR = 0;
inline constexpr int VERSION_MINOR = 8; // printed with two digits: 0.08
inline constexpr char VERSION_DATE[] = "March 14, 1996 (Minor Update)";

// Who the banner credits and where newer versions are published.
inline constexpr char APP_AUTHOR_CREDIT[] = " -- by the V3MAPED team";
inline constexpr char APP_WEB_ADDRESS[] = "https://v3maped.example.org/";

// ------------------------------------------------------------ exit statuses

inline constexpr int EXIT_NORMAL = 0;        // Ctrl-Q, the Quit command
inline constexpr int EXIT_HELP_OR_SETUP = 1; // help text, setup, app_fatal
inline constexpr int EXIT_MISSING_FILE = -1; // names, font, database, aborted setup

// ------------------------------------------------------------------ settings

inline constexpr char DEFAULT_CONFIG_PATH[] = "v3maped.cfg";
inline constexpr char MIDI_COPY_FILE[] = "midi1.dat";   // where the driver file is copied
inline constexpr char INSTALL_CHECK_FILE[] = "HGT.VRW"; // the setup looks for it
inline constexpr char WORLD_MAP_FILE[] = "aldmere.vrw";
inline constexpr char DATABASE_FILE[] = "v3maped.ndb";

extern std::string game_dir;    // the game's directory, ending in a backslash
extern uint8_t sound_on;        // digital sound effects (1 at start)
extern uint8_t music_on;        // MIDI music (0 at start)
extern int& frame_limiter;      // FL, the same int as editor.frame_limiter (10)
extern uint8_t skip_title;      // -skip: no title screen
extern std::string config_path; // "v3maped.cfg" unless -c
extern std::string midi_driver; // the driver named by -mid (empty when none)

// The shared text buffer of formatted status lines: 53 characters and a NUL.
inline constexpr size_t MSG_BUFFER_SIZE = 54;
extern std::array<char, MSG_BUFFER_SIZE> msg_buffer;

// --------------------------------------------------------- long-lived buffers

inline constexpr int BACK_BUFFER_WIDTH = 320;
inline constexpr int BACK_BUFFER_HEIGHT = 220; // rows 200..219 take overhanging tiles
inline constexpr size_t MENUBAR_IMAGE_BYTES = 320 * 8;
inline constexpr int STRIP_WIDTH = 32; // the strip takes screen x 288..319
inline constexpr int STRIP_X = 288;
inline constexpr size_t STRIP_IMAGE_BYTES = STRIP_WIDTH * 200;
inline constexpr size_t MENU_IMAGE_BYTES = 40000;
inline constexpr char MENU_BAR_TEXT[] = "File  Options  View  Maps  --  Varrow III Map Editor";

extern Bitmap* back_buffer;     // the BackBuffer, 320 x 220
extern Bitmap* snapshot_bitmap; // 320 x 220 scratch (the font picture at start-up)
extern Bitmap* shade_brush;     // 16 x 16 of colour 8
extern Bitmap* pointer_scratch; // 16 x 16, a tile before a translucent blit
extern uint8_t* menubar_image;  // rows 0..7 of the BackBuffer
extern uint8_t* strip_image;    // 32 columns x 200 rows
extern uint8_t* menu_image;     // the open pull-down menu's picture
extern Palette font_palette;    // the palette stored in font.v01

// ------------------------------------------------------------------ start-up

// The whole run: banner, both command-line passes, database, configuration,
// editor_init, the world map, tile set and title, the main loop, shutdown.
[[noreturn]] void app_main(int argc, char** argv);

// Sound and music, tile names, graphics mode, the long-lived buffers, font,
// mouse, palette, blending table and the fixed screen layout. 0 on success, -1
// when a buffer cannot be allocated, -4 when trans.dat cannot be loaded.
int editor_init();

// Paints strip_image: the grey strip, its white left edge, the seven raised
// slot frames and the red marker around the middle one.
void app_paint_strip();

// Paints the menu bar into rows 0..7 of the BackBuffer (background, bottom
// line, its text) and copies them into menubar_image.
void app_paint_menu_bar();

// Prints the console banner.
void app_print_banner();

// Clean-up before an orderly exit: text mode, sound and music, temporary files.
void app_shutdown();

// The orderly end: app_shutdown, the banner again, exit status 0. Also the
// routine run when the window is closed, on Ctrl-C and on a script's quit.
[[noreturn]] void app_quit();

// Formats a message (at most 79 characters), switches to text mode, prints it
// and ends the program with status 1.
[[noreturn]] void app_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Prints "Failure on: <name>" in text mode and ends the program with status -1.
[[noreturn]] void app_fail_on(const char* name);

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

// The atoi of the command line and the setup: leading blanks, optional sign,
// digits; 0 when there are none.
int app_atoi(const std::string& text);

// Copies a file to another name, replacing it; false (target untouched) when
// the source cannot be read or the copy cannot be written.
bool app_copy_file(const char* from, const char* to);

// ---------------------------------------------------------------- setup

// The first-run setup dialog in text mode; writes the four-line configuration
// file to config_path. Exits with 1 when done (or when the file cannot be
// created), with -1 when the user enters an empty game directory.
[[noreturn]] void app_run_setup();

// Driver file names of the setup's MIDI menu, for the numbers 1..11.
inline constexpr int MIDI_CHOICES = 11;
extern const std::array<const char*, MIDI_CHOICES> midi_menu_lines;
extern const std::array<const char*, MIDI_CHOICES> midi_driver_names;
