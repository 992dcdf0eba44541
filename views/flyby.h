// flyby.h -- the fly-by over a voxel landscape made from the map's tiles:
// the terrain and sky it flies over, its PCX reader, the flight with its own
// keyboard handler, and the renderer.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// ------------------------------------------------------------------ terrain

inline constexpr int FLYBY_MAP_SIZE = 512; // the colour map and height field, a side
inline constexpr size_t FLYBY_MAP_BYTES = FLYBY_MAP_SIZE * FLYBY_MAP_SIZE;
inline constexpr int FLYBY_CELLS = 32;          // map cells a side of the plain
inline constexpr int FLYBY_FRAME_SIZE = 256;    // the frame, a side
inline constexpr int FLYBY_CLOUD_SIZE = 256;    // the cloud picture, a side
inline constexpr int FLYBY_SINE_STEPS = 4096;   // steps of a full turn
inline constexpr int FLYBY_REFRESH_FRAMES = 10; // frames between colour-map rebuilds
inline constexpr int32_t FLYBY_ZOOM = 50176;    // 0.765625 in 16.16
inline constexpr int32_t FLYBY_ASPECT = 78643;  // 1.2 in 16.16

inline constexpr char FLYBY_HEIGHT_FILE[] = "demoh.pcx";
inline constexpr char FLYBY_CLOUD_FILE[] = "clouds.pcx";
inline constexpr char FLYBY_BACKGROUND_FILE[] = "backgrnd.pcx";

// The fixed memory of the fly-by: the height field, the 256 x 256 frame, the
// colour map, in this order (row by row, byte Y * 512 + X, wrapping).
extern std::array<uint8_t, 2 * FLYBY_MAP_BYTES + FLYBY_FRAME_SIZE * FLYBY_FRAME_SIZE> flyby_memory;
extern uint8_t* const flyby_height_map;
extern uint8_t* const flyby_frame;
extern uint8_t* const flyby_colour_map;
// No height of flyby_height_map is above this (255: nothing is known). Set
// whenever the field is loaded; the renderer leaves out what it allows.
extern int flyby_height_max;
// The cloud picture, 256 x 256, loaded on the first fly-by of a run (null
// before).
extern uint8_t* flyby_clouds;
// sin(i * 2 pi / 4096) in 16.16.
extern std::array<int32_t, FLYBY_SINE_STEPS> flyby_sine;

// Result codes of flyby_load_pcx.
enum FlybyPcxResult : int {
    FLYBY_PCX_OK = 0,
    FLYBY_PCX_NO_FILE = 1,
    FLYBY_PCX_NOT_PCX = 2,
    FLYBY_PCX_NOT_8_BIT = 3,
    FLYBY_PCX_NO_PALETTE = 4,
    FLYBY_PCX_NO_MEMORY = 5,
    FLYBY_PCX_BAD_DATA = 6,
    FLYBY_PCX_TOO_LARGE = 7,
};

// The fly-by command: -1 when its buffers cannot be allocated, and -1 after a
// flight (callers ignore it).
int flyby_run();
// The colour and height buffers of the running fly-by command (256 KB each).
extern uint8_t* flyby_colour_buffer;
extern uint8_t* flyby_height_buffer;
// Copies the 16 rows of `tile` into the colour buffer at pixel (16x, 16y) and
// zeroes the same 256 positions of the height buffer.
void flyby_paint_cell(int x, int y, int tile);
// One flow step of the tiles, then the 512 x 512 colour map of cells
// (x0 + i, y0 + j), i, j 0..31, into `destination`.
void flyby_refresh_colours(uint8_t* destination, int x0, int y0);
// The sine table, the height field and colour map, the cloud and background
// pictures; ends the program with a message when a picture cannot be read.
void flyby_prepare(uint8_t* colour, uint8_t* height);
// Fills flyby_sine: trunc(65536 sin(i pi / 2048)) for the first half turn,
// the same negated for the second.
void flyby_build_sine_table();
// Checks that demoh.pcx reads as a picture of at most 512 x 512 (ending the
// program when not), then puts the buffers of flyby_prepare over the height
// field and the colour map (setting flyby_height_max).
void flyby_load_height_map();
// Reads an 8-bit PCX picture: into *pixels when it is not null (the caller
// sees that it holds width * height bytes), else into a new block of malloc
// (given back in *pixels); with pixels itself null only the header and
// palette are checked. Maxima of 0 allow any size; the picture's size comes
// back in *width, *height. The palette (768 bytes as in the file) when
// `palette` is not null. A FlybyPcxResult.
int flyby_load_pcx(const char* name, uint8_t* palette, int* width, int* height, uint8_t** pixels);

