// flyby.cpp -- the fly-by command and the terrain it flies over: the colour
// map and height field made from the map's tiles, the sine table, and the
// pictures it loads with a PCX reader of its own.
#include "views/flyby.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "gfx/gfx.h"
#include "platform/bytes.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "views/gem.h"
#include "vldb/vl_files.h"

std::array<uint8_t, 2 * FLYBY_MAP_BYTES + FLYBY_FRAME_SIZE * FLYBY_FRAME_SIZE> flyby_memory{};
uint8_t* const flyby_height_map = flyby_memory.data();
uint8_t* const flyby_frame = flyby_memory.data() + FLYBY_MAP_BYTES;
uint8_t* const flyby_colour_map =
    flyby_memory.data() + FLYBY_MAP_BYTES + FLYBY_FRAME_SIZE * FLYBY_FRAME_SIZE;
int flyby_height_max = 255;
uint8_t* flyby_clouds = nullptr;
std::array<int32_t, FLYBY_SINE_STEPS> flyby_sine{};
uint8_t* flyby_colour_buffer = nullptr;
uint8_t* flyby_height_buffer = nullptr;

namespace {

constexpr int PCX_HEADER_BYTES = 128;
constexpr long PCX_PALETTE_TAIL = 769; // the marker 12 and 768 palette bytes
constexpr uint8_t PCX_MANUFACTURER = 10;
constexpr uint8_t PCX_PALETTE_MARKER = 12;
constexpr int PCX_PALETTE_BYTES = 768;
// A run of two bytes gives at most 63 pixels, so data of n bytes fill at most
// 31.5 * n pixels; a picture larger than that cannot be complete.
constexpr int64_t PCX_MAX_PIXELS_PER_BYTE = 32;

int16_t header_word(const uint8_t* header, int offset) {
    return static_cast<int16_t>(le_get16(header + offset));
}

// The name to open for a data file (from disk, or its database entry in the
// data-file layer's temporary file), valid until the next call. The layer
// may lower-case the name in place, so it gets a copy.
const char* data_file(const char* name) {
    static char copy[16];
    std::snprintf(copy, sizeof copy, "%s", name);
    return vl_data_file_name(copy);
}

} // namespace

void flyby_paint_cell(int x, int y, int tile) {
    const uint8_t* source = tile_set + tile * TILE_BYTES;
    for (int i = 0; i < TILE_SIZE; ++i) {
        const size_t at = static_cast<size_t>(16 * y + i) * FLYBY_MAP_SIZE + 16 * x;
        std::memcpy(flyby_colour_buffer + at, source + i * TILE_SIZE, TILE_SIZE);
        std::memset(flyby_height_buffer + at, 0, TILE_SIZE);
    }
}

void flyby_build_sine_table() {
    for (int i = 0; i < FLYBY_SINE_STEPS / 2; ++i)
        flyby_sine[i] = static_cast<int32_t>(65536.0 * std::sin(i * 3.141592654 * 0.00048828125));
    for (int i = FLYBY_SINE_STEPS / 2; i < FLYBY_SINE_STEPS; ++i)
        flyby_sine[i] = -flyby_sine[i - FLYBY_SINE_STEPS / 2];
}

