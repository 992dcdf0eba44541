// gen_maps.cpp -- the demo game's twelve maps: reads the text maps under
// assets/maps/, checks them, and writes each as a 4648-byte map file (the
// cells, then the game data block with the map's header and its creature
// records), plus a picture of each map for the documentation.
//
// A map source is a few header lines and 64 rows of 64 characters:
//
//   ## a comment
//   name Harrowgate            the map's name (at most 23 characters)
//   kind town                  world, castle or town
//   world aldmere 44 21        castles and towns: the world map and the cell
//                              that holds their town or castle tile
//   start 3 32                 where a party arriving on the map stands
//   map
//   ..t.....,.,......          64 rows, a character per cell (legend.txt)
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "tools/gen/gen.h"

namespace {

// A power of two: load_map wraps coordinates with & (SIDE - 1), so -1 becomes 63 and 64 becomes 0.
// Another kind of size would break that wrap.
constexpr int SIDE = 64;
constexpr int MAP_SIZE_CELLS = SIDE * SIDE;

// The numbers are part of the file format: encode_map writes the kind as byte 5 of the data block.
enum MapKind : uint8_t { KIND_WORLD = 0, KIND_CASTLE = 1, KIND_TOWN = 2 };

struct MapSource {
    // load_all compares the stem with WORLD_STEMS to decide whether a map has to be a world, so
    // the two tables must spell the stems alike.
    const char* file; // the game's file name
    const char* stem; // its source under assets/maps/
};

// The maps in the order of the editor's Maps menu.
constexpr MapSource MAPS[] = {
    {"aldmere.vrw", "aldmere"}, {"oscalun.vrw", "oscalun"}, {"regent.vrw", "regent"},
    {"morvath.vrw", "morvath"}, {"hgt.vrw", "hgt"},         {"ember.vrw", "ember"},
    {"gallows.vrw", "gallows"}, {"fiend.vrw", "fiend"},     {"willow.vrw", "willow"},
    {"ashen.vrw", "ashen"},     {"watch-e.vrw", "watch-e"}, {"watch-w.vrw", "watch-w"},
};
// The position in this list is the world number, which encode_map stores in byte 6 of the data
// block, so swapping the entries changes the files.
constexpr const char* WORLD_STEMS[] = {"aldmere", "oscalun"}; // world numbers 0 and 1

// The game data block after the cells (offsets from byte 4096).
constexpr char DATA_SIGNATURE[4] = {'V', '3', 'G', 'D'};
constexpr uint8_t DATA_VERSION = 1;
constexpr int DATA_NAME = 8;
constexpr int DATA_NAME_BYTES = 24;
constexpr int DATA_START_X = 32;
constexpr int DATA_WORLD_X = 34;
constexpr int DATA_RECORDS = 40;
constexpr int RECORD_BYTES = 16;
constexpr int MAX_CREATURES = 32;
// 40 + 32 * 16 = 552 bytes, and 4096 + 552 = 4648, the whole file. A changed offset, record size
// or limit stops the build here instead of letting records run past the buffer.
static_assert(DATA_RECORDS + MAX_CREATURES * RECORD_BYTES == MAP_FILE_BYTES - MAP_CELLS_BYTES);
// Written in place of both world coordinates when the map is itself a world. Real coordinates are
// 0..63, so 255 can't be mistaken for one.
constexpr uint8_t NO_WORLD = 255;

// The values go into byte 3 of a creature record, so existing numbers must keep their meaning.
enum Behaviour : uint8_t {
    STANDS = 0,  // keeps its cell
    WANDERS = 1, // roams within its radius of home
    GUARDS = 2,  // holds its post, steps out to stop trouble
    HUNTS = 3,   // goes for the party on sight
    KEEPS_SHOP = 4,
    SAILS = 5, // a ship: boarded by the party
};
enum Attitude : uint8_t { FRIENDLY = 0, NEUTRAL = 1, HOSTILE = 2 };
// Single bits, so one creature can have several: the ghost's UNDEAD | FLIES is stored as 3.
enum CreatureFlags : uint8_t { UNDEAD = 1, FLIES = 2, SWIMS = 4, TALKS = 8 };

// What the game knows about each figure tile (and ships, which move too).
struct CreatureKind {
    uint8_t tile, behaviour, radius, attitude;
    uint16_t hit_points;
    uint8_t attack, defence;
    uint16_t gold;
    uint8_t flags;
};
// A tile listed here gets a creature record wherever it stands on a map, and a tile left out is
// plain scenery to encode_map. Each tile has one row, since the lookup stops at the first match.
constexpr CreatureKind CREATURE_KINDS[] = {
    {TILE_SHIP, SAILS, 0, NEUTRAL, 200, 0, 10, 0, SWIMS},
    {TILE_GUARD, GUARDS, 2, NEUTRAL, 60, 12, 10, 20, TALKS},
    {TILE_FIGHTER, WANDERS, 4, NEUTRAL, 45, 10, 8, 15, TALKS},
    {TILE_PEASANT, WANDERS, 6, FRIENDLY, 12, 2, 1, 3, TALKS},
    {TILE_MERCHANT, KEEPS_SHOP, 1, FRIENDLY, 15, 2, 2, 60, TALKS},
    {TILE_MAGE, STANDS, 2, FRIENDLY, 25, 14, 4, 30, TALKS},
    {TILE_CLERIC, STANDS, 2, FRIENDLY, 30, 6, 6, 20, TALKS},
    {TILE_REGENT, STANDS, 0, FRIENDLY, 90, 16, 14, 500, TALKS},
    {TILE_BARD, WANDERS, 5, FRIENDLY, 18, 4, 3, 10, TALKS},
    {TILE_GHOST, WANDERS, 5, HOSTILE, 35, 9, 12, 0, UNDEAD | FLIES},
    {TILE_SKELETON, HUNTS, 6, HOSTILE, 28, 8, 6, 5, UNDEAD},
    {TILE_ORC, HUNTS, 8, HOSTILE, 32, 9, 5, 12, 0},
    {TILE_WOLF, HUNTS, 10, HOSTILE, 20, 7, 3, 0, 0},
    {TILE_SPIDER, HUNTS, 4, HOSTILE, 24, 8, 4, 0, 0},
    {TILE_SERPENT, HUNTS, 12, HOSTILE, 70, 14, 8, 0, SWIMS},
    {TILE_DRAGON, GUARDS, 3, HOSTILE, 250, 30, 20, 900, FLIES},
};

// Returns null for a tile that is no figure or ship, which encode_map takes as "no record". The
// pointer leads into the constant table, so it stays valid for the whole run.
const CreatureKind* creature_kind(int tile) {
    for (const CreatureKind& k : CREATURE_KINDS)
        if (k.tile == tile) return &k;
    return nullptr;
}

// Tiles a party can stand on when it arrives.
bool walkable(int tile) {
    // Whatever is not listed is refused, so a start can't lie on a figure, a ship, or a town or
    // castle tile.
    return tile == TILE_SHALLOWS || tile == TILE_GRASS || tile == TILE_SCRUB ||
           tile == TILE_FOREST || tile == TILE_MARSH || tile == TILE_SAND || tile == TILE_BRIDGE ||
           tile == TILE_FLOOR || tile == TILE_DOOR || tile == TILE_WOOD_FLOOR;
}

// Filled by load_map from one source. The cells hold plain tile numbers; the factor of 4 used in
// the file is applied in encode_map.
struct GameMap {
    std::string file, source, name;
    MapKind kind = KIND_WORLD;
    // A world gets its own number here too, set by load_map from its stem, and check_places
    // matches places to worlds by it.
    int world = -1;               // castles and towns: 0 or 1
    int world_x = 0, world_y = 0; // their cell on that world
    int start_x = 0, start_y = 0;
    std::array<uint8_t, MAP_SIZE_CELLS> cells{}; // tile(x, y) at y * 64 + x
};

// A line of a source, without its line break and trailing blanks.
struct SourceLine {
    int number;
    std::string text;
};

std::vector<SourceLine> split_lines(const std::string& text) {
    std::vector<SourceLine> lines;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // The carriage return goes so that sources with CR LF line ends read the same. Stripping
        // blanks can't shorten a good map row, because load_legend refuses blanks as map
        // characters.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back({++number, line});
        pos = end + 1;
    }
    return lines;
}

