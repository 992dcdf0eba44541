// tiles.cpp -- the tile set files, the tile names, the palette and the shade and
// blending tables, and the tile operations.
#include "tiles/tiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/state.h"
#include "gfx/gif.h"
#include "gfx/pcx.h"
#include "platform/host.h"
#include "vldb/vl_files.h"

uint8_t* tile_set = nullptr;
bool cga_tiles = false;
uint64_t tiles_change_count = 0;
std::array<uint64_t, TILE_COUNT> tile_changed_at{};

void tiles_mark_changed(int first, int count) {
    ++tiles_change_count;
    const int from = std::max(first, 0), to = std::min(first + count, TILE_COUNT);
    for (int t = from; t < to; ++t) tile_changed_at[static_cast<size_t>(t)] = tiles_change_count;
}
std::array<TileName, TILE_NAME_COUNT> tile_names{};
uint8_t* blend_table = nullptr;
Palette editor_palette{};

namespace {

uint8_t* tile_pixels(int t) {
    return tile_set + static_cast<size_t>(t) * TILE_BYTES;
}

// How far the animation has moved the tiles from the set as it was loaded:
// each of the two swaps undoes itself, the flow comes round after a tile's
// height. A save writes the set as it rests, so an unedited set saves as it
// was read at any moment of the animation.
struct TileAnimation {
    bool frames_swapped = false;
    bool rows_wiggled = false;
    int flow_steps = 0; // 0..TILE_SIZE - 1
};
TileAnimation animation;

void swap_frames() {
    tiles_swap(12, 79);
    for (int i = 0; i < 15; ++i) tiles_swap(16 + i, 64 + i);
}

void wiggle_rows() {
    tiles_swap_rows(6, 3, 4);
    tiles_swap_rows(7, 1, 2);
    tiles_swap_rows(11, 2, 3);
}

void flow(int steps) {
    for (int s = 0; s < steps; ++s)
        for (int t : FLOW_TILES) tiles_scroll_down(t);
}

// Puts the animated tiles at rest (`to_rest`) or back where the animation
// has them, the user's edits moving with them.
void set_rest(bool to_rest) {
    if (animation.frames_swapped) swap_frames();
    if (animation.rows_wiggled) wiggle_rows();
    if (animation.flow_steps != 0)
        flow(to_rest ? TILE_SIZE - animation.flow_steps : animation.flow_steps);
}

std::string cga_path() {
    return game_dir + CGA_FILE;
}

// The set at rest as its file holds it, from the last load or save, and that
// file as it was then.
struct TileFileState {
    std::array<uint8_t, TILESET_FILE_BYTES> pixels{};
    std::string name;
    HostFileStamp stamp;
};
TileFileState file_state;

size_t file_part_bytes() {
    return cga_tiles ? static_cast<size_t>(CGA_TILE_COUNT) * TILE_BYTES : TILESET_FILE_BYTES;
}

// The set, at rest, is the one in file `name`.
void remember_file(const std::string& name) {
    std::memcpy(file_state.pixels.data(), tile_set, TILESET_FILE_BYTES);
    file_state.name = name;
    file_state.stamp = host_file_stamp(name.c_str());
}

// The next character of a stream as the DOS text mode gives it: a carriage
// return before a line feed is dropped.
int text_getc(FILE* fp) {
    int c = fgetc(fp);
    if (c == '\r') {
        int next = fgetc(fp);
        if (next == '\n') return '\n';
        if (next != EOF) ungetc(next, fp);
    }
    return c;
}

// fgets over the text mode: at most size - 1 characters, up to and including a
// line feed. False when the stream had nothing left.
bool text_gets(char* slot, int size, FILE* fp) {
    int n = 0;
    while (n < size - 1) {
        int c = text_getc(fp);
        if (c == EOF) break;
        slot[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    slot[n] = '\0';
    return n > 0;
}

// One row of a CGA record: four bytes of four 2-bit pixels, the leftmost pixel
// in the two high bits.
void decode_cga_row(const uint8_t* bytes, uint8_t* row) {
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4; ++i) row[4 * k + i] = (bytes[k] >> (6 - 2 * i)) & 3;
    }
}

void encode_cga_row(const uint8_t* row, uint8_t* bytes) {
    for (int k = 0; k < 4; ++k) {
        bytes[k] = static_cast<uint8_t>(row[4 * k] * 64 + row[4 * k + 1] * 16 + row[4 * k + 2] * 4 +
                                        row[4 * k + 3]);
    }
}

// Record row layout: even rows 0, 2, .., 14 first, then the odd rows.
size_t cga_row_offset(int row) {
    return row % 2 == 0 ? static_cast<size_t>(row / 2) * 4 : 32 + static_cast<size_t>(row / 2) * 4;
}

} // namespace

