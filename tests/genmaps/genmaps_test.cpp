// genmaps_test.cpp -- the demo game's maps and the title and fly-by pictures
// as the data generator writes them: map file layout and game data, the
// worlds' features, towns and castles, both PCX readers, the editor palette,
// the seamless cloud sky, byte-identical output and the messages for broken
// map sources.
#include "gfx/pcx.h"
#include "tests/support/support.h"
#include "vldb/vl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using v3test::build_dir;
using v3test::read_file;
using v3test::source_dir;
using v3test::TempDir;

// Tiles the checks talk about (the generator's tile set).
constexpr int DEEP = 0, SHALLOWS = 1, TOWN = 6, CASTLE = 7, DUNGEON = 10, SHIP = 12, WALL = 15,
              GUARD = 16, SERPENT = 29, DOOR = 31, FIRST_LETTER = 38, LAST_LETTER = 63;
constexpr int GRASS = 2, SCRUB = 3, FOREST = 4, MOUNTAINS = 5, MARSH = 8, SAND = 9;
constexpr int MAP_BYTES = 4648, CELLS = 4096, RECORD_BYTES = 16, DATA_RECORDS = 40;

// The maps as the editor's Maps menu names them.
constexpr struct {
    const char* file;
    const char* name;
} MAPS[] = {{"aldmere.vrw", "Aldmere"},
            {"oscalun.vrw", "Oscalun"},
            {"regent.vrw", "Castle of the Regent"},
            {"morvath.vrw", "Castle of Ruin"},
            {"hgt.vrw", "Harrowgate"},
            {"ember.vrw", "Ember"},
            {"gallows.vrw", "Gallows Gulch"},
            {"fiend.vrw", "Fiendhold"},
            {"willow.vrw", "Willow"},
            {"ashen.vrw", "Ashen"},
            {"watch-e.vrw", "Watch East"},
            {"watch-w.vrw", "Watch West"}};
constexpr const char* WORLDS[] = {"aldmere.vrw", "oscalun.vrw"};

bool is_figure(int t) {
    return t == SHIP || (t >= 16 && t <= 30);
}
bool is_water(int t) {
    return t == DEEP || t == SHALLOWS;
}

v3test::RunResult run_generator(const std::string& assets, const std::string& out) {
    return v3test::run(build_dir() + "/v3gen", {"--assets=" + assets, "--out=" + out});
}

// One run of the generator, shared by the tests that only read its output.
struct Generated {
    TempDir dir;
    v3test::RunResult result;
    std::string data() const { return dir / "data"; }
    Generated() { result = run_generator(source_dir() + "/assets", data()); }
};
const Generated& generated() {
    static Generated g;
    return g;
}

// A map file as read back: tile(x, y) and the game data block.
struct GameMap {
    Bytes bytes;
    int tile(int x, int y) const { return bytes[((y & 63) * 64 + (x & 63))] >> 2; }
    const uint8_t* data() const { return bytes.data() + CELLS; }
};

GameMap read_map(const std::string& file) {
    return {read_file(generated().data() + "/game/" + file)};
}

// An entry of the generated database, as its bytes.
Bytes database_entry(const std::string& ndb, const char* name) {
    vl_open(ndb.c_str());
    char key[16];
    std::snprintf(key, sizeof key, "%s", name);
    uint16_t i = vl_find(key);
    Bytes out;
    if (i != VL_NOT_FOUND) {
        out.resize(vl_entry_size(i));
        if (!vl_read_data(i, out.data())) out.clear();
    }
    vl_close();
    return out;
}

// The fly-by's own PCX reader rules: manufacturer 10, 8 bits per pixel, the
// palette marker 769 bytes from the end, the size within the maximum (0: any)
// and the pixels as ONE run-length stream that fills the picture exactly.
// Returns 0 or the reader's result code.
int fly_by_read(const Bytes& f, int max_w, int max_h, int& w, int& h, Bytes& pixels) {
    if (f.size() < 128 + 769 || f[0] != 10) return 2;
    if (f[3] != 8) return 3;
    auto s16 = [&](int o) { return static_cast<int16_t>(f[o] | f[o + 1] << 8); };
    w = s16(8) - s16(4) + 1;
    h = s16(10) - s16(6) + 1;
    if ((max_w > 0 && w > max_w) || (max_h > 0 && h > max_h)) return 7;
    size_t end = f.size() - 769;
    if (f[end] != 12) return 4;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    size_t j = 0;
    for (size_t i = 128; i < end;) {
        uint8_t b = f[i++];
        int n = 1;
        if ((b & 0xC0) == 0xC0) {
            if (i == end) return 6;
            n = b & 0x3F;
            b = f[i++];
        }
        if (j + n > pixels.size()) return 6;
        std::fill_n(pixels.begin() + j, n, b);
        j += n;
    }
    return j == pixels.size() ? 0 : 6;
}

