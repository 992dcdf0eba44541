// gen_test.cpp -- the data set the generator makes, checked through the
// readers the editor uses: the database and its entries, the palette (a GIF
// that decodes), the colour tables, the font, the tile set, the CGA shapes,
// the names, the configuration; the whole output byte for byte on a second
// run, the messages for broken sources, and the editor started on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "gfx/gif.h"
#include "gfx/pal.h"
#include "gfx/pcx.h"
#include "tests/support/support.h"
#include "tiles/tiles.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using v3test::build_dir;
using v3test::read_file;
using v3test::source_dir;
using v3test::TempDir;

// A row of the expected database listing: the name goes to vl_find as it stands, and a nonzero
// size must equal the stored size to the byte.
struct DataEntry {
    const char* name;
    long size; // exact size, or 0 when it only has to be present
};
// The first test compares vl_count() with the length of this table and then looks up each name, so
// a file added to the database or dropped from it needs the same change here. Exact sizes suit
// fixed formats: trans.dat is 65536 because it holds 256 x 256 one-byte entries.
constexpr DataEntry EDITOR_FILES[] = {
    {"tilename.dvn", 0},    {"font.v01", 0},    {"v3maped.pal", 0}, {"trans.dat", 65536},
    {"surface.v00", 30481}, {"morvath.pcx", 0}, {"clouds.pcx", 0},  {"demoh.pcx", 0},
    {"backgrnd.pcx", 0},    {"v3maped.dat", 0}, {"MIDI2.DAT", 32},  {"vector.com", 265},
    {"v3.ad", 24},          {"gmmusic.dat", 0}, {"adlib.adv", 32},  {"genmidi.adv", 32},
    {"mt32mpu.adv", 32},    {"SBP1FM.adv", 32}, {"SBP2FM.adv", 32}, {"SBawe32.adv", 32},
    {"gf1midi.adv", 32},    {"PCSPKR.adv", 32},
};
// The game folder must hold these twelve maps plus shapes.vrw, thirteen files, so a new map has to
// be listed here too.
constexpr const char* MAP_FILES[] = {"aldmere.vrw", "oscalun.vrw", "regent.vrw",  "morvath.vrw",
                                     "hgt.vrw",     "ember.vrw",   "gallows.vrw", "fiend.vrw",
                                     "willow.vrw",  "ashen.vrw",   "watch-e.vrw", "watch-w.vrw"};

std::string data_dir() {
    return build_dir() + "/data";
}

// Works inside a copy of the build's data folder with its database open, as
// the editor does, and leaves everything as it found it.
class DataSet : public ::testing::Test {
  protected:
    // The order matters: the old folder is noted before the change of folder, and the copy is
    // complete before vl_open looks for the database by its relative name. The tile buffer starts
    // as 0xEE so that a test can tell bytes a load wrote from bytes it left alone.
    void SetUp() override {
        old_dir = fs::current_path();
        fs::copy(data_dir(), dir.path, fs::copy_options::recursive);
        fs::current_path(dir.path);
        vl_open("v3maped.ndb");
        tiles.assign(TILESET_BUFFER_BYTES, 0xEE);
        tile_set = tiles.data();
        cga_tiles = false;
    }
    // Runs before the members are destroyed, so the database is closed, tile_set no longer points
    // into the tiles vector, and the process has left the temporary folder by the time those go
    // away.
    void TearDown() override {
        vl_close();
        tile_set = nullptr;
        fs::current_path(old_dir);
    }
    // The bytes of a database entry, by way of the editor's own extraction.
    Bytes entry(const char* name) {
        // vl_take_file wants a writable name, hence the copy. The extracted file lands in the
        // working folder and is deleted after reading, so later loads in the same test still go to
        // the database. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        std::string copy = name;
        EXPECT_EQ(vl_take_file(copy.data(), name), 1) << name; // NOLINT: status only
        Bytes bytes = read_file(dir / name);
        fs::remove(dir / name);
        return bytes;
    }
    TempDir dir;
    fs::path old_dir;
    std::vector<uint8_t> tiles;
};