int tiles_load(const char* name) {
    if (cga_tiles) {
        tiles_load_cga();
        return -2;
    }
    // The data-file layer may lower-case the name it is given: it gets a copy.
    std::string copy = name;
    HostFile in(vl_fopen(copy.data(), "rb"));
    if (!in.fp) return -1;
    // A short file fills only as many bytes as it has.
    fread(tile_set, 1, TILESET_FILE_BYTES, in.fp);
    tiles_mark_changed(0, TILE_COUNT);
    tiles_set_at_rest();
    remember_file(name);
    return 0;
}

int tiles_save(const char* name) {
    if (cga_tiles) {
        tiles_save_cga();
        return -2;
    }
    // Written beside the old file and put in its place only when every byte got
    // there, so a failed save leaves the old tile set whole. Like any write
    // through the data-file layer, this never falls back on the database.
    set_rest(true);
    bool saved = host_save_bytes(name, {tile_set, TILESET_FILE_BYTES});
    if (saved) remember_file(name);
    set_rest(false);
    return saved ? 0 : -1;
}

void tiles_load_cga() {
    if (!tiles_load_cga_file(cga_path().c_str())) host_printf("Bad load on CGA tiles\n");
}

bool tiles_load_cga_file(const char* name) {
    std::string path = name;
    HostFile in(vl_fopen(path.data(), "rb"));
    if (!in.fp) return false;
    // Bytes a short file does not hold read as pixel value 0.
    std::array<uint8_t, CGA_FILE_BYTES> file{};
    fread(file.data(), 1, file.size(), in.fp);
    for (int t = 0; t < CGA_TILE_COUNT; ++t) {
        const uint8_t* record = file.data() + static_cast<size_t>(t) * CGA_RECORD_BYTES;
        for (int row = 0; row < TILE_SIZE; ++row) {
            decode_cga_row(record + cga_row_offset(row), tile_pixels(t) + row * TILE_SIZE);
        }
    }
    tiles_mark_changed(0, CGA_TILE_COUNT);
    tiles_cga_to_vga();
    tiles_set_at_rest();
    remember_file(name);
    return true;
}

bool tiles_save_cga() {
    std::string path = cga_path();
    set_rest(true);
    tiles_vga_to_cga();
    std::array<uint8_t, CGA_FILE_BYTES> file{};
    for (int t = 0; t < CGA_TILE_COUNT; ++t) {
        uint8_t* record = file.data() + static_cast<size_t>(t) * CGA_RECORD_BYTES;
        for (int row = 0; row < TILE_SIZE; ++row) {
            encode_cga_row(tile_pixels(t) + row * TILE_SIZE, record + cga_row_offset(row));
        }
    }
    bool saved = host_save_bytes(path.c_str(), file);
    if (!saved) host_printf("Bad save on CGA tiles\n");
    tiles_cga_to_vga();
    if (saved) remember_file(path);
    set_rest(false);
    return saved;
}

void tiles_mirror(int t) {
    uint8_t* p = tile_pixels(t);
    for (int row = 0; row < TILE_SIZE; ++row)
        std::reverse(p + row * TILE_SIZE, p + (row + 1) * TILE_SIZE);
    tiles_mark_changed(t, 1);
}

void tiles_cga_to_vga() {
    for (int i = 0; i < CGA_TILE_COUNT * TILE_BYTES; ++i) {
        uint8_t v = tile_set[i];
        tile_set[i] = v < 3 ? CGA_COLOURS[v] : CGA_COLOURS[3];
    }
    tiles_mark_changed(0, CGA_TILE_COUNT);
}

void tiles_vga_to_cga() {
    for (int i = 0; i < CGA_TILE_COUNT * TILE_BYTES; ++i) {
        uint8_t v = tile_set[i];
        tile_set[i] = v == CGA_COLOURS[0]   ? 0
                      : v == CGA_COLOURS[1] ? 1
                      : v == CGA_COLOURS[2] ? 2
                                            : 3;
    }
    tiles_mark_changed(0, CGA_TILE_COUNT);
}

