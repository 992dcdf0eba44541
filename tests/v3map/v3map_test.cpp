// v3map_test.cpp -- the map tool as a user runs it: the twelve maps through
// Tiled and back byte for byte, pictures against Tiled's own renderer, maps
// converted by Tiled itself to other layer encodings, the Tiled maps a map
// file cannot hold, diff's statuses, the render options and DOS names.
#include "tests/support/support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using v3test::read_file;
using v3test::RunResult;
using v3test::TempDir;

// The order matters to the encodings test, which hands out its three formats by position in this
// list: with twelve names each format gets four maps, the first going to tmx-base64, the second to
// tmx-zlib, the third to tmx-gzip.
constexpr const char* MAPS[] = {"aldmere.vrw", "oscalun.vrw", "regent.vrw",  "morvath.vrw",
                                "hgt.vrw",     "ember.vrw",   "gallows.vrw", "fiend.vrw",
                                "willow.vrw",  "ashen.vrw",   "watch-e.vrw", "watch-w.vrw"};
// Absolute paths, since have() checks them as files and run_qt() passes them on to env as they
// stand.
constexpr const char* TMXRASTERIZER = "/usr/bin/tmxrasterizer";
constexpr const char* TILED = "/usr/bin/tiled";

// The built program runs as a separate process, so the tests see what a user sees: exit status,
// standard output, standard error and the files left behind.
std::string tool() {
    return v3test::build_dir() + "/v3map";
}
std::string data() {
    return v3test::build_dir() + "/data";
}
// These are the built game files themselves. The tests read them and direct their own output to a
// TempDir; a test that needs a spoiled or changed map writes a copy there first.
std::string game(const std::string& map) {
    return data() + "/game/" + map;
}

// v3map with the built database, working in `dir` (where it leaves its
// temporary files while it runs).
RunResult v3map(const TempDir& dir, std::vector<std::string> args) {
    // The option goes after the caller's arguments, so even an empty argument list reaches the
    // tool with --db present. Tests that need another database call v3test::run themselves, as
    // expect_every_command_fails does.
    args.push_back("--db=" + data() + "/v3maped.ndb");
    return v3test::run(tool(), args, dir.path);
}