// Splits at blanks and tabs. Text with a visible character in it gives at least one word, which
// load_map relies on when it reads w[0].
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        // False after trailing blanks, where no word follows, so no empty word is added.
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// The legend: character -> tile, -1 for characters that are not in it.
using Legend = std::array<int, 256>;

// Two tables are kept: legend by character and seen by tile. Together they make the mapping one to
// one, and the final loop makes it cover every tile. On failure the error names the file and,
// where there is one, the line.
bool load_legend(const std::string& dir, Legend& legend, std::string& error) {
    std::string path = dir + "/legend.txt", text;
    if (!gen_read_file(path, text, error)) return false;
    legend.fill(-1);
    std::array<bool, MAP_FILE_TILES> seen{};
    for (const SourceLine& line : split_lines(text)) {
        // The second character decides: "## text" is skipped, while "# 12 NAME" would define the
        // character "#".
        if (line.text.size() < 2 || line.text[1] != ' ') continue; // a comment
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(line.number) + ": " + why;
            return false;
        };
        // Unsigned, so that bytes above 127 compare as greater than '~' and are refused, and so
        // that the index into the legend can't be negative.
        unsigned char c = static_cast<unsigned char>(line.text[0]);
        std::vector<std::string> w = words_of(line.text.substr(2));
        int tile;
        if (c <= ' ' || c > '~') return fail("the map character must be printable");
        // Only the tile number is used; the words after it are for the reader of the legend.
        if (w.empty() || !gen_parse_int(w[0], 0, MAP_FILE_TILES - 1, tile))
            return fail("expected: CHARACTER TILE NAME, tile 0..63");
        if (legend[c] >= 0) return fail(std::string("character ") + line.text[0] + " given twice");
        if (seen[tile]) return fail("tile " + w[0] + " given twice");
        // The letters must stay the sign tiles that read as those letters.
        if (c >= 'A' && c <= 'Z' && gen_letter_tile(static_cast<char>(c)) != tile)
            return fail(std::string("letter ") + line.text[0] + " is tile " +
                        std::to_string(gen_letter_tile(static_cast<char>(c))));
        legend[c] = tile;
        seen[tile] = true;
    }
    // Runs after all lines are read, since only then is it known which tiles are still without a
    // character.
    for (int t = 0; t < MAP_FILE_TILES; ++t)
        if (!seen[t]) {
            error = path + ": no character for tile " + std::to_string(t);
            return false;
        }
    return true;
}