int tiles_load_names() {
    std::string name = TILE_NAMES_FILE;
    HostFile in(vl_fopen(name.data(), "r"));
    if (!in.fp) {
        host_fatal(EXIT_MISSING_FILE, "Name file not found (TILENAME.DVN\n");
    }
    for (TileName& slot : tile_names) {
        slot.fill('\0');
        text_gets(slot.data(), TILE_NAME_MAX + 1, in.fp);
    }
    return 0;
}

void tiles_load_palette() {
    std::string entry = PALETTE_FILE;
    // Only a copy taken out of the database is removed again; a palette file
    // that stood on disk stays.
    bool taken = false;
    const std::string path = vl_take_for_load(entry.data(), taken);
    gif_load_palette(path.c_str());
    if (taken) host_remove(path.c_str());
    pal_get_range(0, 255, editor_palette);
    tiles_build_shade_table(editor_palette);
}

void tiles_build_shade_table(const Palette& palette) {
    for (int i = 0; i < 256; ++i) {
        int r = palette[3 * i] / 2, g = palette[3 * i + 1] / 2, b = palette[3 * i + 2] / 2;
        int best = 655350;
        int kept = 0;
        for (int j = 0; j < 256; ++j) {
            if (j == i) continue;
            int d = std::abs(palette[3 * j] - r) + std::abs(palette[3 * j + 1] - g) +
                    std::abs(palette[3 * j + 2] - b);
            if (d < best) {
                best = d;
                kept = j;
            }
        }
        shade_table[i] = static_cast<uint8_t>(kept);
    }
}

int tiles_load_blend_table(const char* name, uint8_t* buffer, size_t size) {
    std::string copy = name;
    HostFile in(vl_fopen(copy.data(), "rb"));
    if (!in.fp) return 0;
    // A short table would leave part of the blending undefined: start-up treats
    // it like a missing one.
    return fread(buffer, 1, size, in.fp) == size ? 1 : 0;
}

void tiles_swap(int a, int b) {
    std::swap_ranges(tile_pixels(a), tile_pixels(a) + TILE_BYTES, tile_pixels(b));
    tiles_mark_changed(a, 1);
    tiles_mark_changed(b, 1);
}

void tiles_swap_rows(int t, int r1, int r2) {
    uint8_t* p = tile_pixels(t);
    std::swap_ranges(p + r1 * TILE_SIZE, p + (r1 + 1) * TILE_SIZE, p + r2 * TILE_SIZE);
    tiles_mark_changed(t, 1);
}

void tiles_scroll_down(int t) {
    uint8_t* p = tile_pixels(t);
    std::rotate(p, p + (TILE_SIZE - 1) * TILE_SIZE, p + TILE_BYTES);
    tiles_mark_changed(t, 1);
}

void tiles_set_at_rest() {
    animation = TileAnimation{};
}

bool tiles_changed() {
    if (!tile_set) return false;
    set_rest(true);
    bool changed = std::memcmp(tile_set, file_state.pixels.data(), file_part_bytes()) != 0;
    set_rest(false);
    return changed;
}

bool tiles_changed_on_disk() {
    return !file_state.name.empty() &&
           !(host_file_stamp(file_state.name.c_str()) == file_state.stamp);
}

void tiles_flow_step() {
    flow(1);
    animation.flow_steps = (animation.flow_steps + 1) % TILE_SIZE;
}

void tiles_frame_swap() {
    swap_frames();
    animation.frames_swapped = !animation.frames_swapped;
}

void tiles_row_wiggle() {
    wiggle_rows();
    animation.rows_wiggled = !animation.rows_wiggled;
}

void tiles_draw_into_bitmap(int x, int y, int t, int stride, Bitmap* bitmap) {
    if (!bitmap) return;
    // The caller places the tile; one that would write outside the pixel block
    // is dropped rather than let loose on the memory around it.
    long long first = static_cast<long long>(y) * stride + x;
    long long end = static_cast<long long>(y + TILE_SIZE - 1) * stride + x + TILE_SIZE;
    long long size = static_cast<long long>(bitmap->width) * bitmap->height;
    if (first < 0 || end > size || stride < 0) return;
    const uint8_t* src = tile_pixels(t);
    uint8_t* dst = bitmap->pixels() + first;
    for (int row = 0; row < TILE_SIZE; ++row) {
        std::memcpy(dst + static_cast<long long>(row) * stride, src + row * TILE_SIZE, TILE_SIZE);
    }
}