// A plain GIF decoder for one image (no interlace, no local table): the
// pixels, or an empty vector when the data are not valid LZW.
Bytes decode_gif(const Bytes& gif, int& width, int& height) {
    // GIF stores 16-bit numbers low byte first.
    auto at16 = [&](size_t p) { return gif[p] | gif[p + 1] << 8; };
    if (gif.size() < 13 || std::memcmp(gif.data(), "GIF87a", 6) != 0) return {};
    // Skips the 6-byte signature, the 7-byte screen descriptor and the global colour table, if bit
    // 7 says there is one. The low three bits n give 2^(n+1) colours of 3 bytes: n = 7 gives 3 <<
    // 8 = 768, so the image starts at 781.
    size_t p = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    // The 11 bytes needed are the 10-byte image descriptor and the LZW minimum code size that
    // follows it.
    if (p + 11 > gif.size() || gif[p] != ',') return {};
    width = at16(p + 5);
    height = at16(p + 7);
    p += 10;
    int min_size = gif[p++];
    Bytes data;
    // The LZW data come in blocks of up to 255 bytes behind a length byte, and a length of 0 ends
    // them. They are joined first because codes may straddle two blocks.
    while (p < gif.size() && gif[p] != 0) {
        size_t n = gif[p++];
        if (p + n > gif.size()) return {};
        data.insert(data.end(), gif.begin() + p, gif.begin() + p + n);
        p += n;
    }
    if (p + 1 >= gif.size() || gif[p + 1] != ';') return {}; // terminator, then trailer
    // With a minimum size of 8, clear is 256 and end is 257. The table keeps empty places for
    // these two, so the first string learned gets code 258.
    const int clear = 1 << min_size, end = clear + 1;
    std::vector<Bytes> table;
    auto reset = [&] {
        table.assign(clear + 2, {});
        for (int i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
    };
    reset();
    int code_size = min_size + 1;
    size_t bit = 0;
    Bytes out, previous;
    for (;;) {
        // Running out of bits before the end code counts as invalid data, so a stream without its
        // end code is rejected.
        if (bit + code_size > data.size() * 8) return {};
        int code = 0;
        // Codes are packed from the lowest bit of each byte upward and may cross byte borders.
        for (int i = 0; i < code_size; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        // Emptying previous as well as the table makes the next code count as a first one, which
        // outputs its string but adds no entry.
        if (code == clear) {
            reset();
            code_size = min_size + 1;
            previous.clear();
            continue;
        }
        if (code == end) break;
        Bytes current;
        if (code < static_cast<int>(table.size()))
            current = table[code];
        else if (code == static_cast<int>(table.size()) && !previous.empty()) {
            // The code names the very entry this step is about to add, so its string must be the
            // previous one plus that string's own first pixel. Pixels 5 5 5 can arrive as codes 5,
            // 258: with previous {5}, code 258 stands for {5, 5}, which is added just below.
            current = previous;
            current.push_back(previous[0]);
        } else
            return {};
        out.insert(out.end(), current.begin(), current.end());
        // A new entry is the previous string plus the first pixel of the current one. The table
        // stops growing at 4096 entries, the most that 12-bit codes can address.
        if (!previous.empty() && table.size() < 4096) {
            Bytes added = previous;
            added.push_back(current[0]);
            table.push_back(added);
            // Codes widen as soon as the table is full for the present width: when entry 511
            // brings the size to 512, the next code is read with 10 bits instead of 9.
            if (table.size() == (1u << code_size) && code_size < 12) ++code_size;
        }
        previous = current;
    }
    return out;
}

// A plain sum of the three channels, which is enough to tell which of two palette entries is
// darker.
int brightness(const Palette& pal, int i) {
    return pal[3 * i] + pal[3 * i + 1] + pal[3 * i + 2];
}

} // namespace

TEST_F(DataSet, DatabaseHoldsEveryEditorFileAndTheGameFolderTheRest) {
    // Equal counts, together with finding each listed name below, mean that the database holds no
    // entry beyond the list.
    ASSERT_EQ(vl_count(), std::size(EDITOR_FILES));
    for (const DataEntry& e : EDITOR_FILES) {
        std::string name = e.name;
        uint16_t i = vl_find(name.data());
        ASSERT_NE(i, VL_NOT_FOUND) << e.name;
        if (e.size) {
            EXPECT_EQ(vl_entry_size(i), static_cast<uint32_t>(e.size)) << e.name;
        }
        EXPECT_GT(vl_entry_desc_length(i), 1) << e.name << " has a description";
        EXPECT_FALSE(fs::exists(dir / e.name)) << e.name << " is read from the database";
    }
    EXPECT_TRUE(fs::exists(dir / "v3maped.cfg"));
    for (const char* map : MAP_FILES) {
        EXPECT_EQ(fs::file_size(dir / ("game/" + std::string(map))), 4648u) << map;
        Bytes bytes = read_file(dir / ("game/" + std::string(map)));
        // The first 4096 bytes are the map's cells, 64 to a row, and each must be a multiple of 4:
        // 12 passes, 13 does not.
        for (int c = 0; c < 4096; ++c) ASSERT_EQ(bytes[c] & 3, 0) << map << " cell " << c;
    }
    EXPECT_EQ(fs::file_size(dir / "game/shapes.vrw"), CGA_FILE_BYTES);
    size_t files = std::distance(fs::directory_iterator(dir / "game"), fs::directory_iterator());
    EXPECT_EQ(files, std::size(MAP_FILES) + 1) << "the maps and shapes.vrw only";
}

TEST_F(DataSet, PicturesInTheDatabaseLoadThroughThePcxReader) {
    struct Picture {
        const char* name;
        int width, height; // 0: any size
    };
    for (const Picture& p : {Picture{"morvath.pcx", 0, 0}, Picture{"clouds.pcx", 256, 256},
                             Picture{"demoh.pcx", 512, 512}, Picture{"backgrnd.pcx", 320, 200}}) {
        std::string name = p.name;
        // pcx_load opens a file by name, so the entry is extracted first and removed again after
        // the bitmap is freed.
        ASSERT_EQ(vl_take_file(name.data(), p.name), 1) << p.name;
        Palette palette{};
        Bitmap* bitmap = pcx_load(p.name, palette);
        ASSERT_NE(bitmap, nullptr) << p.name;
        if (p.width) {
            EXPECT_EQ(bitmap->width, p.width) << p.name;
            EXPECT_EQ(bitmap->height, p.height) << p.name;
        }
        gfx_free_bitmap(bitmap);
        fs::remove(dir / p.name);
    }
}

TEST_F(DataSet, PaletteIsAGifThatDecodesAndGivesTheStandardColours) {
    Bytes gif = entry("v3maped.pal");
    int width = 0, height = 0;
    Bytes pixels = decode_gif(gif, width, height);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height) << "valid LZW picture data";
    // When decode_gif gives up before reading the size, 0 pixels would match 0 x 0 in the check
    // above, so an empty result is ruled out separately.
    ASSERT_GT(pixels.size(), 0u);

    // With the DAC blacked out first, colours left by an earlier test cannot stand in for ones the
    // load did not set.
    Palette black{};
    pal_set_range(0, 255, black);
    tiles_load_palette(); // the editor's way: through gif_load_palette and the DAC
    // The sixteen PC colours, as the DAC holds them (6-bit).
    constexpr uint8_t PC[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(editor_palette[3 * i + c], PC[i][c]) << i;

    // The ramps are fine enough that every colour's shade is a darker colour
    // close to its half-bright target (misses in 6-bit units, summed over red,
    // green and blue).
    int worst = 0, total = 0;
    // Starts at 1 because entry 0 is black and has no darker colour to map to.
    for (int i = 1; i < 256; ++i) {
        int j = shade_table[i];
        EXPECT_LT(brightness(editor_palette, j), brightness(editor_palette, i)) << i;
        if (i < 16) continue; // the PC colours are fixed; only the ramps are ours to fit
        int miss = 0;
        // The target is half of each channel, rounded down. If the targets are 21, 21, 21 and the
        // shade is 20, 21, 23, the miss is 1 + 0 + 2 = 3.
        for (int c = 0; c < 3; ++c)
            miss += std::abs(editor_palette[3 * j + c] - editor_palette[3 * i + c] / 2);
        worst = std::max(worst, miss);
        total += miss;
    }
    EXPECT_LE(worst, 12) << "a ramp colour whose shade is far from half brightness";
    // 240 is the number of ramp entries, 16 to 255, so the total may reach 1440.
    EXPECT_LE(total, 6 * 240) << "the ramps' shades miss by more than 6 on average";
    std::set<std::array<uint8_t, 3>> distinct;
    for (int i = 0; i < 256; ++i)
        distinct.insert(
            {editor_palette[3 * i], editor_palette[3 * i + 1], editor_palette[3 * i + 2]});
    EXPECT_GE(distinct.size(), 250u) << "the ramps do not waste entries on repeats";
}

TEST_F(DataSet, BlendTableMixesHalfWay) {
    Bytes table = entry("trans.dat");
    ASSERT_EQ(table.size(), BLEND_TABLE_BYTES);
    tiles_load_palette();
    const Palette& pal = editor_palette;
    // Compares colours rather than indices, because two palette entries may hold the same colour
    // and the table may name either one.
    auto same_colour = [&](int a, int b) {
        return std::equal(pal.begin() + 3 * a, pal.begin() + 3 * a + 3, pal.begin() + 3 * b);
    };
    for (int b = 0; b < 256; ++b) {
        // b * 257 is b * 256 + b, the diagonal of the table, where a colour meets itself.
        EXPECT_TRUE(same_colour(table[b * 257], b)) << "a colour over itself stays " << b;
        for (int s = 0; s < 256; ++s)
            ASSERT_EQ(table[b * 256 + s], table[s * 256 + b]) << b << " " << s;
    }
    // Black under white is a middle grey; blue under yellow is neither.
    int grey = table[0 * 256 + 15];
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(pal[3 * grey + c], 24);
        EXPECT_LE(pal[3 * grey + c], 40);
    }
    EXPECT_NE(table[1 * 256 + 14], 1);
    EXPECT_NE(table[1 * 256 + 14], 14);
}

