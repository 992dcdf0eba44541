// v3map.cpp -- reading a Tiled map of 64 x 64 cells (CSV and base64 with
// zlib), and undoing and redoing a stroke over the whole map.
#include "editor/map.h"
#include "editor/undo.h"
#include "tools/v3map/tmx.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// The closing data tag follows the data directly, so both callers end their data with a newline of
// their own.
std::string tmx_text(const std::string& data_attributes, const std::string& data) {
    return "<map width=\"64\" height=\"64\" tilewidth=\"16\" tileheight=\"16\">\n"
           " <tileset firstgid=\"1\" source=\"t.tsx\"/>\n"
           " <layer id=\"1\" name=\"map\" width=\"64\" height=\"64\">\n  <data " +
           data_attributes + ">\n" + data + "</data>\n </layer>\n</map>\n";
}

// Gives cell i an id from 1 to 64, never 0, which Tiled reads as an empty cell. As 7 * 64 is a
// multiple of 64, i / 64 moves each row on by one: row 0 starts at 1, and row 1 (i = 64) has 449 %
// 64 = 1 and starts at 2.
int gid(int i) {
    return 1 + (i * 7 + i / 64) % 64;
}

std::string csv_map() {
    std::string csv;
    for (int i = 0; i < 4096; ++i) csv += std::to_string(gid(i)) + (i < 4095 ? "," : "\n");
    return tmx_text("encoding=\"csv\"", csv);
}

std::string zlib_map() {
    std::vector<uint8_t> cells(4096 * 4);
    // Each cell is a 32-bit little-endian number. Ids up to 64 fit its low byte, and the other
    // three keep the vector's zeros.
    for (int i = 0; i < 4096; ++i) cells[4 * i] = static_cast<uint8_t>(gid(i));
    uLongf packed_size = compressBound(cells.size());
    std::vector<uint8_t> packed(packed_size);
    // packed_size goes in as the room available and comes back as the bytes really written, so the
    // loop below must stop at it and not at packed.size().
    compress(packed.data(), &packed_size, cells.data(), cells.size());
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes become four characters, and a short last group is padded with '='. A lone last
    // byte 0x78 gives 30 and 0, so "eA==".
    for (uLongf i = 0; i < packed_size; i += 3) {
        uint32_t n = packed[i] << 16;
        if (i + 1 < packed_size) n |= packed[i + 1] << 8;
        if (i + 2 < packed_size) n |= packed[i + 2];
        text += ALPHABET[n >> 18 & 63];
        text += ALPHABET[n >> 12 & 63];
        text += i + 1 < packed_size ? ALPHABET[n >> 6 & 63] : '=';
        text += i + 2 < packed_size ? ALPHABET[n & 63] : '=';
    }
    return tmx_text("encoding=\"base64\" compression=\"zlib\"", text + "\n");
}

void read_map(benchmark::State& state, const std::string& text) {
    TmxMap map;
    std::string error;
    for (auto _ : state) {
        if (!tmx_read({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, map, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(map.cells.data());
    }
    // Counts the text as it is read, not the 16384 bytes of unpacked cells, so the two formats'
    // byte rates do not compare cell for cell.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_TmxReadCsv(benchmark::State& state) {
    read_map(state, csv_map());
}
BENCHMARK(BM_TmxReadCsv)->Unit(benchmark::kMicrosecond);

void BM_TmxReadZlib(benchmark::State& state) {
    read_map(state, zlib_map());
}
BENCHMARK(BM_TmxReadZlib)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoWholeMapStroke(benchmark::State& state) {
    // The grid must be all 0 here, because the stroke below records 0 as every cell's old value.
    map_grid.fill(0);
    undo_clear();
    undo_stroke_begin();
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x) {
            map_cell(x, y) = 1;
            undo_cell_changed(x, y, 0, 1);
        }
    undo_stroke_end();
    // Each undo is paired with a redo, so every iteration starts from the same filled grid and the
    // same history.
    for (auto _ : state) {
        benchmark::DoNotOptimize(undo_undo());
        benchmark::DoNotOptimize(undo_redo());
    }
}
BENCHMARK(BM_UndoRedoWholeMapStroke)->Unit(benchmark::kMicrosecond);

} // namespace
