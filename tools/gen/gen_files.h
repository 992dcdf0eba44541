// gen_files.h -- the generator's own builders of the editor's data files and
// the text-source helpers they share (used by main.cpp; GEN parts that make
// maps and pictures need only gen.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tiles/tiles.h" // the files' sizes

// ----------------------------------------------------------- text sources

// One line of an assets text file, split into words; comments ("#" to the end
// of the line) and blank lines never reach the caller.
struct GenLine {
    int number = 0;   // 1-based line number, for messages
    std::string text; // the line without its comment, trailing blanks removed
    std::vector<std::string> words;
};
// Splits a text into lines. Grid rows are kept whole in text.
std::vector<GenLine> gen_split_lines(const std::string& contents);
// The text sources (*.txt) in a folder, sorted by name: the order the
// generator reads them in. ec tells when the folder cannot be read.
std::vector<std::string> gen_text_sources(const std::string& folder, std::error_code& ec);

// A palette colour given as a number 0..255 or as "ramp:shade" (ramp by its
// name in palette.txt, shade 0..15); -1 when it is neither.
int gen_parse_colour(std::string_view word);

// -------------------------------------------------------------- the files

// v3maped.pal: a GIF87a picture (16 x 16, every colour once) whose global
// colour table is the game palette.
std::vector<uint8_t> gen_make_palette_gif();
// trans.dat: entry b * 256 + s is the colour nearest the half-way mix of b and s.
std::vector<uint8_t> gen_make_blend_table();

// Reads assets/font.txt; false with a message.
bool gen_load_font(const std::string& assets_dir, std::string& error);
// Ink of glyph g (code 32 + g) at column c, row r (0..5).
bool gen_font_ink(int g, int c, int r);
// The 320 x 200 font picture (ink colour 15 on 0), glyph g's cell at column
// 6 * (g mod 53), row 6 * (g div 53).
std::vector<uint8_t> gen_make_font_picture();
// Draws text in the 6 x 6 font into a picture of the given width, each font
// pixel as a scale x scale block (for the contact sheet).
void gen_draw_text(std::vector<uint8_t>& pixels, int width, int x, int y, const std::string& text,
                   uint8_t colour, int scale);

// surface.v00: tiles 0..118 and the first 17 bytes of tile 119.
std::vector<uint8_t> gen_make_surface();
// shapes.vrw: tiles 0..79 as 2-bit CGA shapes, 64 bytes each.
std::vector<uint8_t> gen_make_shapes();
// tilename.dvn: the 80 names, one a line (line feeds only).
std::vector<uint8_t> gen_make_names();
// CGA pixel value (0..3) of map tile t's pixel (x, y).
uint8_t gen_cga_pixel(int t, int x, int y);
// Writes the contact sheet of all tiles into path (PNG).
bool gen_write_contact_sheet(const std::string& path, std::string& error);

// The editor keeps at most TILE_NAME_MAX characters of a name with its line feed.
inline constexpr int NAME_MAX_CHARS = TILE_NAME_MAX - 1;

// ------------------------------------------------------------ sound effects

inline constexpr int GEN_SOUND_RATE = 22050;
// Reads the six effect sources assets/sounds/*.txt (in file-name order, which
// must be the effect numbers' order, SND_EFFECT_NAMES); false with a message.
bool gen_load_sounds(const std::string& assets_dir, std::string& error);
// Effect e's samples, signed 8-bit mono at GEN_SOUND_RATE.
std::vector<int8_t> gen_make_effect(int e);
// v3maped.dat: the entry count, six 16-byte entries (name, data position,
// sample count) and the samples.
std::vector<uint8_t> gen_make_effect_pack();

// ------------------------------------------------------------------ music

enum class MusicDevice : uint8_t;

// A device driver file of the setup's MIDI menu.
struct GenMusicDevice {
    const char* file;
    MusicDevice device;
    int polyphony;
    const char* name;
};
// The device driver files, one for each driver name the setup writes.
const std::vector<GenMusicDevice>& gen_music_devices();
std::vector<uint8_t> gen_make_music_device(MusicDevice device, int polyphony,
                                           const std::string& name);
// MIDI2.DAT, vector.com and v3.ad.
std::vector<uint8_t> gen_make_music_driver();
std::vector<uint8_t> gen_make_music_loader();
std::vector<uint8_t> gen_make_music_extra();
// A score source as a Standard MIDI File, with its track number, title and
// playing time; false with a message (line number first) when it is bad.
bool gen_score_to_smf(const std::string& text, std::vector<uint8_t>& smf, int& track,
                      std::string& title, double& seconds, std::string& error);
// gmmusic.dat from the fifteen scores in assets_dir/music/; false with a message.
bool gen_make_music(const std::string& assets_dir, std::vector<uint8_t>& out, std::string& error);