TEST_F(DataSet, FontPassesTheFontLoaderAndHasEveryGlyph) {
    Bytes font = entry("font.v01");
    // The smallest sensible file is the 128-byte header plus the marker byte and 768 palette
    // bytes. This also keeps the index size() - 769 below in range.
    ASSERT_GE(font.size(), 128u + 769u);
    EXPECT_EQ(font[0], 10);
    EXPECT_EQ(font[1], 5);
    EXPECT_EQ(font[8] | font[9] << 8, 319);   // xmax
    EXPECT_EQ(font[10] | font[11] << 8, 199); // ymax
    EXPECT_EQ(font[font.size() - 769], 12) << "256-colour palette marker";

    // font_load decodes into snapshot_bitmap, so it must exist beforehand. The picture fills 320 x
    // 200, but a final run is written whole and may spill past byte 64000; the 20 extra rows take
    // that.
    Bitmap* snapshot = gfx_create_bitmap(320, 220);
    ASSERT_NE(snapshot, nullptr);
    snapshot_bitmap = snapshot;
    font_load(); // ends the program on any fault
    snapshot_bitmap = nullptr;
    gfx_free_bitmap(snapshot);
    auto ink = [](int code) {
        int n = 0;
        for (const auto& column : font_glyphs[code - 32])
            for (bool b : column) n += b;
        return n;
    };
    EXPECT_EQ(ink(' '), 0);
    std::set<std::vector<bool>> shapes;
    // Covers codes 33 to 126, 94 glyphs. Space is checked above as the blank one, and 127 is left
    // out.
    for (int code = 33; code < 127; ++code) {
        EXPECT_GT(ink(code), 0) << "glyph " << code;
        std::vector<bool> shape;
        for (const auto& column : font_glyphs[code - 32])
            shape.insert(shape.end(), column.begin(), column.end());
        // The key is all 36 ink flags, column by column, so two glyphs with the same pixels
        // collapse into one and the count below falls under 94.
        shapes.insert(shape);
        // Capitals and figures keep the sixth column and row free, so text is spaced.
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
            for (int k = 0; k < 6; ++k) {
                EXPECT_FALSE(font_glyphs[code - 32][5][k]) << static_cast<char>(code);
                EXPECT_FALSE(font_glyphs[code - 32][k][5]) << static_cast<char>(code);
            }
    }
    EXPECT_EQ(shapes.size(), 94u) << "every printable glyph is told apart from the others";
}