// An unknown word returns false and leaves kind as it was.
bool parse_kind(const std::string& word, MapKind& kind) {
    if (word == "world")
        kind = KIND_WORLD;
    else if (word == "castle")
        kind = KIND_CASTLE;
    else if (word == "town")
        kind = KIND_TOWN;
    else
        return false;
    return true;
}

// Gives -1 for a stem that is no world. load_map uses that to refuse a bad world line, and
// load_all to tell world files from the rest.
int world_number(const std::string& stem) {
    for (int i = 0; i < 2; ++i)
        if (stem == WORLD_STEMS[i]) return i;
    return -1;
}

// Works in two stages: header lines in free order until "map", then exactly 64 rows. Checks that
// need the complete map, such as the start cell and the ships, wait until the loop is done. The
// caller passes a fresh GameMap, as a field whose line is absent keeps its default.
bool load_map(const std::string& dir, const MapSource& source, const Legend& legend, GameMap& map,
              std::string& error) {
    std::string path = dir + "/" + source.stem + ".txt", text;
    if (!gen_read_file(path, text, error)) return false;
    map.file = source.file;
    map.source = path;
    bool have_name = false, have_kind = false, have_world = false, have_start = false;
    int rows = 0;
    bool in_map = false;
    for (const SourceLine& line : split_lines(text)) {
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(line.number) + ": " + why;
            return false;
        };
        // Comes before the header parsing, because a row is nothing but cells: even one that
        // begins with "##" is map data while fewer than 64 rows are read.
        if (in_map) {
            // Once the map is full, blank lines and "##" comments may still follow, but nothing
            // else.
            if (rows == SIDE) {
                if (line.text.empty() || line.text.rfind("##", 0) == 0) continue;
                return fail("more than 64 map rows");
            }
            if (line.text.size() != SIDE)
                return fail("a map row has 64 characters, this one " +
                            std::to_string(line.text.size()));
            for (int x = 0; x < SIDE; ++x) {
                // A plain char may be signed, and a byte above 127 would then index before the
                // array.
                int tile = legend[static_cast<unsigned char>(line.text[x])];
                if (tile < 0)
                    return fail(std::string("character '") + line.text[x] + "' in column " +
                                std::to_string(x) + " is not in the legend");
                map.cells[rows * SIDE + x] = static_cast<uint8_t>(tile);
            }
            ++rows;
            continue;
        }
        if (line.text.empty() || line.text.rfind("##", 0) == 0) continue;
        std::vector<std::string> w = words_of(line.text);
        if (w[0] == "name") {
            // Taken from the line itself rather than from its words, so blanks inside a name
            // survive as written.
            map.name = line.text.substr(line.text.find("name") + 4);
            // With nothing after "name", the search finds no character and the erase empties the
            // string, which the next check reports.
            map.name.erase(0, map.name.find_first_not_of(" \t"));
            // At most 23 of the 24 bytes are used, so the zero-filled field in the file always
            // ends in at least one zero.
            if (map.name.empty() || map.name.size() >= DATA_NAME_BYTES)
                return fail("a name has 1 to 23 characters");
            have_name = true;
        } else if (w[0] == "kind") {
            if (w.size() != 2 || !parse_kind(w[1], map.kind))
                return fail("expected: kind world|castle|town");
            have_kind = true;
        } else if (w[0] == "world") {
            // A wrong number of words gives world -1, and the || then stops before w[2] and w[3]
            // are touched.
            map.world = w.size() == 4 ? world_number(w[1]) : -1;
            if (map.world < 0 || !gen_parse_int(w[2], 0, SIDE - 1, map.world_x) ||
                !gen_parse_int(w[3], 0, SIDE - 1, map.world_y))
                return fail("expected: world aldmere|oscalun X Y (0..63)");
            have_world = true;
        } else if (w[0] == "start") {
            if (w.size() != 3 || !gen_parse_int(w[1], 0, SIDE - 1, map.start_x) ||
                !gen_parse_int(w[2], 0, SIDE - 1, map.start_y))
                return fail("expected: start X Y (0..63)");
            have_start = true;
        } else if (w[0] == "map" && w.size() == 1) {
            in_map = true;
        } else {
            return fail("unknown line: " + line.text);
        }
    }
    // The world line is not asked for here, because whether it belongs depends on the kind, which
    // may come after it.
    if (!have_name || !have_kind || !have_start || !in_map) {
        error = path + ": needs the lines name, kind, start and map";
        return false;
    }
    if (rows != SIDE) {
        error = path + ": the map has " + std::to_string(rows) + " rows, not 64";
        return false;
    }
    // True in both bad cases: a world with a world line (true == true), and a castle or town
    // without one (false == false).
    if ((map.kind == KIND_WORLD) == have_world) {
        error = path + (have_world ? ": a world lies on no world" : ": needs its world line");
        return false;
    }
    // Gives -1 when a source calls itself a world but its stem is not one. load_all refuses such a
    // map before check_places could use the number as an index.
    if (map.kind == KIND_WORLD) map.world = world_number(source.stem);
    int start_tile = map.cells[map.start_y * SIDE + map.start_x];
    if (!walkable(start_tile)) {
        error = path + ": the start cell " + std::to_string(map.start_x) + " " +
                std::to_string(map.start_y) + " holds tile " + std::to_string(start_tile) +
                ", which nobody can stand on";
        return false;
    }
    // Ships and sea serpents are at sea: at least two of their four
    // neighbours are water (a ship may lie at a pier).
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            int t = map.cells[y * SIDE + x];
            if (t != TILE_SHIP && t != TILE_SERPENT) continue;
            int wet = 0;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                // Neighbours wrap round the edges: for a ship at x = 0 the cell to the left is x =
                // 63 of the same row.
                int n = map.cells[((y + dy) & (SIDE - 1)) * SIDE + ((x + dx) & (SIDE - 1))];
                wet += n == TILE_DEEP_WATER || n == TILE_SHALLOWS;
            }
            if (wet < 2) {
                error = path + ": the " + (t == TILE_SHIP ? "ship" : "sea serpent") + " at " +
                        std::to_string(x) + " " + std::to_string(y) + " is not at sea";
                return false;
            }
        }
    return true;
}