// ------------------------------------------------------------------ flight

struct FlightState {
    int32_t x = 0x800000, y = 0x800000; // 16.16 colour-map pixels
    int32_t altitude = 320;
    int32_t heading = 1024; // 0..4095, 0 is +x, 1024 is +y
    int32_t bank = 0;       // 0..4095
    int32_t horizon = 128;  // frame row that sets the pitch
    int32_t speed = 512;    // -25600..25600
    int32_t cloud_height = 60;
};
extern FlightState flight;

// One byte per key: 0..127 plain scan codes, 128..255 those after E0h or E1h.
// Written by the keyboard handler, read and cleared by the loop.
extern std::array<std::atomic<uint8_t>, 256> flyby_keys;

inline constexpr int FLYBY_KEY_ESC = 0x01;
inline constexpr int FLYBY_KEY_MINUS = 0x0C;
inline constexpr int FLYBY_KEY_EQUALS = 0x0D;
inline constexpr int FLYBY_KEY_UP = 0xC8;
inline constexpr int FLYBY_KEY_PGUP = 0xC9;
inline constexpr int FLYBY_KEY_LEFT = 0xCB;
inline constexpr int FLYBY_KEY_RIGHT = 0xCD;
inline constexpr int FLYBY_KEY_DOWN = 0xD0;
inline constexpr int FLYBY_KEY_PGDN = 0xD1;

// sin and cos of an angle in 4096 steps a turn, 16.16 (any int angle).
inline int32_t flyby_sin(int32_t k) {
    return flyby_sine[static_cast<uint32_t>(k) & (FLYBY_SINE_STEPS - 1)];
}
inline int32_t flyby_cos(int32_t k) {
    return flyby_sin(k + FLYBY_SINE_STEPS / 4);
}

// The flight over the buffers flyby_prepare set up: installs the keyboard
// handler, flies until Esc (the colour map rebuilt every
// FLYBY_REFRESH_FRAMES frames), removes the handler.
void flyby_fly();
// -1 once Esc has been pressed, else 0 after moving the flight by the keys.
int flyby_controls();
// The sky, the terrain and the rotated present of one frame.
void flyby_render();
// Frame row `row` from the clouds, along the line (x1, y1)-(x2, y2) in texels.
void flyby_draw_sky_row(int row, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const uint8_t* clouds);
// Ray-marches frame column `column` over the height field and colour map.
void flyby_draw_column(int column, int32_t top, int32_t dx, int32_t dy);
// The sky rows and terrain columns of one frame, into flyby_frame.
void flyby_draw_frame();
// What flyby_rotate reads of that frame at the flight's bank (and a little
// more): the screen it gives is flyby_draw_frame's, the rest of flyby_frame
// is left as it was.
void flyby_draw_seen();
// The frame turned by the bank into columns 40..279 of a 320 x 200 screen.
void flyby_rotate(uint8_t* screen);
// flyby_rotate into video memory, shown as a frame.
void flyby_present();
// Interrupt 9 for the flight, and back to the vector there was; the removal
// also runs at program exit.
void flyby_install_keyboard();
void flyby_remove_keyboard();
// The keyboard's interrupt handler (IRQ 1).
void flyby_key_handler();
// 1 while the key of table entry `index` is held, else 0.
int flyby_key_down(int index);
// 1 and clears the entry when it is set, else 0.
int flyby_key_hit(int index);