// A picture as pcx_load reads it.
struct Loaded {
    int width = 0, height = 0;
    Bytes pixels;
    Palette palette{};
};
bool load_with_editor_reader(const Bytes& file, Loaded& out) {
    TempDir tmp;
    std::string path = tmp / "picture.pcx";
    if (!v3test::write_file(path, file)) return false;
    Bitmap* b = pcx_load(path.c_str(), out.palette);
    if (!b) return false;
    out.width = b->width;
    out.height = b->height;
    out.pixels.assign(b->pixels(), b->pixels() + out.width * out.height);
    gfx_free_bitmap(b);
    return true;
}

class GeneratedData : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(generated().result.status, 0) << generated().result.err; }
    std::string ndb() const { return generated().data() + "/v3maped.ndb"; }
};

TEST_F(GeneratedData, EveryMapIsAMapFileWithItsGameData) {
    for (auto [file, name] : MAPS) {
        SCOPED_TRACE(file);
        GameMap m = read_map(file);
        ASSERT_EQ(m.bytes.size(), static_cast<size_t>(MAP_BYTES));
        for (int i = 0; i < CELLS; ++i) ASSERT_EQ(m.bytes[i] & 3, 0) << "cell byte " << i;
        const uint8_t* d = m.data();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 4), "V3GD");
        EXPECT_EQ(d[4], 1);      // version
        EXPECT_EQ(d[8 + 23], 0); // the name is terminated
        EXPECT_STREQ(reinterpret_cast<const char*>(d + 8), name);
        // Where a party arrives must be ground to stand on.
        int start = m.tile(d[32], d[33]);
        EXPECT_TRUE(start != DEEP && start != WALL && start != MOUNTAINS && start != TOWN &&
                    start != CASTLE && !is_figure(start))
            << "start tile " << start;
        // Ships and sea serpents are at sea (a ship may lie at a pier).
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (m.tile(x, y) != SHIP && m.tile(x, y) != SERPENT) continue;
                int wet = is_water(m.tile(x + 1, y)) + is_water(m.tile(x - 1, y)) +
                          is_water(m.tile(x, y + 1)) + is_water(m.tile(x, y - 1));
                EXPECT_GE(wet, 2) << "ship or serpent ashore at " << x << " " << y;
            }
        // One record for each figure and ship, in row order, at its cell.
        int count = d[7], figures = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (is_figure(m.tile(x, y))) {
                    ASSERT_LT(figures, count);
                    const uint8_t* r = d + DATA_RECORDS + figures * RECORD_BYTES;
                    EXPECT_EQ(r[0], m.tile(x, y));
                    EXPECT_EQ(r[1], x);
                    EXPECT_EQ(r[2], y);
                    EXPECT_GT(r[6] | r[7] << 8, 0) << "hit points";
                    ++figures;
                }
        EXPECT_EQ(figures, count);
        for (int i = DATA_RECORDS + count * RECORD_BYTES; i < MAP_BYTES - CELLS; ++i)
            ASSERT_EQ(d[i], 0) << "unused record byte " << i;
    }
}

TEST_F(GeneratedData, WorldsHaveCoastsTerrainPlacesShipsAndDungeons) {
    for (const char* file : WORLDS) {
        SCOPED_TRACE(file);
        GameMap m = read_map(file);
        std::map<int, int> count;
        int land = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                int t = m.tile(x, y);
                ++count[t];
                bool wet = is_water(t) || t == SHIP || t == SERPENT;
                if (!wet) ++land;
                // Coasts: land never meets deep water directly (the map wraps).
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int next = m.tile(x + dx, y + dy);
                    if (!wet) {
                        EXPECT_NE(next, DEEP) << "land at " << x << " " << y << " meets deep water";
                    }
                    if (t == SHIP) {
                        EXPECT_TRUE(is_water(next)) << "ship at " << x << " " << y << " is ashore";
                    }
                }
                if (t == TOWN || t == CASTLE) {
                    int dry = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx || dy) && !is_water(m.tile(x + dx, y + dy))) ++dry;
                    EXPECT_GE(dry, 5) << "place at " << x << " " << y << " is not on land";
                }
            }
        EXPECT_GT(land, 4096 / 4);
        EXPECT_LT(land, 4096 * 3 / 5);
        EXPECT_GE(count[TOWN], 4);
        EXPECT_GE(count[CASTLE], 1);
        EXPECT_GE(count[SHIP], 2);
        EXPECT_GE(count[DUNGEON], 1);
        for (int t : {SHALLOWS, GRASS, SCRUB, FOREST, MOUNTAINS, MARSH, SAND})
            EXPECT_GE(count[t], 10) << "terrain " << t;
    }
}