std::string text_of(const std::string& path) {
    Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A PNG of any kind as 8-bit RGB; empty when it cannot be read.
struct RgbImage {
    // Both stay 0 until the whole picture has been decoded, so a caller that checks the width
    // before touching rgb also catches a failed read.
    int width = 0, height = 0;
    Bytes rgb;
};
// libpng's simplified reader works in two steps: the first reads the header, the second decodes
// into the format asked for in between. Asking for plain RGB makes a palette picture and a
// true-colour one comparable byte by byte.
RgbImage read_rgb(const std::string& path) {
    RgbImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on png.format as well as on the dimensions, so the format must be set
    // first. A 1024 x 1024 map picture takes 1024 * 1024 * 3 = 3145728 bytes.
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without padding, which the callers' offsets of (y *
    // width + x) * 3 rely on.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        image.rgb.clear();
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

// Tiled's programs without a display, their settings kept in `dir`.
RunResult run_qt(const TempDir& dir, const std::string& program,
                 const std::vector<std::string>& args) {
    // env takes NAME=value words up to the first word that is not one, and runs that as the
    // program, so the settings must stand before `program` and its arguments after it.
    // XDG_CONFIG_HOME also decides where Tiled looks for extensions, which the encodings test
    // uses.
    std::vector<std::string> all = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.path,
                                    "XDG_RUNTIME_DIR=" + dir.path, "HOME=" + dir.path, program};
    all.insert(all.end(), args.begin(), args.end());
    return v3test::run("/usr/bin/env", all, dir.path);
}

// A missing program fails the test instead of skipping it. ADD_FAILURE records the failure without
// returning, so the caller must leave the test itself when the answer is false.
bool have(const char* program) {
    if (v3test::file_exists(program)) return true;
    ADD_FAILURE() << program << " is missing (tools/setup.sh --test installs Tiled)";
    return false;
}

// ------------------------------------------------------------ round trips

TEST(V3mapTiled, EveryMapExportsAndImportsByteForByte) {
    // One folder serves the whole loop and its files are overwritten map after map. From the
    // second map on, back.vrw already exists when import runs, so a tail taken from the replaced
    // file instead of the Tiled map would show wherever two maps' tails differ.
    TempDir dir;
    for (const char* map : MAPS) {
        SCOPED_TRACE(map);
        RunResult r = v3map(dir, {"export", game(map), dir / "m.tmx"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = v3map(dir, {"import", dir / "m.tmx", dir / "back.vrw"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Whole files are compared: the 4096 cell bytes and the 552 bytes of game data after them.
        EXPECT_EQ(read_file(dir / "back.vrw"), read_file(game(map)));
        // Nothing left behind in the working folder but what was asked for.
        EXPECT_FALSE(v3test::file_exists(dir / "$v3TEMP$.TMP"));
        EXPECT_FALSE(v3test::file_exists(dir / "v3maped.pal"));
    }
    // The tile set beside the map: names as properties, the figures and the
    // ship as two-frame animations.
    std::string tsx = text_of(dir / "m-tiles.tsx");
    // The sheet holds 16 tiles across and 5 down at 16 pixels each: 256 x 80 pixels for 80 tiles.
    // The files looked at from here on are those of the last map exported.
    EXPECT_NE(tsx.find("<image source=\"m-tiles.png\" width=\"256\" height=\"80\"/>"),
              std::string::npos);
    EXPECT_NE(tsx.find("<property name=\"name\" value=\"Deep water\"/>"), std::string::npos);
    // The search text spans the line break and its indentation, so it proves that the two frames
    // follow each other directly, and it also depends on the exact layout of the written XML.
    EXPECT_NE(tsx.find("<frame tileid=\"12\" duration=\"2000\"/>\n   <frame tileid=\"79\""),
              std::string::npos);
    // The last figure: tile 30 pairs with 30 + 48 = 78, the same rule the animation test applies
    // to tiles 16 to 30.
    EXPECT_NE(tsx.find("<frame tileid=\"30\" duration=\"2000\"/>\n   <frame tileid=\"78\""),
              std::string::npos);
    std::string tmx = text_of(dir / "m.tmx");
    // With a first id of 1 a cell's id in the Tiled map is its tile number plus 1, which leaves 0
    // free for an empty cell.
    EXPECT_NE(tmx.find("<tileset firstgid=\"1\" source=\"m-tiles.tsx\"/>"), std::string::npos);
    EXPECT_NE(tmx.find("<data encoding=\"csv\">"), std::string::npos);
}

TEST(V3mapTiled, PicturesMatchTiledsRendererPixelForPixel) {
    if (!have(TMXRASTERIZER)) return;
    TempDir dir;
    for (const char* map : MAPS) {
        SCOPED_TRACE(map);
        ASSERT_EQ(v3map(dir, {"export", game(map), dir / "m.tmx"}).status, 0);
        ASSERT_EQ(v3map(dir, {"render", game(map), dir / "ours.png"}).status, 0);
        RunResult r = run_qt(dir, TMXRASTERIZER, {dir / "m.tmx", dir / "tiled.png"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        RgbImage ours = read_rgb(dir / "ours.png"), tiled = read_rgb(dir / "tiled.png");
        // 64 cells of 16 pixels make 1024. The four checks must be fatal and come before the
        // comparison: std::mismatch is given no end for the second picture and would run past a
        // shorter one, and a picture that failed to load has width 0.
        ASSERT_EQ(ours.width, 1024);
        ASSERT_EQ(ours.height, 1024);
        ASSERT_EQ(tiled.width, 1024);
        ASSERT_EQ(tiled.height, 1024);
        auto [a, b] = std::mismatch(ours.rgb.begin(), ours.rgb.end(), tiled.rgb.begin());
        // The byte offset divided by 3 is the pixel number; its remainder by 1024 is the column
        // and its quotient the row. Offset 3075 is pixel 1025, reported as 1, 1.
        EXPECT_TRUE(a == ours.rgb.end())
            << "first different pixel at " << (a - ours.rgb.begin()) / 3 % 1024 << ", "
            << (a - ours.rgb.begin()) / 3 / 1024;
    }
}

TEST(V3mapTiled, FiguresAndTheShipShowTheirSecondFramesInTiled) {
    if (!have(TMXRASTERIZER)) return;
    TempDir dir;
    ASSERT_EQ(v3map(dir, {"export", game("oscalun.vrw"), dir / "m.tmx"}).status, 0);
    // Three seconds on, every animated cell shows its other frame.
    RunResult r = run_qt(dir, TMXRASTERIZER,
                         {"--advance-animations", "3000", dir / "m.tmx", dir / "later.png"});
    // Frames last 2000 ms, so 3000 ms falls in the middle of the second one, well away from either
    // change of frame.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    RgbImage later = read_rgb(dir / "later.png"), sheet = read_rgb(dir / "m-tiles.png");
    ASSERT_EQ(later.width, 1024);
    ASSERT_EQ(sheet.width, 256);
    Bytes map = read_file(game("oscalun.vrw"));
    // Counts the cells that should have changed frame. Without the check after the loop, a map
    // with no animated tile would pass while proving nothing about animation.
    int animated = 0;
    for (int i = 0; i < 4096; ++i) {
        // A cell byte is the tile number times 4, and cells are stored row by row: i = 130 is x =
        // 2, y = 2.
        int t = map[i] / 4, x = i % 64, y = i / 64;
        // The expected second frames: tile 12 becomes 79, tiles 16 to 30 become 64 to 78, and
        // other tiles stay as they are. The numbers repeat the export's animation pairs, so a
        // change there must be made here too.
        int shown = t == 12 ? 79 : (t >= 16 && t <= 30) ? t + 48 : t;
        if (shown != t) ++animated;
        for (int row = 0; row < 16; ++row) {
            // Start of one pixel row of the cell in the 1024-wide picture, in bytes. Cell (2, 1),
            // row 0, begins at (16 * 1024 + 32) * 3 = 49248.
            auto cell = later.rgb.begin() + ((y * 16 + row) * 1024 + x * 16) * 3;
            // The same for the 256-wide sheet. Tile 79 sits in column 79 % 16 = 15 and row 79 / 16
            // = 4, so its corner is at x = 240, y = 64; the division has to come before the
            // multiplication to drop the column.
            auto tile = sheet.rgb.begin() + ((shown / 16 * 16 + row) * 256 + shown % 16 * 16) * 3;
            // 48 bytes are the 16 RGB pixels of one row of a cell.
            ASSERT_TRUE(std::equal(cell, cell + 48, tile)) << "cell " << x << ", " << y;
        }
    }
    EXPECT_GT(animated, 0); // the world has ships and creatures
}

// A Tiled extension whose export formats are Tiled's own TMX writer with
// another layer data format: Tiled's --export-map rewrites the map with it.
constexpr char ENCODINGS_SCRIPT[] = R"(
function copyIn(format) {
    return function(map, fileName) {
        var copy = new TileMap();
        copy.setSize(map.width, map.height);
        copy.setTileSize(map.tileWidth, map.tileHeight);
        copy.orientation = map.orientation;
        copy.setProperties(map.properties());
        for (var t of map.tilesets) copy.addTileset(t);
        for (var i = 0; i < map.layerCount; ++i) {
            var from = map.layerAt(i);
            var layer = new TileLayer(from.name);
            layer.width = from.width;
            layer.height = from.height;
            var edit = layer.edit();
            for (var y = 0; y < from.height; ++y)
                for (var x = 0; x < from.width; ++x)
                    edit.setTile(x, y, from.tileAt(x, y), from.flagsAt(x, y));
            edit.apply();
            copy.addLayer(layer);
        }
        copy.layerDataFormat = format;
        return tiled.mapFormat("tmx").write(copy, fileName);
    };
}
tiled.registerMapFormat("tmx-base64", {name: "TMX base64", extension: "tmx",
                                       write: copyIn(TileMap.Base64)});
tiled.registerMapFormat("tmx-zlib", {name: "TMX base64 zlib", extension: "tmx",
                                     write: copyIn(TileMap.Base64Zlib)});
tiled.registerMapFormat("tmx-gzip", {name: "TMX base64 gzip", extension: "tmx",
                                     write: copyIn(TileMap.Base64Gzip)});
)";

TEST(V3mapTiled, MapsTiledRewroteInOtherEncodingsImportByteForByte) {
    if (!have(TILED)) return;
    TempDir dir;
    // run_qt() sets XDG_CONFIG_HOME to the folder itself, so Tiled finds its extensions under
    // tiled/extensions there. The script must be in place before Tiled starts.
    ASSERT_TRUE(std::filesystem::create_directories(dir.path + "/tiled/extensions"));
    ASSERT_TRUE(v3test::write_text(dir / "tiled/extensions/encodings.js", ENCODINGS_SCRIPT));
    // Each format is paired with the opening data tag it must produce. Finding that tag in Tiled's
    // output proves the layer really was rewritten in the encoding, and not left in the CSV that
    // export wrote.
    struct {
        const char* format;
        const char* data;
    } encodings[] = {{"tmx-base64", "<data encoding=\"base64\">"},
                     {"tmx-zlib", "<data encoding=\"base64\" compression=\"zlib\">"},
                     {"tmx-gzip", "<data encoding=\"base64\" compression=\"gzip\">"}};
    int n = 0;
    for (const char* map : MAPS) {
        // Takes the formats in turn: maps 0, 3, 6 and 9 go out as tmx-base64, the next ones along
        // as tmx-zlib and tmx-gzip.
        const auto& encoding = encodings[n++ % 3];
        SCOPED_TRACE(std::string(map) + " " + encoding.format);
        ASSERT_EQ(v3map(dir, {"export", game(map), dir / "m.tmx"}).status, 0);
        // Removes the previous map's result, so that a Tiled run which ends with status 0 but
        // writes nothing cannot leave an older file to be taken for the new one.
        std::remove((dir / "tiled.tmx").c_str());
        RunResult r =
            run_qt(dir, TILED, {"--export-map", encoding.format, dir / "m.tmx", dir / "tiled.tmx"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string tmx = text_of(dir / "tiled.tmx");
        ASSERT_NE(tmx.find(encoding.data), std::string::npos) << tmx.substr(0, 2000);
        r = v3map(dir, {"import", dir / "tiled.tmx", dir / "back.vrw"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The bytes after the cells have to survive Tiled's rewrite as well as the cells do; the
        // script's copying of the map properties matters for them.
        EXPECT_EQ(read_file(dir / "back.vrw"), read_file(game(map)));
    }
}

// ------------------------------------------------------------ import rules

// A Tiled map in CSV made in the test: tile ids (gids) for the 4096 cells.
struct TmxSource {
    // Left as they are, the fields describe a map that import accepts, so a test changes just the
    // field it is about and any refusal comes from that change.
    int width = 64, height = 64;
    int first_gid = 1;
    // 64 bits wide, so that ids too large for the format can be written as well. The count does
    // not follow width and height: a test that changes the size must resize the list itself.
    std::vector<uint64_t> gids = std::vector<uint64_t>(4096, 3);
    int layers = 1;
    std::string tail_property; // "" none
    // Goes into the data tag word for word. An empty string leaves a bare tag, the form whose
    // content is a list of tile elements.
    std::string data_attributes = "encoding=\"csv\"";
    std::string data; // "" the gids in CSV
    int groups = 0;   // groups nested around the layers
    std::string text() const {
        std::string csv;
        // A comma goes between ids and a line break after the last, so 4096 ids are joined by 4095
        // commas with no empty entry at the end.
        for (size_t i = 0; i < gids.size(); ++i)
            csv += std::to_string(gids[i]) + (i + 1 < gids.size() ? "," : "\n");
        std::string t = "<?xml version=\"1.0\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
                        "width=\"" +
                        std::to_string(width) + "\" height=\"" + std::to_string(height) +
                        "\" tilewidth=\"16\" tileheight=\"16\">\n";
        if (!tail_property.empty())
            t += " <properties><property name=\"tail\" value=\"" + tail_property +
                 "\"/></properties>\n";
        // The tile count stays at 80 whatever the ids are, so tiles 64 to 79 exist in the tile set
        // even though a map file cannot hold them.
        t += " <tileset firstgid=\"" + std::to_string(first_gid) +
             "\" name=\"t\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"80\" columns=\"16\"/>\n";
        for (int g = 0; g < groups; ++g) t += "<group>";
        // Every layer gets the same content; with more than one layer only their number is wrong,
        // not their cells.
        for (int l = 0; l < layers; ++l)
            t += " <layer id=\"" + std::to_string(l + 1) + "\" name=\"l\" width=\"" +
                 std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">\n  <data " +
                 data_attributes + ">\n" + (data.empty() ? csv : data) + "</data>\n </layer>\n";
        // Closes as many groups as were opened, so the text remains well-formed XML at any depth.
        for (int g = 0; g < groups; ++g) t += "</group>";
        return t + "</map>\n";
    }
};

// Changes one cell of an otherwise acceptable map, which makes the cell named in the message
// predictable: (5, 2) is entry 2 * 64 + 5 = 133. With the default first id of 1, the tile is the
// id minus 1.
TmxSource with_gid(int x, int y, uint64_t gid) {
    TmxSource s;
    s.gids[static_cast<size_t>(y) * 64 + x] = gid;
    return s;
}

TEST(V3mapImport, RefusesWhatAMapFileCannotHoldAndWritesNothing) {
    struct Case {
        const char* what;
        TmxSource source;
        const char* message;
    };
    std::vector<Case> cases;
    // Id 65 is tile 64, the first that does not fit: a cell stores tile * 4 in one byte, and 63 *
    // 4 = 252 fits where 64 * 4 = 256 does not.
    cases.push_back({"tile 64", with_gid(5, 2, 65), "cell (5, 2) holds tile 64 of the tile set"});
    {
        TmxSource s = with_gid(7, 0, 2); // below the tile set's first id 3
        // The default id 3 now means tile 0 and is valid, so the single id 2, which gives 2 - 3 =
        // -1, is the only fault in the map.
        s.first_gid = 3;
        cases.push_back({"below the first id", s, "cell (7, 0) holds tile -1"});
    }
    // In the Tiled format an id of 0 means that no tile is placed, and a map file has no way to
    // say that.
    cases.push_back({"empty cell", with_gid(0, 9, 0), "cell (0, 9) is empty"});
    // The highest bit of an id is a flip flag. The bits below it give id 1, a valid tile, so a
    // reader that merely masked the flag off would accept this map.
    cases.push_back({"flipped", with_gid(3, 1, 0x80000001u), "cell (3, 1) is flipped or rotated"});
    // Another flag bit, this one above id 4, again a valid tile underneath. The last cell of the
    // map is used, so the check has to reach the end of the list.
    cases.push_back(
        {"rotated (hexagonal)", with_gid(63, 63, 0x10000004u), "cell (63, 63) is flipped"});
    // The value is 2 to the power of 32, whose low 32 bits are 0. Cut to 32 bits it would pass for
    // an empty cell, and the expected message tells the two apart.
    cases.push_back({"id beyond 32 bits", with_gid(1, 1, 0x100000000u),
                     "no tile id of at most 32 bits at cell (1, 1)"});
    {
        TmxSource s;
        s.width = 32;
        // The list shrinks to 32 * 64 = 2048 ids to agree with the declared width, so the map's
        // size is what gets refused and not a wrong count of cells.
        s.gids.resize(32 * 64);
        cases.push_back({"32 x 64", s, "the map is 32 x 64 cells; a map file holds 64 x 64"});
    }
    {
        TmxSource s;
        s.layers = 2;
        cases.push_back({"two layers", s, "the map has 2 tile layers; a map file holds one"});
    }
    {
        TmxSource s;
        // The declared size stays 64 x 64, so here it is the number of ids that disagrees.
        s.gids.pop_back();
        cases.push_back({"4095 cells", s, "the layer holds 4095 cells"});
    }
    {
        TmxSource s;
        s.data_attributes = "encoding=\"base64\" compression=\"zstd\"";
        s.data = "KLUv/QBYAAA=";
        cases.push_back({"zstd", s, "compression \"zstd\" is not read here"});
    }
    {
        TmxSource s;
        s.data_attributes = "encoding=\"base64\" compression=\"zlib\"";
        s.data = "eJzT0AAAAAA=";
        cases.push_back({"broken zlib", s, "zlib data is broken or cut short"});
    }
    {
        TmxSource s;
        // Four hexadecimal digits are 2 bytes; a full tail takes 552 * 2 = 1104 digits.
        s.tail_property = "00ff";
        cases.push_back({"short tail", s, "the map property \"tail\" is not 552 bytes"});
    }

    {
        TmxSource s;
        // Far over the limit of 100. The nesting must end in the ordinary refusal with status 1,
        // like the other cases, and not in a crash of the reader.
        s.groups = 53000;
        cases.push_back({"groups nested 53000 deep", s, "groups nest more than 100 deep"});
    }

    TempDir dir;
    const Bytes old_map = read_file(game("hgt.vrw"));
    {
        // Groups as deep as a map may have them import.
        TmxSource s;
        // Exactly the limit that the refusal message names, so an off-by-one in the depth check
        // would show here.
        s.groups = 100;
        ASSERT_TRUE(v3test::write_text(dir / "deep.tmx", s.text()));
        EXPECT_EQ(v3map(dir, {"import", dir / "deep.tmx", dir / "deep.vrw"}).status, 0);
    }
    // Each source is imported twice: over an existing map, which must keep its bytes, and to a new
    // name, which must not appear.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(v3test::write_text(dir / "in.tmx", c.source.text()));
        // Written afresh for every case, so one that wrongly changed the file cannot make the
        // later ones fail too.
        ASSERT_TRUE(v3test::write_file(dir / "old.vrw", old_map));
        RunResult r = v3map(dir, {"import", dir / "in.tmx", dir / "old.vrw"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "old.vrw"), old_map);
        r = v3map(dir, {"import", dir / "in.tmx", dir / "new.vrw"});
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(v3test::file_exists(dir / "new.vrw"));
    }

    // Not a Tiled map at all.
    ASSERT_TRUE(v3test::write_text(dir / "in.tmx", "<map width=\"64\""));
    // The text breaks off inside its first tag, so parsing itself fails. The next input is
    // well-formed XML with another root element and must get a different message.
    RunResult r = v3map(dir, {"import", dir / "in.tmx", dir / "new.vrw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not an XML file"), std::string::npos) << r.err;
    ASSERT_TRUE(v3test::write_text(dir / "in.tmx", "<tileset/>"));
    r = v3map(dir, {"import", dir / "in.tmx", dir / "new.vrw"});
    EXPECT_NE(r.err.find("not a Tiled map"), std::string::npos) << r.err;
}

TEST(V3mapImport, TheTailComesFromThePropertyElseTheOldFileElse255s) {
    TempDir dir;
    TmxSource s;
    // Ids 1 to 64 repeat along each row, so a cell's tile equals its column and every tile a map
    // file can hold occurs.
    for (size_t i = 0; i < s.gids.size(); ++i) s.gids[i] = 1 + i % 64;
    Bytes cells(4096);
    // The expected bytes are worked out here without the tool: column 0 gives 0, column 63 gives
    // 63 * 4 = 252.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>(i % 64 * 4);

    // The property: any 552 bytes, in either case of hexadecimal.
    std::string hex;
    Bytes tail(552);
    for (size_t i = 0; i < tail.size(); ++i) {
        // The value wraps at 256 (i = 37 gives 260, stored as 4). As 7 is odd and there are more
        // than 256 steps, every byte value occurs in the tail.
        tail[i] = static_cast<uint8_t>(i * 7 + 1);
        char two[3];
        // Even positions are written in lower case and odd ones in upper: i = 2 gives 0f, i = 11
        // gives 4E. The buffer holds two digits and the terminating zero, enough for any byte.
        std::snprintf(two, sizeof two, i % 2 ? "%02X" : "%02x", tail[i]);
        hex += two;
    }
    s.tail_property = hex;
    ASSERT_TRUE(v3test::write_text(dir / "in.tmx", s.text()));
    ASSERT_EQ(v3map(dir, {"import", dir / "in.tmx", dir / "a.vrw"}).status, 0);
    Bytes expected = cells;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(read_file(dir / "a.vrw"), expected);

    // No property: the tail of the file being replaced, 255 past its end
    // (a short file is no map of the game: only --force writes over it).
    s.tail_property.clear();
    ASSERT_TRUE(v3test::write_text(dir / "in.tmx", s.text()));
    // 4096 cell bytes and only 4 bytes of tail, all 9.
    Bytes short_old(4100, 9);
    ASSERT_TRUE(v3test::write_file(dir / "b.vrw", short_old));
    ASSERT_EQ(v3map(dir, {"import", "--force", dir / "in.tmx", dir / "b.vrw"}).status, 0);
    expected = cells;
    expected.insert(expected.end(), {9, 9, 9, 9});
    // 4648 is 4096 + 552. After the four bytes kept from the old file, resize fills the remaining
    // 548 with 255.
    expected.resize(4648, 255);
    EXPECT_EQ(read_file(dir / "b.vrw"), expected);

    // No property and no file: all 255.
    ASSERT_EQ(v3map(dir, {"import", dir / "in.tmx", dir / "c.vrw"}).status, 0);
    // c.vrw did not exist before this import, so there is no old tail to keep. The same
    // expectation serves for d.vrw below, which is new as well.
    expected = cells;
    expected.resize(4648, 255);
    EXPECT_EQ(read_file(dir / "c.vrw"), expected);

    // The same cells as XML tiles and as plain base64 (blanks inside allowed).
    std::string xml;
    for (uint64_t gid : s.gids) xml += "<tile gid=\"" + std::to_string(gid) + "\"/>";
    s.data_attributes = "";
    s.data = xml + "\n";
    ASSERT_TRUE(v3test::write_text(dir / "in.tmx", s.text()));
    ASSERT_EQ(v3map(dir, {"import", dir / "in.tmx", dir / "d.vrw"}).status, 0);
    EXPECT_EQ(read_file(dir / "d.vrw"), expected);
}

TEST(V3mapMaps, FilesThatAreNoMapOfTheGameAreRefusedUnlessForced) {
    TempDir dir;
    const Bytes map = read_file(game("willow.vrw"));
    ASSERT_EQ(map.size(), 4648u);
    Bytes cut = map, long_one = map, odd = map;
    cut.resize(4000);
    long_one.push_back(0);
    // Valid cell bytes are multiples of 4, so bit 1 is clear beforehand and setting it breaks the
    // rule without changing byte / 4, the tile. That is why the forced diff can report the maps as
    // equal.
    odd[2 * 64 + 5] |= 2; // cell (5, 2)
    ASSERT_TRUE(v3test::write_file(dir / "cut.vrw", cut));
    ASSERT_TRUE(v3test::write_file(dir / "long.vrw", long_one));
    ASSERT_TRUE(v3test::write_file(dir / "odd.vrw", odd));
    ASSERT_TRUE(v3test::write_file(dir / "good.vrw", map));
    // Makes the Tiled map for the import case below; the refusal there must come from the file
    // being replaced, not from the source.
    ASSERT_EQ(v3map(dir, {"export", dir / "good.vrw", dir / "good.tmx"}).status, 0);

    const std::string size_reason = "it is 4000 bytes; a map file is 4648";
    const std::string bits_reason = "cell (5, 2) is byte " + std::to_string(odd[2 * 64 + 5]) +
                                    ", with low bits set; a map file holds tile * 4 in each cell";
    struct Case {
        std::vector<std::string> args;
        int refused_status; // diff's trouble is 2
        std::string file, reason, outcome;
    };
    // The order matters: the import case comes last because its forced run replaces cut.vrw with a
    // whole map, after which that file would no longer be refused for its size.
    const Case cases[] = {
        {{"render", dir / "cut.vrw", dir / "out.png"},
         1,
         dir / "cut.vrw",
         size_reason,
         "reads it all the same"},
        {{"render", dir / "long.vrw", dir / "out.png"},
         1,
         dir / "long.vrw",
         "it is 4649 bytes; a map file is 4648",
         "reads it all the same"},
        {{"export", dir / "odd.vrw", dir / "out.tmx"},
         1,
         dir / "odd.vrw",
         bits_reason,
         "reads it all the same"},
        {{"diff", dir / "good.vrw", dir / "odd.vrw"},
         2,
         dir / "odd.vrw",
         bits_reason,
         "reads it all the same"},
        {{"import", dir / "good.tmx", dir / "cut.vrw"},
         1,
         dir / "cut.vrw",
         size_reason,
         "writes over it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.file);
        const Bytes before = read_file(c.file);
        RunResult r = v3map(dir, c.args);
        EXPECT_EQ(r.status, c.refused_status);
        // The whole of standard error is compared, so a second message or a changed word fails the
        // test.
        EXPECT_EQ(r.err, "v3map: " + c.file + " is not a map of the game: " + c.reason +
                             " (--force " + c.outcome + ")\n");
        EXPECT_FALSE(v3test::file_exists(dir / "out.png"));
        EXPECT_FALSE(v3test::file_exists(dir / "out.tmx"));
        EXPECT_EQ(read_file(c.file), before);

        std::vector<std::string> forced = c.args;
        forced.push_back("--force");
        r = v3map(dir, forced);
        // Read as the editor reads it (tile = byte / 4), odd.vrw is the same
        // map as good.vrw: diff finds them equal.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The forced run may have written these, and the next case checks that its refused run
        // leaves neither behind. Removing a file that is not there is no error.
        std::filesystem::remove(dir / "out.png");
        std::filesystem::remove(dir / "out.tmx");
    }
    // The forced import wrote a whole map over the short file.
    EXPECT_EQ(read_file(dir / "cut.vrw").size(), 4648u);
}

// ------------------------------------------------------------------ diff

TEST(V3mapDiff, StatusesLikeDiff) {
    TempDir dir;
    Bytes map = read_file(game("willow.vrw"));
    ASSERT_TRUE(v3test::write_file(dir / "a.vrw", map));
    RunResult r = v3map(dir, {"diff", dir / "a.vrw", game("willow.vrw")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    Bytes changed = map;
    // Cells are numbered y * 64 + x, so (10, 3) is byte 202, and tile 5 is stored as 20. The
    // expected count of two relies on willow.vrw holding other tiles in both cells.
    changed[3 * 64 + 10] = 5 * 4; // cell (10, 3) becomes mountains
    changed[63 * 64 + 63] = 0;    // cell (63, 63) deep water
    ASSERT_TRUE(v3test::write_file(dir / "b.vrw", changed));
    r = v3map(dir, {"diff", dir / "a.vrw", dir / "b.vrw"});
    EXPECT_EQ(r.status, 1);
    std::string first = "(10, 3): " + std::to_string(map[3 * 64 + 10] / 4);
    EXPECT_NE(r.out.find(first), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" -> 5 Mountains\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(63, 63): "), std::string::npos) << r.out;
    // The text joins the line for (63, 63) to the count, which proves that the last cell is listed
    // last and the count follows it directly.
    EXPECT_NE(r.out.find("-> 0 Deep water\n2 cells differ\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("game data"), std::string::npos);

    // Only the game data after the cells.
    Bytes tail_only = map;
    // Byte 4600 lies past the 4096 cells, at position 504 of the 552-byte tail. Flipping one bit
    // changes exactly one byte.
    tail_only[4600] ^= 1;
    ASSERT_TRUE(v3test::write_file(dir / "c.vrw", tail_only));
    r = v3map(dir, {"diff", dir / "a.vrw", dir / "c.vrw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "the game data after the cells differs (1 of 552 bytes)\n");

    // Status 2 keeps trouble apart from 1, which means that the maps differ. A missing second name
    // counts as trouble too.
    r = v3map(dir, {"diff", dir / "a.vrw", dir / "missing.vrw"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read the map"), std::string::npos) << r.err;
    EXPECT_EQ(v3map(dir, {"diff", dir / "a.vrw"}).status, 2);
}

// ------------------------------------------------------------------ render

TEST(V3mapRender, ScaleGridAndTileSources) {
    TempDir dir;
    ASSERT_EQ(v3map(dir, {"render", game("ember.vrw"), dir / "one.png"}).status, 0);
    v3test::IndexedImage one, two, grid, cga;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "one.png", one));
    ASSERT_EQ(one.width, 1024);

    ASSERT_EQ(v3map(dir, {"render", "--scale=2", game("ember.vrw"), dir / "two.png"}).status, 0);
    ASSERT_TRUE(v3test::read_indexed_png(dir / "two.png", two));
    ASSERT_EQ(two.width, 2048);
    ASSERT_EQ(two.height, 2048);
    // Samples 56 rows of 158 pixels instead of four million. The odd steps land on both halves of
    // the doubled pixels, and the halved coordinates round down, so pixels 2n and 2n + 1 must both
    // show pixel n.
    for (int y = 0; y < 2048; y += 37)
        for (int x = 0; x < 2048; x += 13) ASSERT_EQ(two.at(x, y), one.at(x / 2, y / 2));
    EXPECT_EQ(two.palette, one.palette);

    // The grid inverts each cell's left column and top row in colour 15;
    // where they cross the pixel is inverted twice.
    ASSERT_EQ(v3map(dir, {"render", game("ember.vrw"), dir / "grid.png", "--grid"}).status, 0);
    ASSERT_TRUE(v3test::read_indexed_png(dir / "grid.png", grid));
    // Four pixels cover the cases: the crossing of both lines, where x ^ 15 ^ 15 is x again; the
    // left column alone; the top row alone; and one pixel below the top row, which stays as it
    // was.
    EXPECT_EQ(grid.at(16, 16), one.at(16, 16));
    EXPECT_EQ(grid.at(16, 20), one.at(16, 20) ^ 15);
    EXPECT_EQ(grid.at(21, 32), one.at(21, 32) ^ 15);
    EXPECT_EQ(grid.at(21, 33), one.at(21, 33));

    // The game's CGA shapes: only the four CGA colours.
    ASSERT_EQ(
        v3map(dir, {"render", game("ember.vrw"), dir / "cga.png", "--cga=" + game("shapes.vrw")})
            .status,
        0);
    ASSERT_TRUE(v3test::read_indexed_png(dir / "cga.png", cga));
    // The cast makes a failure print the colour as a number; a uint8_t would be printed as a
    // character.
    for (uint8_t p : cga.pixels) ASSERT_TRUE(p == 0 || p == 11 || p == 13 || p == 15) << int(p);

    // A 256-colour tile file of its own: all of tile 0 colour 7, the rest 0.
    Bytes tiles(30481, 0);
    // Tile 0 takes the first 16 * 16 = 256 bytes, one per pixel.
    std::fill(tiles.begin(), tiles.begin() + 256, 7);
    ASSERT_TRUE(v3test::write_file(dir / "own.v00", tiles));
    ASSERT_EQ(
        v3map(dir, {"render", game("aldmere.vrw"), dir / "own.png", "--tiles=" + (dir / "own.v00")})
            .status,
        0);
    v3test::IndexedImage own;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "own.png", own));
    // Any other tile would give colour 0 here, so 7 shows both that the file given was used and
    // that the cell holds tile 0.
    EXPECT_EQ(own.at(0, 0), 7); // the world's corner is deep water
}

// ------------------------------------------------------ command line, names

TEST(V3mapCommandLine, HelpUsageAndDosNames) {
    TempDir dir;
    RunResult r = v3map(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"render", "export", "import", "diff", "--mount=L=DIR", "--grid"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;

    // The names a and b are not created in the folder, so each message has to come from checking
    // the command line, not from trying to read a map.
    struct {
        std::vector<std::string> args;
        const char* message;
    } usage[] = {
        {{}, "usage: v3map"},
        {{"draw", "a", "b"}, "unknown command draw"},
        {{"render", "a"}, "usage: v3map"},
        {{"render", "a", "b", "--scale=9"}, "--scale wants a number 1..8"},
        {{"render", "a", "b", "--frob"}, "unknown option --frob"},
        {{"export", "a", "b", "--grid"}, "are options of render"},
        {{"render", "a", "b", "--tiles=x", "--cga=y"}, "cannot both be given"},
        {{"diff", "a", "b", "--mount=9"}, "--mount wants a drive letter"},
    };
    for (const auto& u : usage) {
        r = v3map(dir, u.args);
        EXPECT_EQ(r.status, 2) << u.message;
        EXPECT_NE(r.err.find(u.message), std::string::npos) << r.err;
        // Usage errors go to standard error alone, unlike the text of --help, which is expected on
        // standard output.
        EXPECT_EQ(r.out, "");
    }

    // Names inside the game folder as the editor takes them: a drive letter
    // from --mount, backslashes, any case.
    r = v3map(dir, {"--mount=G=" + data() + "/game", "diff", "G:\\HGT.VRW", "g:hgt.Vrw"});
    // Both spellings must reach hgt.vrw, one with a backslash after the drive and one without;
    // status 0 means that the file was compared with itself.
    EXPECT_EQ(r.status, 0) << r.err;
    // The drive now stands one level higher, so the folder name GAME has to be matched regardless
    // of case as well.
    r = v3map(dir, {"--mount=G=" + data(), "export", "G:\\GAME\\ASHEN.VRW", dir / "a.tmx"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Reads the a.tmx written by the call before, under an upper-case name. The new file keeps its
    // name as typed, which is why it is read back below as Back.vrw.
    r = v3map(dir, {"--mount=t=" + dir.path, "import", "T:A.TMX", "t:\\Back.vrw"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "Back.vrw"), read_file(game("ashen.vrw")));
    r = v3map(dir, {"render", "Q:\\ASHEN.VRW", dir / "a.png"});
    // A drive letter that was not mounted gives an ordinary failure, and the message repeats the
    // name as the user typed it.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read the map Q:\\ASHEN.VRW"), std::string::npos) << r.err;
}

} // namespace

namespace {

// Runs render, export and diff of the game's maps with --db=`db` in `dir`:
// each ends with the status its help promises (1 failed, diff 2 trouble),
// and `check` looks at what it printed.
void expect_every_command_fails(const TempDir& dir, const std::string& db,
                                const std::function<void(const RunResult&)>& check) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"render", game("aldmere.vrw"), dir / "out.png"}, 1},
        {{"export", game("aldmere.vrw"), dir / "out.tmx"}, 1},
        {{"diff", game("aldmere.vrw"), game("hgt.vrw")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // v3map() is not used because it would add the built database as a second --db. The name
        // is relative: the tool runs in `dir`, where the callers have put their broken file.
        std::vector<std::string> args = {"--db=" + db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = v3test::run(tool(), args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Called inside the trace scope, so a failed expectation in `check` names the command it
        // belongs to.
        check(r);
    }
}

} // namespace

// A broken database ends every command with the status its help promises
// (1 failed, diff 2 trouble), not the editor's own fatal status.
TEST(V3mapDatabase, ABrokenDatabaseKeepsTheStatusPromise) {
    TempDir dir;
    ASSERT_TRUE(v3test::write_text(dir / "bad.ndb", "DorvanLiX\x01"));
    expect_every_command_fails(dir, "bad.ndb", [](const RunResult& r) {
        // Both outputs are joined because only the text matters here, not which of the two it is
        // printed on.
        EXPECT_NE((r.out + r.err).find("Not a Dorvan VL Database file"), std::string::npos);
    });
    EXPECT_FALSE(v3test::file_exists(dir / "out.png"));
}

// A database whose entries stop short (its directory whole, its data cut)
// would hand the tool short copies of the tile set, palette and names: every
// command stops with its failure status instead of drawing a blank picture.
TEST(V3mapDatabase, ADatabaseCutShortStopsEveryCommand) {
    TempDir dir;
    Bytes db = read_file(data() + "/v3maped.ndb");
    // Makes sure that the resize below cuts the file; on a shorter one it would add zeros instead.
    ASSERT_GT(db.size(), 1000u);
    db.resize(1000); // the directory whole, the first entry (the tile names) cut
    ASSERT_TRUE(v3test::write_file(dir / "cut.ndb", db));
    expect_every_command_fails(dir, "cut.ndb", [](const RunResult& r) {
        EXPECT_NE(r.err.find("the database cut.ndb is damaged"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    });
    EXPECT_FALSE(v3test::file_exists(dir / "out.png"));
    EXPECT_FALSE(v3test::file_exists(dir / "out.tmx"));
}
