// v3map.cpp -- the command for map makers that draws the game's maps as
// pictures, takes them to and from Tiled and compares them, on the editor's
// own map, tile and database code.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/map.h"
#include "platform/host.h"
#include "tiles/tiles.h"
#include "tools/v3map/tmx.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;                     // diff: the maps differ
constexpr int EXIT_USAGE = 2;                      // diff: trouble
constexpr int MAX_SCALE = 8;                       // 8192 x 8192 pixels, 64 MB
constexpr int PICTURE_SIZE = MAP_SIZE * TILE_SIZE; // 1024
constexpr long MAX_TMX_BYTES = 64L << 20;
// How long each of a figure's and the ship's two frames shows in Tiled: the
// editor swaps them at random, on average about every two seconds.
constexpr int FRAME_MS = 2000;

constexpr char USAGE[] =
    "usage: v3map render MAP OUT.png [--tiles=FILE | --cga=FILE] [--scale=N] [--grid]\n"
    "       v3map export MAP OUT.tmx\n"
    "       v3map import IN.tmx MAP\n"
    "       v3map diff A B\n"
    "       (any of them with --db=FILE, --mount=L=DIR and --force; v3map --help explains)\n";

constexpr char HELP[] =
    "v3map -- draws the game's maps, takes them to and from Tiled and compares them\n"
    "\n"
    "  v3map render MAP OUT.png   the whole 64 x 64 map as a 1024 x 1024 indexed PNG\n"
    "                             in the editor's palette\n"
    "      --tiles=FILE           with the 256-colour tile set FILE (default: surface.v00)\n"
    "      --cga=FILE             with the game's CGA shapes FILE (shapes.vrw)\n"
    "      --scale=N              N times as large, 1..8 (default 1)\n"
    "      --grid                 the cell grid, as the editor's grid shows it\n"
    "  v3map export MAP OUT.tmx   a Tiled map, with its tile set as OUT-tiles.tsx and\n"
    "                             OUT-tiles.png; the tiles' names are tile properties,\n"
    "                             the game data after the cells the map property \"tail\"\n"
    "  v3map import IN.tmx MAP    writes the map file from a Tiled map (one layer of\n"
    "                             64 x 64 tiles 0..63; CSV, base64, zlib or gzip); the\n"
    "                             game data comes from the property \"tail\", else from\n"
    "                             the file MAP as it is, else it is 552 bytes of 255.\n"
    "                             Anything else is refused and nothing is written.\n"
    "  v3map diff A B             the cells that differ and whether the game data\n"
    "                             differs; status 0 equal, 1 different, 2 trouble\n"
    "\n"
    "  --db=FILE                  the editor's database (default v3maped.ndb), where\n"
    "                             the tile set, names and palette come from unless\n"
    "                             they are files in the current folder\n"
    "  --mount=L=DIR              drive letter L: names folder DIR, as in the editor\n"
    "  --force                    take a MAP that is not a map of the game (not 4648\n"
    "                             bytes, or a cell byte with its low two bits set) as\n"
    "                             the editor would, and let import write over one;\n"
    "                             without it such a file is refused\n"
    "\n"
    "File names are DOS names as the editor takes them: backslashes or slashes,\n"
    "matched without regard to case, L: through --mount. A map that is not on disk\n"
    "is looked up in the database under its name, as the editor does.\n"
    "Exit status: 0 done, 1 failed, 2 usage error (diff: 0 equal, 1 different).\n";

struct Options {
    std::vector<std::string> words; // the command and its arguments
    std::string db = DATABASE_FILE;
    bool db_given = false;
    std::string tiles, cga;
    int scale = 1;
    bool scale_given = false;
    bool grid = false;
    bool force = false;
};
Options options;

// The failure status of the command running (diff's trouble is 2).
int failure_status = EXIT_FAILED;

[[noreturn]] void usage() {
    host_print_error(USAGE);
    host_exit(EXIT_USAGE);
}