TEST_F(GeneratedData, CastlesAndTownsStandWhereTheirWorldShowsThem) {
    std::set<std::pair<int, std::pair<int, int>>> places; // world, cell
    int castles = 0;
    for (auto [file, name] : MAPS) {
        GameMap m = read_map(file);
        const uint8_t* d = m.data();
        if (d[5] == 0) continue; // a world
        SCOPED_TRACE(file);
        ASSERT_LT(d[6], 2);
        GameMap world = read_map(WORLDS[d[6]]);
        castles += d[5] == 1;
        EXPECT_EQ(world.tile(d[34], d[35]), d[5] == 1 ? CASTLE : TOWN);
        EXPECT_TRUE(places.insert({d[6], {d[34], d[35]}}).second) << "cell shared";

        // Walls with doors, signs spelled in letter tiles, guards and people.
        std::map<int, int> count;
        int longest_word = 0;
        for (int y = 0; y < 64; ++y) {
            int run = 0;
            for (int x = 0; x < 64; ++x) {
                int t = m.tile(x, y);
                ++count[t];
                run = (t >= FIRST_LETTER && t <= LAST_LETTER) ? run + 1 : 0;
                longest_word = std::max(longest_word, run);
            }
        }
        int people = 0;
        for (int t = GUARD + 1; t <= 23; ++t) people += count[t];
        EXPECT_GE(count[WALL], 60);
        EXPECT_GE(count[DOOR], 2);
        EXPECT_GE(longest_word, 3) << "no shop sign";
        EXPECT_GE(count[GUARD], 1);
        if (d[5] == 2) {
            EXPECT_GE(people, 3) << "a town without townsfolk";
        }
    }
    EXPECT_EQ(castles, 2);
    // And no castle or town on a world without its map.
    for (int w = 0; w < 2; ++w) {
        GameMap world = read_map(WORLDS[w]);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (world.tile(x, y) == TOWN || world.tile(x, y) == CASTLE) {
                    EXPECT_TRUE(places.count({w, {x, y}})) << WORLDS[w] << " " << x << " " << y;
                }
    }
}

TEST_F(GeneratedData, BothPcxReadersAcceptThePicturesAtTheirSizes) {
    struct Case {
        const char* name;
        int width, height;
        int fly_by_max_w, fly_by_max_h; // as the fly-by asks; 0: any size
    } cases[] = {
        {"morvath.pcx", 311, 101, 0, 0}, // drawn 1:1 into (5, 0)-(315, 100)
        {"clouds.pcx", 256, 256, 0, 0},
        {"demoh.pcx", 512, 512, 512, 512},
        {"backgrnd.pcx", 320, 200, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = database_entry(ndb(), c.name);
        ASSERT_FALSE(file.empty());
        Loaded pic;
        ASSERT_TRUE(load_with_editor_reader(file, pic));
        EXPECT_EQ(pic.width, c.width);
        EXPECT_EQ(pic.height, c.height);
        int w = 0, h = 0;
        Bytes stream;
        ASSERT_EQ(fly_by_read(file, c.fly_by_max_w, c.fly_by_max_h, w, h, stream), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(stream, pic.pixels) << "the two readers see different pixels";
    }
}

TEST_F(GeneratedData, TitleAndSkyAreInTheEditorPalette) {
    // pcx_load hands the title's palette to the editor, and the fly-by draws
    // the sky in the editor palette: both must be the palette file's colours.
    Bytes gif = database_entry(ndb(), "v3maped.pal");
    ASSERT_GE(gif.size(), 13u + 768u);
    Palette editor{};
    for (int i = 0; i < 768; ++i) editor[i] = gif[13 + i] >> 2;
    for (const char* name : {"morvath.pcx", "clouds.pcx", "backgrnd.pcx"}) {
        SCOPED_TRACE(name);
        Loaded pic;
        ASSERT_TRUE(load_with_editor_reader(database_entry(ndb(), name), pic));
        EXPECT_EQ(pic.palette, editor);
    }
    // The title is see-through (colour 0) around its lettering, which stays
    // clear of the picture's edges so nothing looks cut off.
    Loaded title;
    ASSERT_TRUE(load_with_editor_reader(database_entry(ndb(), "morvath.pcx"), title));
    int ink = 0;
    for (int y = 0; y < title.height; ++y)
        for (int x = 0; x < title.width; ++x) {
            uint8_t v = title.pixels[y * title.width + x];
            ink += v != 0;
            if (x == 0 || y == 0 || x == title.width - 1 || y == title.height - 1) {
                ASSERT_EQ(v, 0) << "edge pixel " << x << " " << y;
            }
        }
    EXPECT_GT(ink, title.width * title.height / 6);
    EXPECT_LT(ink, title.width * title.height * 2 / 3);
}

TEST_F(GeneratedData, CloudsTileSeamlessly) {
    Loaded clouds;
    ASSERT_TRUE(load_with_editor_reader(database_entry(ndb(), "clouds.pcx"), clouds));
    ASSERT_EQ(clouds.width, 256);
    ASSERT_EQ(clouds.height, 256);
    // Brightness averaged over a block (wrapping), which evens out the
    // dithering so that only the picture's shapes count.
    auto block = [&](int x0, int y0, int w, int h) {
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const uint8_t* c = &clouds.palette[3 * clouds.pixels[(y & 255) * 256 + (x & 255)]];
                sum += c[0] + c[1] + c[2];
            }
        return sum / (w * h);
    };
    // How much the picture changes from the 4 columns before column `left`
    // to the 4 from column `right` on (the same column: a seam inside it).
    auto seam_x = [&](int left, int right) {
        double d = 0;
        for (int y = 0; y < 256; y += 8)
            d += std::fabs(block(left - 4, y, 4, 8) - block(right, y, 4, 8));
        return d;
    };
    auto seam_y = [&](int top, int bottom) {
        double d = 0;
        for (int x = 0; x < 256; x += 8)
            d += std::fabs(block(x, top - 4, 8, 4) - block(x, bottom, 8, 4));
        return d;
    };
    double inside_x = 0, inside_y = 0;
    for (int k = 4; k < 256; k += 4) {
        inside_x += seam_x(k, k) / 63;
        inside_y += seam_y(k, k) / 63;
    }
    ASSERT_GT(inside_x, 0) << "a flat picture";
    // Across the wrap the sky runs on as it does anywhere inside; two parts
    // of the picture that do not meet differ far more (this tells them apart).
    EXPECT_LT(seam_x(256, 0), 2 * inside_x);
    EXPECT_LT(seam_y(256, 0), 2 * inside_y);
    EXPECT_GT(seam_x(100, 180), 2 * inside_x);
}

// Every file under a folder, by its path inside it.
std::map<std::string, Bytes> tree(const std::string& root) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = read_file(e.path().string());
    return files;
}