int flyby_load_pcx(const char* name, uint8_t* palette, int* width, int* height, uint8_t** pixels) {
    HostFile file(host_fopen(name, "rb"));
    if (!file.fp) return FLYBY_PCX_NO_FILE;
    uint8_t header[PCX_HEADER_BYTES];
    if (std::fread(header, 1, sizeof header, file.fp) != sizeof header ||
        header[0] != PCX_MANUFACTURER)
        return FLYBY_PCX_NOT_PCX;
    if (header[3] != 8) return FLYBY_PCX_NOT_8_BIT;
    const int w = header_word(header, 8) - header_word(header, 4) + 1;
    const int h = header_word(header, 10) - header_word(header, 6) + 1;
    if ((*width > 0 && w > *width) || (*height > 0 && h > *height)) return FLYBY_PCX_TOO_LARGE;
    *width = w;
    *height = h;

    // The palette's marker: a file too short to hold one after the header
    // has none.
    if (std::fseek(file.fp, -PCX_PALETTE_TAIL, SEEK_END) != 0) return FLYBY_PCX_NO_PALETTE;
    const long marker_at = std::ftell(file.fp);
    if (marker_at < PCX_HEADER_BYTES || std::fgetc(file.fp) != PCX_PALETTE_MARKER)
        return FLYBY_PCX_NO_PALETTE;
    if (palette && std::fread(palette, 1, PCX_PALETTE_BYTES, file.fp) != PCX_PALETTE_BYTES)
        return FLYBY_PCX_NO_PALETTE;
    if (!pixels) return FLYBY_PCX_OK;

    // A picture of no pixels, or of more than its data can fill, cannot be
    // decoded exactly; it is refused before anything is allocated for it.
    const int64_t length = marker_at - PCX_HEADER_BYTES;
    const int64_t count = int64_t{w} * h;
    if (w < 1 || h < 1 || count > length * PCX_MAX_PIXELS_PER_BYTE) return FLYBY_PCX_BAD_DATA;
    auto* data = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (!data) return FLYBY_PCX_NO_MEMORY;
    uint8_t* out = *pixels;
    bool allocated = false;
    if (!out) {
        out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count)));
        if (!out) {
            std::free(data);
            return FLYBY_PCX_NO_MEMORY;
        }
        allocated = true;
    }
    if (std::fseek(file.fp, PCX_HEADER_BYTES, SEEK_SET) != 0 ||
        std::fread(data, 1, static_cast<size_t>(length), file.fp) != static_cast<size_t>(length)) {
        std::free(data);
        if (allocated) std::free(out);
        return FLYBY_PCX_BAD_DATA;
    }
    file.close();

    // One stream over the whole picture; the header's bytes per line are not
    // looked at.
    int64_t at = 0, filled = 0;
    bool exact = true;
    while (at < length && filled < count) {
        const uint8_t b = data[at++];
        if (b < 0xC0) {
            out[filled++] = b;
            continue;
        }
        const int run = b & 0x3F;
        if (at >= length || run > count - filled) {
            exact = false;
            break;
        }
        std::memset(out + filled, data[at++], static_cast<size_t>(run));
        filled += run;
    }
    std::free(data);
    if (!exact || filled < count || at < length) {
        if (allocated) std::free(out);
        return FLYBY_PCX_BAD_DATA;
    }
    *pixels = out;
    return FLYBY_PCX_OK;
}

void flyby_load_height_map() {
    // The picture is read for its check only: the buffers of the map's tiles
    // are put over what it held.
    int w = FLYBY_MAP_SIZE, h = FLYBY_MAP_SIZE;
    uint8_t* into = flyby_height_map;
    if (flyby_load_pcx(data_file(FLYBY_HEIGHT_FILE), nullptr, &w, &h, &into) != FLYBY_PCX_OK)
        app_fatal("Error reading height map");
    std::memcpy(flyby_colour_map, flyby_colour_buffer, FLYBY_MAP_BYTES);
    std::memcpy(flyby_height_map, flyby_height_buffer, FLYBY_MAP_BYTES);
    flyby_height_max = *std::max_element(flyby_height_map, flyby_height_map + FLYBY_MAP_BYTES);
}

void flyby_prepare(uint8_t* colour, uint8_t* height) {
    flyby_colour_buffer = colour;
    flyby_height_buffer = height;
    flyby_build_sine_table();
    flyby_load_height_map();

    // The sky reads the clouds as 256 x 256, so a picture of any other size
    // is refused; a smaller one fits the kept buffer while it is read.
    static std::array<uint8_t, FLYBY_CLOUD_SIZE * FLYBY_CLOUD_SIZE> clouds;
    int w = FLYBY_CLOUD_SIZE, h = FLYBY_CLOUD_SIZE;
    uint8_t* into = clouds.data();
    if (flyby_load_pcx(data_file(FLYBY_CLOUD_FILE), nullptr, &w, &h, &into) != FLYBY_PCX_OK ||
        w != FLYBY_CLOUD_SIZE || h != FLYBY_CLOUD_SIZE)
        app_fatal("Unable to load cloud map.");
    flyby_clouds = clouds.data();

    w = SCREEN_WIDTH;
    h = SCREEN_HEIGHT;
    uint8_t* background = nullptr;
    if (flyby_load_pcx(data_file(FLYBY_BACKGROUND_FILE), nullptr, &w, &h, &background) !=
        FLYBY_PCX_OK)
        app_fatal("Unable to load background.");
    std::free(background); // read for its check only; nothing shows it
}

int flyby_run() {
    auto* colour = static_cast<uint8_t*>(std::malloc(FLYBY_MAP_BYTES));
    auto* height = static_cast<uint8_t*>(std::malloc(FLYBY_MAP_BYTES));
    if (!colour || !height) {
        std::free(colour);
        std::free(height);
        return -1;
    }
    flyby_colour_buffer = colour;
    flyby_height_buffer = height;
    for (int x = 0; x < FLYBY_CELLS; ++x)
        for (int y = 0; y < FLYBY_CELLS; ++y) flyby_paint_cell(x, y, map_cell(x, y));
    flyby_prepare(colour, height);
    flyby_fly();
    flyby_colour_buffer = nullptr;
    flyby_height_buffer = nullptr;
    std::free(colour);
    std::free(height);
    editor_sound(EFFECT_ZOOM);
    gem_zoom(SCREEN_WIDTH, SCREEN_HEIGHT, nullptr, true);
    return -1;
}