TEST_F(DataSet, TileSetLoadsWhole) {
    ASSERT_EQ(tiles_load("surface.v00"), 0);
    const uint8_t* t = tiles.data();
    // This byte still has the 0xEE from SetUp if the load stopped at the end of the file's data.
    EXPECT_EQ(t[TILESET_FILE_BYTES], 0xEE) << "nothing past the file's 30481 bytes";
    // Map tiles float translucently as the cursor: no see-through holes.
    for (int i = 0; i < 80 * TILE_BYTES; ++i) ASSERT_NE(t[i], 0) << "tile " << i / 256;
    // The pointer's tip is its top-left pixel, around it the pointer is see-through.
    EXPECT_NE(t[80 * 256], 0);
    // The top-right and bottom-right corners, offsets 15 and 255 of the tile, must be 0, the
    // see-through value.
    EXPECT_EQ(t[80 * 256 + 15], 0);
    EXPECT_EQ(t[80 * 256 + 15 * 16 + 15], 0);
    // Every animated tile changes when it animates.
    auto differ = [&](int a, int b) { return std::memcmp(t + a * 256, t + b * 256, 256) != 0; };
    EXPECT_TRUE(differ(12, 79));
    // Tiles 16 to 30 are paired with tiles 64 to 78.
    for (int f = 16; f <= 30; ++f) EXPECT_TRUE(differ(f, f + 48)) << f;
    auto rows_differ = [&](int tile, int r1, int r2) {
        return std::memcmp(t + tile * 256 + r1 * 16, t + tile * 256 + r2 * 16, 16) != 0;
    };
    EXPECT_TRUE(rows_differ(6, 3, 4));
    EXPECT_TRUE(rows_differ(7, 1, 2));
    EXPECT_TRUE(rows_differ(11, 2, 3));
    for (int flow : FLOW_TILES) {
        int changed = 0;
        // Flowing turns a tile's rows down with wrap-around, so a row that equals its neighbour
        // shows no change. At least 8 of the 16 neighbouring pairs, counting row 15 with row 0,
        // must differ.
        for (int r = 0; r < 16; ++r) changed += rows_differ(flow, r, (r + 1) % 16);
        EXPECT_GE(changed, 8) << "tile " << flow << " visibly flows";
    }
    // The pointers after 80 are all different pictures, each with its hot spot
    // (the top-left pixel) drawn.
    std::set<std::string> pointers;
    for (int p = 80; p <= 118; ++p) {
        pointers.insert(std::string(t + p * 256, t + p * 256 + 256));
        // Pointers 81 and 82 are exempt from the top-left check but still count among the 39
        // distinct pictures.
        if (p != 81 && p != 82) {
            EXPECT_NE(t[p * 256], 0) << "pointer " << p;
        }
    }
    EXPECT_EQ(pointers.size(), 39u);
}