TEST_F(GeneratedData, TheSameSourcesGiveTheSameBytes) {
    TempDir again;
    auto r = run_generator(source_dir() + "/assets", again / "data");
    ASSERT_EQ(r.status, 0) << r.err;
    auto first = tree(generated().data()), second = tree(again / "data");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) EXPECT_TRUE(second[name] == bytes) << name;
}

TEST(MapSources, BrokenSourcesAreRefusedWithTheirPlace) {
    struct Case {
        const char* file;    // under assets/maps/
        int line;            // a line to replace (1-based), or 0: replace text
        const char* find;    // the text to replace, or for a line: nothing
        std::string replace; // the new line or text; one character: column 0 only
        const char* expect;  // in the message
    } cases[] = {
        {"hgt.txt", 7, "", "@", "hgt.txt:7: character '@' in column 0 is not in the legend"},
        {"hgt.txt", 8, "", "short", "hgt.txt:8: a map row has 64 characters, this one 63"},
        {"ashen.txt", 47, "", std::string(64, 'p'), "ashen.txt: more than 32 figures"},
        {"willow.txt", 0, "world aldmere 16 45", "world aldmere 17 45",
         "willow.txt: its world has no town tile at 17 45"},
        {"regent.txt", 0, "start 31 62", "start 9 20",
         "regent.txt: the start cell 9 20 holds tile 15"},
        {"aldmere.txt", 6, "", "*", "aldmere.txt: the town at 0 0 has no map"},
        {"hgt.txt", 7, "", "v", "hgt.txt: the ship at 0 0 is not at sea"},
        {"legend.txt", 0, "$ 36 chest\n", "", "legend.txt: no character for tile 36"},
        {"legend.txt", 0, "A 50 ", "A 51 ", "legend.txt:57: letter A is tile 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.expect);
        TempDir dir;
        fs::copy(source_dir() + "/assets", dir / "assets", fs::copy_options::recursive);
        std::string path = dir / ("assets/maps/" + std::string(c.file));
        Bytes raw = read_file(path);
        std::string text(raw.begin(), raw.end());
        if (c.line == 0) {
            size_t at = text.find(c.find);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::strlen(c.find), c.replace);
        } else {
            std::istringstream in(text);
            std::string line, out;
            for (int n = 1; std::getline(in, line); ++n) {
                if (n == c.line) {
                    if (c.replace.size() == 1)
                        line[0] = c.replace[0];
                    else if (c.replace == "short")
                        line.pop_back();
                    else
                        line = c.replace;
                }
                out += line + "\n";
            }
            text = out;
        }
        ASSERT_TRUE(v3test::write_text(path, text));
        auto r = run_generator(dir / "assets", dir / "data");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        EXPECT_FALSE(v3test::file_exists(dir / "data/game/hgt.vrw")) << "wrote maps anyway";
    }
}

} // namespace