// Checks that hold between maps: every castle and town stands on its world's
// castle or town tile, and every castle and town tile of a world is claimed.
bool check_places(const std::vector<GameMap>& maps, std::string& error) {
    // One table per world number, from cell to the source that claimed it. The first loop fills it
    // and the second reads it, so their order matters.
    std::map<std::pair<int, int>, std::string> claimed[2];
    for (const GameMap& m : maps) {
        if (m.kind == KIND_WORLD) continue;
        const GameMap* world = nullptr;
        // Worlds are found by number, not by position, so the order of the maps doesn't matter.
        // The pointer stays null if no world has that number.
        for (const GameMap& w : maps)
            if (w.kind == KIND_WORLD && w.world == m.world) world = &w;
        int want = m.kind == KIND_CASTLE ? TILE_CASTLE : TILE_TOWN;
        if (!world || world->cells[m.world_y * SIDE + m.world_x] != want) {
            error = m.source + ": its world has no " + (want == TILE_CASTLE ? "castle" : "town") +
                    " tile at " + std::to_string(m.world_x) + " " + std::to_string(m.world_y);
            return false;
        }
        // insert keeps an entry that is already there, so on a clash it->second names the earlier
        // map.
        auto [it, fresh] = claimed[m.world].insert({{m.world_x, m.world_y}, m.source});
        if (!fresh) {
            error = m.source + " and " + it->second + " stand on the same cell";
            return false;
        }
    }
    // The other direction: each town or castle tile drawn on a world must have been claimed above.
    for (const GameMap& w : maps) {
        if (w.kind != KIND_WORLD) continue;
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) {
                int t = w.cells[y * SIDE + x];
                if ((t == TILE_TOWN || t == TILE_CASTLE) && !claimed[w.world].count({x, y})) {
                    error = w.source + ": the " + (t == TILE_CASTLE ? "castle" : "town") + " at " +
                            std::to_string(x) + " " + std::to_string(y) + " has no map";
                    return false;
                }
            }
    }
    return true;
}