TEST_F(DataSet, CgaShapesSurviveLoadAndSaveAndUseTwoColoursOrMore) {
    game_dir = "game\\";
    // Read before anything is loaded, because tiles_save_cga writes over this file. Loading and
    // saving without an edit must give back the same bytes.
    Bytes before = read_file(dir / "game/shapes.vrw");
    tiles_load_cga();
    for (int t = 0; t < 80; ++t) {
        std::set<uint8_t> used(tiles.begin() + t * 256, tiles.begin() + t * 256 + 256);
        EXPECT_GE(used.size(), 2u) << "CGA tile " << t << " is one flat colour";
    }
    EXPECT_TRUE(tiles_save_cga());
    EXPECT_EQ(read_file(dir / "game/shapes.vrw"), before);
}

TEST_F(DataSet, NamesFillEightySlotsWithDistinctNames) {
    Bytes text = entry("tilename.dvn");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 80);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 0);
    EXPECT_EQ(text.back(), '\n');
    ASSERT_EQ(tiles_load_names(), 0);
    std::set<std::string> names;
    for (int t = 0; t < 80; ++t) {
        std::string name = tile_names[t].data();
        ASSERT_GE(name.size(), 2u) << t;
        EXPECT_LT(name.size(), 30u) << t; // under 29 characters and the line feed
        // tile_names keeps the line feed, so a name cut short by the reader would lack it. The
        // longest name allowed is 28 characters, 29 with the line feed.
        EXPECT_EQ(name.back(), '\n') << t << " read as one whole line";
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 80u);
}