// "v3map: " and the formatted message on standard error, apart from what
// the command writes to standard output.
void print_message(const char* format, va_list args) {
    std::array<char, 1024> text{};
    std::vsnprintf(text.data(), text.size(), format, args);
    host_print_error((std::string("v3map: ") + text.data() + "\n").c_str());
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void usage_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_message(format, args);
    va_end(args);
    usage();
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void failed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_message(format, args);
    va_end(args);
    vl_remove_temp_files();
    host_exit(failure_status);
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            host_print(HELP);
            host_exit(EXIT_OK);
        } else if (starts_with(word, "--db=")) {
            options.db = word.substr(5);
            options.db_given = true;
        } else if (starts_with(word, "--mount=")) {
            std::string value = word.substr(8);
            char letter = value.empty() ? 0 : value[0];
            bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
            if (!is_letter || value.size() < 3 || value[1] != '=')
                usage_error("--mount wants a drive letter and a folder: --mount=C=DIR");
            host_set_mount(letter, value.c_str() + 2);
        } else if (starts_with(word, "--tiles=")) {
            options.tiles = word.substr(8);
        } else if (starts_with(word, "--cga=")) {
            options.cga = word.substr(6);
        } else if (starts_with(word, "--scale=")) {
            std::string value = word.substr(8);
            int scale = 0;
            for (char c : value) {
                if (c < '0' || c > '9' || scale > MAX_SCALE) {
                    scale = 0;
                    break;
                }
                scale = scale * 10 + (c - '0');
            }
            if (scale < 1 || scale > MAX_SCALE) usage_error("--scale wants a number 1..8");
            options.scale = scale;
            options.scale_given = true;
        } else if (word == "--grid") {
            options.grid = true;
        } else if (word == "--force") {
            options.force = true;
        } else if (starts_with(word, "--")) {
            usage_error("unknown option %s", word.c_str());
        } else {
            options.words.push_back(word);
        }
    }
    if (options.words.empty()) usage();
    const std::string& command = options.words[0];
    bool render = command == "render";
    if (!render &&
        (!options.tiles.empty() || !options.cga.empty() || options.scale_given || options.grid))
        usage_error("--tiles, --cga, --scale and --grid are options of render");
    if (!options.tiles.empty() && !options.cga.empty())
        usage_error("--tiles and --cga cannot both be given");
}

// ------------------------------------------------------------ the data files

// The tile set buffer the editor allocates at start-up.
std::array<uint8_t, TILESET_BUFFER_BYTES> tile_buffer{};

void open_database() {
    if (host_file_exists(options.db.c_str())) {
        vl_open(options.db.c_str());
    } else if (options.db_given) {
        failed("cannot find the database %s", options.db.c_str());
    }
}

// True when a data file is on disk or in the database.
bool data_file_found(const char* name) {
    if (host_file_exists(name)) return true;
    std::string copy = name;
    return vl_find(copy.data()) != VL_NOT_FOUND;
}

void need_data_file(const char* name) {
    if (!data_file_found(name))
        failed("%s is neither in the current folder nor in the database %s", name,
               options.db.c_str());
}

// A data file the database could not give whole would be drawn or named
// from its short copy: the command stops instead.
void need_whole_extracts() {
    if (vl_extract_failures() > 0)
        failed("the database %s is damaged (see above); nothing done", options.db.c_str());
}

void load_names() {
    need_data_file(TILE_NAMES_FILE);
    tiles_load_names();
    need_whole_extracts();
}

// The tile set (by the render options), and the palette the editor draws with.
void load_tiles() {
    tile_set = tile_buffer.data();
    if (!options.cga.empty()) {
        if (!tiles_load_cga_file(options.cga.c_str()))
            failed("cannot read the CGA shapes %s", options.cga.c_str());
    } else if (!options.tiles.empty()) {
        if (tiles_load(options.tiles.c_str()) != 0)
            failed("cannot read the tile set %s", options.tiles.c_str());
    } else {
        need_data_file(TILESET_FILE);
        if (tiles_load(TILESET_FILE) != 0) failed("cannot read the tile set %s", TILESET_FILE);
    }
    need_data_file(PALETTE_FILE);
    // The palette is read from a plain file, which a database entry becomes
    // in the current folder; where that cannot be written, the colours would
    // silently stay the VGA's own.
    std::string entry = PALETTE_FILE;
    bool taken = false;
    const std::string path = vl_take_for_load(entry.data(), taken);
    if (path.empty() || !host_file_exists(path.c_str()))
        failed("cannot take %s out of the database into the current folder", PALETTE_FILE);
    if (taken) host_remove(path.c_str());
    need_whole_extracts();
    tiles_load_palette();
}

// The editor palette as 8-bit components, as the editor's captures give it.
std::array<uint8_t, 768> palette_rgb() {
    std::array<uint8_t, 768> rgb{};
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint8_t c = editor_palette[i] & 63;
        rgb[i] = static_cast<uint8_t>((c << 2) | (c >> 4));
    }
    return rgb;
}