// Low byte first: 500 gold is stored as F4 01.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Lays out one file in memory. The sources have been checked by then, so the one way to fail here
// is a map with too many creatures.
bool encode_map(const GameMap& map, std::vector<uint8_t>& bytes, std::string& error) {
    // The zero fill matters: it ends the name and covers what is not set below, such as bytes
    // 36..39 of the block and the last two bytes of each record.
    bytes.assign(MAP_FILE_BYTES, 0);
    // Tile numbers are at most 63, so the product is at most 252 and fits the byte.
    for (int i = 0; i < MAP_SIZE_CELLS; ++i) bytes[i] = static_cast<uint8_t>(map.cells[i] * 4);
    uint8_t* data = bytes.data() + MAP_CELLS_BYTES;
    std::copy(std::begin(DATA_SIGNATURE), std::end(DATA_SIGNATURE), data);
    data[4] = DATA_VERSION;
    data[5] = map.kind;
    data[6] = static_cast<uint8_t>(map.world);
    std::copy(map.name.begin(), map.name.end(), data + DATA_NAME);
    data[DATA_START_X] = static_cast<uint8_t>(map.start_x);
    data[DATA_START_X + 1] = static_cast<uint8_t>(map.start_y);
    data[DATA_WORLD_X] = map.kind == KIND_WORLD ? NO_WORLD : static_cast<uint8_t>(map.world_x);
    data[DATA_WORLD_X + 1] = map.kind == KIND_WORLD ? NO_WORLD : static_cast<uint8_t>(map.world_y);
    // One record for every figure and ship, in row order.
    int count = 0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const CreatureKind* k = creature_kind(map.cells[y * SIDE + x]);
            if (!k) continue;
            // Tested before the record is written, because a 33rd one would land beyond the end of
            // the buffer.
            if (count == MAX_CREATURES) {
                error = map.source + ": more than 32 figures and ships (the game data holds 32)";
                return false;
            }
            // Records lie one after another: the first at byte 40 of the block, the second at 56.
            uint8_t* r = data + DATA_RECORDS + count * RECORD_BYTES;
            r[0] = k->tile;
            r[1] = static_cast<uint8_t>(x);
            r[2] = static_cast<uint8_t>(y);
            r[3] = k->behaviour;
            r[4] = k->radius;
            r[5] = k->attitude;
            put16(r + 6, k->hit_points);
            r[8] = k->attack;
            r[9] = k->defence;
            put16(r + 10, k->gold);
            // The conversation number is the record's place counted from 1, leaving 0 for
            // creatures that don't talk. A talker in the third record gets 3 even if the two
            // before it are silent. Adding a figure in an earlier cell therefore shifts the
            // numbers of those after it.
            r[12] = (k->flags & TALKS) ? static_cast<uint8_t>(count + 1) : 0; // conversation
            r[13] = k->flags;
            ++count;
        }
    // Written last, since the count is known only after the scan.
    data[7] = static_cast<uint8_t>(count);
    return true;
}