TEST_F(DataSet, ConfigurationPointsTheEditorAtTheGameFolder) {
    EXPECT_EQ(v3test::read_file(dir / "v3maped.cfg"),
              (Bytes{'g', 'a', 'm', 'e', '\\', '\n', 'y', 'e', 's', '\n', 'n', 'o', 'n', 'e', '\n',
                     '1', '0', '\n'}));
    // The four lines come back as the folder, sound on for "yes", music off for "none", and a
    // frame limit of 10.
    config_path = "v3maped.cfg";
    app_read_config();
    EXPECT_EQ(game_dir, "game\\");
    EXPECT_EQ(sound_on, 1);
    EXPECT_EQ(music_on, 0);
    EXPECT_EQ(editor.frame_limiter, 10);
    // The relative folder joins into a path the editor opens from its data folder.
    EXPECT_EQ(map_load("aldmere.vrw"), 0);
    // config_path is a global that outlives the fixture, so the default is put back for later
    // tests.
    config_path = DEFAULT_CONFIG_PATH;
}

TEST(Generator, SameSourcesGiveTheSameBytes) {
    TempDir a, b;
    // Two runs into separate folders from the same assets; any dependence on the output path or on
    // leftover state would show as differing bytes.
    for (const TempDir* d : {&a, &b}) {
        auto r = v3test::run(build_dir() + "/v3gen",
                             {"--assets=" + source_dir() + "/assets", "--out=" + (*d / "data"),
                              "--docs=" + (*d / "docs")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(a.path)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), a.path);
        EXPECT_EQ(read_file(e.path().string()), read_file(b / rel.string())) << rel;
        // rfind with position 0 tests whether the path starts with "data/", and substr(5) then
        // strips those five characters to find the build's copy.
        if (rel.string().rfind("data/", 0) == 0) {
            EXPECT_EQ(read_file(e.path().string()),
                      read_file(data_dir() + "/" + rel.string().substr(5)))
                << rel << " differs from the build's copy";
        }
        // The pictures committed in docs/ are what the sources make now.
        if (rel.string().rfind("docs/", 0) == 0) {
            EXPECT_EQ(read_file(e.path().string()), read_file(source_dir() + "/" + rel.string()))
                << rel
                << " is out of date: refresh it with build/v3gen --assets=assets --out=/tmp/v3data "
                   "--docs=docs";
        }
        ++files;
    }
    // Guards against a walk that compares next to nothing: twelve maps, shapes.vrw, the database
    // and the configuration already make 15 files.
    EXPECT_GE(files, 16);
    // The database rewrite leaves nothing behind.
    EXPECT_FALSE(fs::exists(a / "data/DVLBTEMP.$$$"));
}