// Tile t's name as the name file gives it, without its line break ("" for
// tiles that have no slot).
std::string tile_name(int t) {
    if (t < 0 || t >= TILE_NAME_COUNT) return "";
    std::string name(tile_names[t].data());
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// ------------------------------------------------------------------- maps

struct MapFile {
    std::array<uint8_t, MAP_CELL_BYTES> cells{}; // tile(x, y) at y * 64 + x
    std::array<uint8_t, TMX_TAIL_BYTES> tail{};
};

// The bytes after the cells of a map file as a save of it keeps them: 255
// where the file is short, all 255 (and false) when it cannot be opened.
bool read_tail(const std::string& name, std::array<uint8_t, TMX_TAIL_BYTES>& tail) {
    tail.fill(255);
    std::string copy = name;
    HostFile in(vl_fopen(copy.data(), "rb"));
    if (!in.fp) return false;
    std::array<uint8_t, MAP_FILE_BYTES> bytes;
    bytes.fill(255);
    std::fread(bytes.data(), 1, bytes.size(), in.fp);
    std::copy(bytes.begin() + MAP_CELL_BYTES, bytes.end(), tail.begin());
    return true;
}

// Why the file of that name (on disk, else in the database) is not a map of
// the game: "" when it is one, or when there is no such file.
std::string not_a_map(const std::string& name) {
    std::string copy = name;
    HostFile in(vl_fopen(copy.data(), "rb"));
    if (!in.fp) return "";
    std::array<uint8_t, MAP_FILE_BYTES> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), in.fp);
    std::fseek(in.fp, 0, SEEK_END);
    return map_file_problem({head.data(), got}, std::ftell(in.fp));
}

// Refuses, unless --force, a file that is not a map of the game.
void check_map(const std::string& name, const char* outcome) {
    if (options.force) return;
    const std::string why = not_a_map(name);
    if (!why.empty())
        failed("%s is not a map of the game: %s (--force %s)", name.c_str(), why.c_str(), outcome);
}

// Reads a map as the editor loads it (the disk file, else the database entry
// of that name).
void load_map(const std::string& name, MapFile& map) {
    check_map(name, "reads it all the same");
    if (map_load(name.c_str()) != 0) failed("cannot read the map %s", name.c_str());
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x) map.cells[y * MAP_SIZE + x] = map_cell(x, y);
    read_tail(name, map.tail);
}

// ------------------------------------------------------------------ render

// The map drawn with the tile set, one pixel a pixel.
std::vector<uint8_t> draw_map(const MapFile& map) {
    Bitmap* bitmap = gfx_create_bitmap(PICTURE_SIZE, PICTURE_SIZE);
    if (bitmap == nullptr) failed("out of memory");
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x)
            tiles_draw_into_bitmap(x * TILE_SIZE, y * TILE_SIZE, map.cells[y * MAP_SIZE + x],
                                   PICTURE_SIZE, bitmap);
    std::vector<uint8_t> pixels(bitmap->pixels(), bitmap->pixels() + PICTURE_SIZE * PICTURE_SIZE);
    gfx_free_bitmap(bitmap);
    return pixels;
}

int render() {
    if (options.words.size() != 3) usage();
    open_database();
    load_tiles();
    MapFile map;
    load_map(options.words[1], map);
    std::vector<uint8_t> picture = draw_map(map);

    const int scale = options.scale;
    const int size = PICTURE_SIZE * scale;
    const int cell = TILE_SIZE * scale;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        const uint8_t* src = picture.data() + static_cast<size_t>(y / scale) * PICTURE_SIZE;
        uint8_t* dst = pixels.data() + static_cast<size_t>(y) * size;
        for (int x = 0; x < size; ++x) {
            uint8_t p = src[x / scale];
            // The editor's grid: each cell's left column and top row inverted
            // in colour 15, the corner where they cross inverted twice.
            if (options.grid && ((x % cell == 0) != (y % cell == 0))) p ^= 15;
            dst[x] = p;
        }
    }
    std::array<uint8_t, 768> rgb = palette_rgb();
    if (!host_save_png(options.words[2].c_str(), size, size, pixels.data(), rgb.data()))
        failed("cannot write %s", options.words[2].c_str());
    return EXIT_OK;
}

// ------------------------------------------------------------------ export