// The legend comes first because each map is decoded with it, and check_places last because it
// compares maps with each other. Both gen_maps and gen_map_docs start here, so files and pictures
// come from sources that passed the same checks.
bool load_all(std::vector<GameMap>& maps, std::string& error) {
    std::string dir = gen_assets_dir() + "/maps";
    Legend legend;
    if (!load_legend(dir, legend, error)) return false;
    maps.clear();
    for (const MapSource& s : MAPS) {
        GameMap m;
        if (!load_map(dir, s, legend, m, error)) return false;
        // The stem and the "kind" line must agree in both directions. check_places depends on it,
        // as it indexes its tables by world number.
        bool world_file = world_number(s.stem) >= 0;
        if (world_file != (m.kind == KIND_WORLD)) {
            error = m.source +
                    (world_file ? ": this map is a world" : ": only the two worlds are worlds");
            return false;
        }
        maps.push_back(m);
    }
    return check_places(maps, error);
}

} // namespace

bool gen_maps(const std::string& out_dir, std::string& error) {
    std::vector<GameMap> maps;
    if (!load_all(maps, error)) return false;
    // All maps are made before the first is written, so a broken source
    // leaves no half-written game behind.
    std::vector<std::vector<uint8_t>> files(maps.size());
    for (size_t i = 0; i < maps.size(); ++i)
        if (!encode_map(maps[i], files[i], error)) return false;
    for (size_t i = 0; i < maps.size(); ++i)
        if (!gen_write_file(out_dir + "/game/" + maps[i].file, files[i], error)) return false;
    return true;
}

// Draws from the tile numbers in memory, not from the encoded files, so the limit of 32 creatures
// is not tested on this path.
bool gen_map_docs(const std::string& docs_dir, std::string& error) {
    std::vector<GameMap> maps;
    if (!load_all(maps, error) || !gen_make_dirs(docs_dir, error)) return false;
    const auto& tiles = gen_tile_pixels();
    // 64 cells of 16 pixels make 1024 pixels a side, with one byte a pixel. The buffer is reused,
    // as every map overwrites all of it.
    constexpr int W = SIDE * 16;
    std::vector<uint8_t> picture(static_cast<size_t>(W) * W);
    for (const GameMap& m : maps) {
        for (int cy = 0; cy < SIDE; ++cy)
            for (int cx = 0; cx < SIDE; ++cx) {
                const uint8_t* tile = tiles.data() + m.cells[cy * SIDE + cx] * TILE_BYTES;
                // Copies the tile row by row, because its rows lie 16 bytes apart in the tile but
                // W apart in the picture. Row 3 of the tile in cell (2, 1) goes to (16 + 3) * 1024
                // + 32 = 19488.
                for (int y = 0; y < 16; ++y)
                    std::copy(tile + y * 16, tile + y * 16 + 16,
                              picture.begin() + (cy * 16 + y) * W + cx * 16);
            }
        // Drops the four characters of ".vrw", which every file name in MAPS ends with.
        std::string stem = m.file.substr(0, m.file.size() - 4);
        if (!gen_write_png(docs_dir + "/" + stem + ".png", W, W, picture, error)) return false;
    }
    return true;
}