TEST(Generator, BrokenSourcesAreReportedWithFileAndLine) {
    struct Case {
        const char* file; // under assets/
        const char* from; // text replaced (first occurrence)
        const char* to;
        const char* message; // expected in the error output
    };
    // Each case makes one edit that breaks one rule. In the bar case a quarter is 480 ticks: e5/4,
    // g5, a5/4. and g5/8 make 480 + 480 + 720 + 240 = 1920, and the edited bar makes 3 x 480 =
    // 1440. An empty replacement deletes the text.
    const Case cases[] = {
        {"tiles/00-terrain.txt", "DDDDEDDDDDDDDDDD\n", "DDDDEDDDDDDDDDD\n",
         "00-terrain.txt:20: a grid row is 16 characters"},
        {"tiles/00-terrain.txt", "DDDDEDDDDDDDDDDD\n", "DDDDEDDDDDDDDDD?\n",
         "character '?' is not in the legend"},
        {"tiles/00-terrain.txt", "tile 2 Grass", "tile 2 Grass of the wide plains, green and lush",
         "name longer than 28 characters"},
        {"tiles/00-terrain.txt", "legend g grass:7  0", "legend g grass:16 0",
         "unknown colour grass:16"},
        {"tiles/40-pointers.txt", "copy 118 91", "copy 117 91", "tile 117 is given twice"},
        {"palette.txt", "colour 15 ffffff", "colour 14 ffffff", "entry 14 set twice"},
        {"palette.txt", "colour 15 ffffff", "", "palette entry 15 is not set"},
        {"palette.txt", "ramp stone  16", "ramp slate  16", "ramp stone must start at entry 16"},
        {"font.txt", "glyph 127", "glyph 126", "glyph 126 given twice"},
        {"music/07-wandering.txt", "e5/4 g5 a5/4. g5/8 |", "e5/4 g5 a5/4 |",
         "07-wandering.txt: line 15: a bar of 1440 ticks, the meter wants 1920"},
        {"music/07-wandering.txt", "e5/4 g5 a5/4.", "e5/4 h5 a5/4.", "bad note h5"},
        {"music/07-wandering.txt", "title Wandering", "title Roaming",
         "track 7 is called \"Wandering\""},
        {"music/07-wandering.txt", "form a b a b", "form a", "a track lasts at least a minute"},
        {"music/07-wandering.txt", "track 7", "track 6", "track 6 given twice"},
        {"music/11-lament.txt", "track 11", "track 15", "track wants a number 0..14"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::copy(source_dir() + "/assets", dir / "assets", fs::copy_options::recursive);
        std::string path = dir / ("assets/" + std::string(c.file));
        Bytes bytes = read_file(path);
        std::string text(bytes.begin(), bytes.end());
        size_t at = text.find(c.from);
        // If an asset is reworded so that the text to replace is gone, the test stops here instead
        // of running the generator on unbroken sources.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        ASSERT_TRUE(v3test::write_text(path, text));
        auto r = v3test::run(build_dir() + "/v3gen",
                             {"--assets=" + (dir / "assets"), "--out=" + (dir / "out")});
        // Broken sources give status 1 and a wrong command line gives 2, as the last check shows.
        // The database must not appear after a failure.
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out/v3maped.ndb")) << c.message;
    }
    auto r = v3test::run(build_dir() + "/v3gen", {"--out=x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: v3gen"), std::string::npos);
}

TEST(Editor, StartsOnTheGeneratedDataAndShowsTheWorld) {
    TempDir dir;
    fs::copy(data_dir(), dir.path, fs::copy_options::recursive);
    // The picture is taken at frame 60 and the quit key follows at frame 61, so the shot comes
    // before the editor ends.
    ASSERT_TRUE(v3test::write_text(dir / "script.txt", "@f60 shot world.png\n@f61 key ctrl-q\n"));
    auto r = v3test::run(build_dir() + "/v3maped",
                         {"--headless", "--script=script.txt", "--shots=" + dir.path, "-skip"},
                         dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    v3test::IndexedImage shot;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "world.png", shot));
    std::set<uint8_t> colours;
    // The map view is sampled from row 8 down, below the menu bar, and in columns 0 to 287.
    for (int y = 8; y < 200; ++y)
        for (int x = 0; x < 288; ++x) colours.insert(shot.at(x, y));
    EXPECT_GE(colours.size(), 24u) << "the map view shows the tiles in their colours";
    // The menu bar's text is drawn with the generated font.
    std::set<uint8_t> bar;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x) bar.insert(shot.at(x, y));
    // A bar without text would be one flat colour; a second colour means that something was drawn
    // on it.
    EXPECT_GE(bar.size(), 2u);
}