// The Unicode characters of code page 437's upper half, the DOS text the
// name file is written in.
constexpr std::array<uint16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void put_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// DOS text as the value of an XML attribute: UTF-8, the markup characters
// escaped, control characters (which XML cannot hold) left out.
std::string xml_text(const std::string& dos_text) {
    std::string out;
    for (unsigned char c : dos_text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (c >= 0x80)
                put_utf8(out, CP437_HIGH[c - 0x80]);
            else if (c >= 0x20)
                out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// The last part of a host path.
std::string leaf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with_tmx(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".tmx";
}

// The tile each map tile alternates with in the editor (the figures' and the
// ship's second frames), or -1.
int second_frame(int t) {
    if (t == 12) return 79;
    if (t == 79) return 12;
    if (t >= 16 && t <= 30) return t + 48;
    if (t >= 64 && t <= 78) return t - 48;
    return -1;
}

std::string tileset_text(const std::string& picture_leaf) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<tileset version=\"1.8\" name=\"v3maped\" tilewidth=\"16\" "
                       "tileheight=\"16\" tilecount=\"" +
                       std::to_string(TMX_SET_TILES) + "\" columns=\"" +
                       std::to_string(TMX_SET_COLUMNS) + "\">\n";
    text += " <image source=\"" + xml_text(picture_leaf) + "\" width=\"" +
            std::to_string(TMX_SET_COLUMNS * TILE_SIZE) + "\" height=\"" +
            std::to_string(TMX_SET_TILES / TMX_SET_COLUMNS * TILE_SIZE) + "\"/>\n";
    for (int t = 0; t < TMX_SET_TILES; ++t) {
        std::string name = tile_name(t);
        int other = second_frame(t);
        if (name.empty() && other < 0) continue;
        text += " <tile id=\"" + std::to_string(t) + "\">\n";
        if (!name.empty())
            text += std::string("  <properties>\n   <property name=\"") + TMX_NAME_PROPERTY +
                    "\" value=\"" + xml_text(name) + "\"/>\n  </properties>\n";
        if (other >= 0) {
            text += "  <animation>\n";
            for (int frame : {t, other})
                text += "   <frame tileid=\"" + std::to_string(frame) + "\" duration=\"" +
                        std::to_string(FRAME_MS) + "\"/>\n";
            text += "  </animation>\n";
        }
        text += " </tile>\n";
    }
    text += "</tileset>\n";
    return text;
}

std::string map_text(const MapFile& map, const std::string& tileset_leaf) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" "
                       "width=\"64\" height=\"64\" tilewidth=\"16\" tileheight=\"16\" "
                       "infinite=\"0\" nextlayerid=\"2\" nextobjectid=\"1\">\n";
    text += std::string(" <properties>\n  <property name=\"") + TMX_TAIL_PROPERTY + "\" value=\"" +
            tmx_tail_to_hex(map.tail) + "\"/>\n </properties>\n";
    text += " <tileset firstgid=\"1\" source=\"" + xml_text(tileset_leaf) + "\"/>\n";
    text +=
        " <layer id=\"1\" name=\"map\" width=\"64\" height=\"64\">\n  <data encoding=\"csv\">\n";
    for (int y = 0; y < MAP_SIZE; ++y) {
        for (int x = 0; x < MAP_SIZE; ++x) {
            text += std::to_string(map.cells[y * MAP_SIZE + x] + 1);
            if (x < MAP_SIZE - 1 || y < MAP_SIZE - 1) text += ',';
        }
        text += '\n';
    }
    text += "</data>\n </layer>\n</map>\n";
    return text;
}

