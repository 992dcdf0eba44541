// map.cpp -- the MapGrid and the game's map files: loading through the
// data-file layer, saving in place with the file's tail kept.
#include "editor/map.h"

#include "app/app_rand.h"
#include "app/state.h"
#include "platform/host.h"
#include "vldb/vl_files.h"

MapGrid map_grid{};
int map_width = MAP_SIZE;
int map_height = MAP_SIZE;
std::string map_path;

namespace {

// vl_fopen may lower-case the name it is given, so it gets a copy.
FILE* open_for_reading(std::string path) {
    return vl_fopen(path.data(), "rb");
}

// The file the map was last read from or written to, as it was then.
std::string read_path;
HostFileStamp read_stamp;

void remember_file() {
    read_path = map_path;
    read_stamp = host_file_stamp(map_path.c_str());
}

// The grid with the tail of the file at map_path, as a map file holds it: -1
// when that file cannot be read.
int file_bytes(std::array<uint8_t, MAP_FILE_BYTES>& bytes) {
    // The tail of the old file (game data the editor does not read) is kept;
    // where the old file was shorter the bytes are 255.
    bytes.fill(255);
    {
        HostFile old(open_for_reading(map_path));
        if (old.fp == nullptr) return -1;
        std::fread(bytes.data(), 1, bytes.size(), old.fp);
    }
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x)
            bytes[y * MAP_SIZE + x] = static_cast<uint8_t>(map_file_tile(map_cell(x, y)) * 4);
    return 0;
}

} // namespace

int map_load(const char* name) {
    map_path = game_dir + (name != nullptr ? name : "");
    HostFile in(open_for_reading(map_path));
    if (in.fp == nullptr) return -1;
    map_width = MAP_SIZE;
    map_height = MAP_SIZE;
    // Cells the file does not cover (it ends early) get tile 0.
    std::array<uint8_t, MAP_CELL_BYTES> cells{};
    std::fread(cells.data(), 1, cells.size(), in.fp);
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x) map_cell(x, y) = cells[y * MAP_SIZE + x] / 4;
    remember_file();
    return 0;
}

int map_file_tile(int tile) {
    // Tiles 64..78 are the second frames of 16..30 and 79 that of 12: the
    // file's six bits keep the first frame, which animates into the same
    // figure, instead of wrapping round to tiles 0..15.
    if (tile == 79) return 12;
    if (tile >= 64 && tile <= 78) return tile - 48;
    return tile & 63;
}

int map_save(const char* name) {
    if (name != nullptr && name[0] != 0) map_path = game_dir + name;
    std::array<uint8_t, MAP_FILE_BYTES> bytes;
    if (file_bytes(bytes) != 0) return -1;
    map_width = MAP_SIZE;
    map_height = MAP_SIZE;
    // The new file replaces the old one only once it is written whole.
    if (!host_save_bytes(map_path.c_str(), bytes)) return -1;
    remember_file();
    return 0;
}

bool map_changed_on_disk() {
    // After a load that failed, map_path names a file the grid never came
    // from: nothing to compare.
    return map_path == read_path && !(host_file_stamp(map_path.c_str()) == read_stamp);
}

int map_save_copy(const char* dos_name) {
    std::array<uint8_t, MAP_FILE_BYTES> bytes;
    if (file_bytes(bytes) != 0) return -1;
    return host_save_bytes(dos_name, bytes) ? 0 : -1;
}

std::string map_file_problem(std::span<const uint8_t> head, long size) {
    if (size != static_cast<long>(MAP_FILE_BYTES) || head.size() < MAP_CELL_BYTES)
        return "it is " + std::to_string(size) + " bytes; a map file is " +
               std::to_string(MAP_FILE_BYTES);
    for (size_t i = 0; i < MAP_CELL_BYTES; ++i) {
        if ((head[i] & 3) == 0) continue;
        return "cell (" + std::to_string(i % MAP_SIZE) + ", " + std::to_string(i / MAP_SIZE) +
               ") is byte " + std::to_string(head[i]) +
               ", with low bits set; a map file holds tile * 4 in each cell";
    }
    return "";
}

int map_music_track(int index) {
    if (index < 0 || index >= MAP_COUNT) return 0;
    int track = map_table[index].music_track;
    if (track >= 0) return track;
    return 4 + (app_rand() * 2 >> 15);
}
