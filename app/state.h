// state.h -- the program's shared state, below every subsystem: the settings
// of a run, the shared types, the long-lived buffers made at start-up, the
// editor's state record that the menus, the tile tools and the views share,
// the exit statuses and the fatal-error helpers.
//
// Each subsystem keeps its own records in its own header; what stands here is
// what several of them read and write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/geometry.h"

struct Bitmap;

// 256 entries of red, green, blue, each 0..63; entry i at byte 3 * i.
using Palette = std::array<uint8_t, 768>;

// ------------------------------------------------------------------ version
//
// Printed by the banner, the title and the "not yet supported" notice.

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

// ------------------------------------------------------------------ files

inline constexpr char DATABASE_FILE[] = "v3maped.ndb";
inline constexpr char DEFAULT_CONFIG_PATH[] = "v3maped.cfg";
inline constexpr char WORLD_MAP_FILE[] = "aldmere.vrw";
// Where the driver file is copied for the run (with the run's mark, as the
// data-file layer's temporary files have it, so that two editors in one
// folder never load or remove each other's copy).
inline constexpr char MIDI_COPY_FILE[] = "midi1.dat";
// The most a MIDI driver file may hold: a driver is a few kilobytes, and a
// resident one must fit in conventional memory.
inline constexpr size_t MIDI_DRIVER_MAX_BYTES = 256 * 1024;

// ------------------------------------------------------------------ settings

extern std::string game_dir;    // the game's directory, ending in a backslash
extern uint8_t sound_on;        // digital sound effects (1 at start)
extern uint8_t music_on;        // MIDI music (0 at start)
extern uint8_t skip_title;      // -skip: no title screen
extern std::string config_path; // "v3maped.cfg" unless -c
extern std::string midi_driver; // the driver named by -mid (empty when none)

// The shared text buffer of formatted status lines: 53 characters and a NUL.
inline constexpr size_t MSG_BUFFER_SIZE = 54;
extern std::array<char, MSG_BUFFER_SIZE> msg_buffer;

// --------------------------------------------------------- long-lived buffers

inline constexpr int BACK_BUFFER_WIDTH = 320;
inline constexpr int BACK_BUFFER_HEIGHT = 220; // rows 200..219 take overhanging tiles
inline constexpr size_t MENUBAR_IMAGE_BYTES = BACK_BUFFER_WIDTH * MENU_BAR_ROWS;
inline constexpr size_t STRIP_IMAGE_BYTES = STRIP.width * STRIP.rows;
inline constexpr size_t MENU_IMAGE_BYTES = 40000;
inline constexpr char MENU_BAR_TEXT[] = "File  Options  View  Maps  --  Varrow III Map Editor";

extern Bitmap* back_buffer;     // the BackBuffer, 320 x 220
extern Bitmap* snapshot_bitmap; // 320 x 220 scratch (the font picture at start-up)
extern Bitmap* shade_brush;     // 16 x 16 of colour 8
extern Bitmap* pointer_scratch; // 16 x 16, a tile before a translucent blit
// The menu bar's and the strip's pictures. Outside the frame's own drawing
// (editor/view.cpp) they are changed only before the frame is next composed
// whole (view_draw_map, editor_compose_frame): the main loop's passes paste
// them only into the rows that need it.
extern uint8_t* menubar_image; // rows 0..7 of the BackBuffer
extern uint8_t* strip_image;   // 32 columns x 200 rows
extern uint8_t* menu_image;    // the open pull-down menu's picture
extern Palette font_palette;   // the palette stored in font.v01

// Entry c: the palette index of the nearest other colour to half of colour c
// (built with the palette, used by the darkened text boxes).
extern std::array<uint8_t, 256> shade_table;

// ------------------------------------------------------------------ fatal ends

// Formats a message (at most 79 characters), switches to text mode, prints it
// and ends the program with status 1.
[[noreturn]] void app_fatal(const char* fmt, ...) __attribute__((format(__printf__, 1, 2)));

// Prints "Failure on: <name>" in text mode and ends the program with status -1.
[[noreturn]] void app_fail_on(const char* name);