bool save_text(const std::string& name, const std::string& text) {
    return host_save_bytes(name.c_str(),
                           {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

int export_map() {
    if (options.words.size() != 3) usage();
    open_database();
    load_tiles();
    load_names();
    MapFile map;
    load_map(options.words[1], map);

    const std::string& out = options.words[2];
    std::string base = ends_with_tmx(out) ? out.substr(0, out.size() - 4) : out;
    std::string picture_name = base + "-tiles.png", tileset_name = base + "-tiles.tsx";

    // The tile set picture: tiles 0..79, sixteen a row.
    const int width = TMX_SET_COLUMNS * TILE_SIZE;
    const int height = TMX_SET_TILES / TMX_SET_COLUMNS * TILE_SIZE;
    Bitmap* sheet = gfx_create_bitmap(width, height);
    if (sheet == nullptr) failed("out of memory");
    for (int t = 0; t < TMX_SET_TILES; ++t)
        tiles_draw_into_bitmap(t % TMX_SET_COLUMNS * TILE_SIZE, t / TMX_SET_COLUMNS * TILE_SIZE, t,
                               width, sheet);
    std::array<uint8_t, 768> rgb = palette_rgb();
    bool saved = host_save_png(picture_name.c_str(), width, height, sheet->pixels(), rgb.data());
    gfx_free_bitmap(sheet);
    if (!saved) failed("cannot write %s", picture_name.c_str());

    // The files name each other as they are spelled on the host, so that
    // Tiled finds them.
    if (!save_text(tileset_name, tileset_text(leaf(host_path(picture_name.c_str())))))
        failed("cannot write %s", tileset_name.c_str());
    if (!save_text(out, map_text(map, leaf(host_path(tileset_name.c_str())))))
        failed("cannot write %s", out.c_str());
    return EXIT_OK;
}

// ------------------------------------------------------------------ import

int import_map() {
    if (options.words.size() != 3) usage();
    const std::string& in_name = options.words[1];
    const std::string& map_name = options.words[2];
    open_database();

    long size = host_file_size(in_name.c_str());
    if (size < 0) failed("cannot read %s", in_name.c_str());
    if (size > MAX_TMX_BYTES)
        failed("%s: larger than any Tiled map of 64 x 64 cells", in_name.c_str());
    std::vector<uint8_t> text(static_cast<size_t>(size));
    {
        HostFile in(host_fopen(in_name.c_str(), "rb"));
        if (!in.fp || std::fread(text.data(), 1, text.size(), in.fp) != text.size())
            failed("cannot read %s", in_name.c_str());
    }
    // An existing MAP of another kind is more likely a slip of the name than
    // a map to replace.
    check_map(map_name, "writes over it");
    TmxMap tmx;
    std::string error;
    if (!tmx_read(text, tmx, error))
        failed("%s: %s; nothing written", in_name.c_str(), error.c_str());

    std::array<uint8_t, MAP_FILE_BYTES> bytes;
    for (size_t i = 0; i < MAP_CELL_BYTES; ++i) bytes[i] = static_cast<uint8_t>(tmx.cells[i] * 4);
    std::array<uint8_t, TMX_TAIL_BYTES> tail = tmx.tail;
    if (!tmx.has_tail) read_tail(map_name, tail);
    std::copy(tail.begin(), tail.end(), bytes.begin() + MAP_CELL_BYTES);
    if (!host_save_bytes(map_name.c_str(), bytes))
        failed("cannot write %s (the old file stays as it was)", map_name.c_str());
    return EXIT_OK;
}

// ------------------------------------------------------------------- diff

int diff() {
    if (options.words.size() != 3) usage();
    failure_status = EXIT_USAGE;
    open_database();
    bool names = data_file_found(TILE_NAMES_FILE);
    if (names) tiles_load_names();
    need_whole_extracts();
    MapFile a, b;
    load_map(options.words[1], a);
    load_map(options.words[2], b);

    auto describe = [names](int t) {
        std::string text = std::to_string(t);
        if (names && !tile_name(t).empty()) text += " " + tile_name(t);
        return text;
    };
    int cells = 0;
    for (size_t i = 0; i < MAP_CELL_BYTES; ++i) {
        if (a.cells[i] == b.cells[i]) continue;
        ++cells;
        host_printf("(%d, %d): %s -> %s\n", static_cast<int>(i % MAP_SIZE),
                    static_cast<int>(i / MAP_SIZE), describe(a.cells[i]).c_str(),
                    describe(b.cells[i]).c_str());
    }
    int tail_bytes = 0;
    for (size_t i = 0; i < TMX_TAIL_BYTES; ++i) tail_bytes += a.tail[i] != b.tail[i];
    if (cells > 0) host_printf("%d %s differ\n", cells, cells == 1 ? "cell" : "cells");
    if (tail_bytes > 0)
        host_printf("the game data after the cells differs (%d of 552 bytes)\n", tail_bytes);
    return cells > 0 || tail_bytes > 0 ? EXIT_FAILED : EXIT_OK;
}

// The shared code ends the program with statuses of its own on a fatal
// condition (-1 for a broken database or a missing data file); the map
// tool's promise is its failure status (2 for diff's trouble).
void keep_exit_promise(int status) {
    host_set_exit_hook(nullptr);
    host_exit(status < 0 ? failure_status : status);
}

} // namespace

int main(int argc, char** argv) {
    // A signal during a save ends the tool without leaving its temporary
    // file behind.
    host_end_on_signals();
    host_set_exit_hook(keep_exit_promise);
    parse_options(argc, argv);
    // Map names are taken as given, not under the editor's game directory.
    game_dir.clear();
    const std::string& command = options.words[0];
    int status = EXIT_OK;
    if (command == "render")
        status = render();
    else if (command == "export")
        status = export_map();
    else if (command == "import")
        status = import_map();
    else if (command == "diff")
        status = diff();
    else
        usage_error("unknown command %s", command.c_str());
    vl_close();
    vl_remove_temp_files();
    host_exit(status);
}
