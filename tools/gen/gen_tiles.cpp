// gen_tiles.cpp -- the tile set from the grids under assets/tiles/: the
// 256-colour tiles, their CGA shapes and names, and the contact sheet.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"

namespace {

constexpr int SIDE = 16;
constexpr int DEFINED_TILES = TILE_SPARE_POINTER_LAST + 1; // tiles the sources must give

// Palette indices, row by row; tile t starts at t * TILE_BYTES. Tiles from DEFINED_TILES on are
// not given by the sources and stay 0.
std::array<uint8_t, TILE_SET_TILES * TILE_BYTES> tiles{};
std::array<std::array<uint8_t, TILE_BYTES>, MAP_TILE_COUNT> cga{}; // values 0..3
std::array<std::string, MAP_TILE_COUNT> names;
std::array<std::string, DEFINED_TILES> labels; // what the contact sheet calls every tile
// Set as soon as a tile's head line is accepted. It catches tiles given twice, lets copies and
// letters insist on an earlier source, and shows gaps after loading.
std::array<bool, DEFINED_TILES> defined{};

// What one legend character paints: a palette index for the 256-colour tile and a value 0..3 for
// the CGA shape.
struct Ink {
    uint8_t colour = 0;
    uint8_t cga = 0;
};

// One source file being read: its legend and where its lines are.
struct Reader {
    std::string path;
    std::vector<GenLine> lines;
    // Index of the next unread line. The main loop and the grid and letter readers all advance it,
    // so each reader must leave it just past the lines it used.
    size_t at = 0;
    // Belongs to one source only, so each source has to give the characters it uses. A repeated
    // character takes its new meaning for the tiles that follow.
    std::map<char, Ink> legend;
    std::string error;

    // Returns false so that a reader can record the error and give up in one statement.
    bool fail(const GenLine& line, const std::string& why) {
        error = path + ":" + std::to_string(line.number) + ": " + why;
        return false;
    }
};

// Three digits at most keep the sum at 999 or below, so it cannot overflow. On failure t may
// already hold a partial value and must not be used.
bool parse_tile_number(const std::string& word, int& t) {
    if (word.empty() || word.size() > 3) return false;
    t = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        t = t * 10 + (c - '0');
    }
    return t < DEFINED_TILES;
}

// The name is the rest of the line after the tile number.
std::string rest_of_line(const GenLine& line, int words_before) {
    // Each search starts where the word before ended. In "copy 12 2" the third word is therefore
    // not mistaken for the 2 inside "12".
    size_t pos = 0;
    for (int i = 0; i < words_before; ++i) {
        pos = line.text.find(line.words[i], pos) + line.words[i].size();
    }
    while (pos < line.text.size() && line.text[pos] == ' ') ++pos;
    return line.text.substr(pos);
}

// The label is stored for every tile, even an empty one, but only map tiles must have a name and
// keep to the length limit.
bool set_name(Reader& in, const GenLine& line, int t, const std::string& name) {
    labels[t] = name;
    if (t >= MAP_TILE_COUNT) return true; // pointers and icons have no names in the editor
    if (name.empty()) return in.fail(line, "map tile " + std::to_string(t) + " needs a name");
    if (name.size() > NAME_MAX_CHARS)
        return in.fail(line, "name longer than " + std::to_string(NAME_MAX_CHARS) + " characters");
    names[t] = name;
    return true;
}

bool mark_defined(Reader& in, const GenLine& line, int t) {
    if (defined[t]) return in.fail(line, "tile " + std::to_string(t) + " is given twice");
    defined[t] = true;
    return true;
}

// Reads 16 grid rows after the current line into out (16 x 16 characters).
bool read_grid(Reader& in, const GenLine& head, std::array<char, TILE_BYTES>& out) {
    for (int y = 0; y < SIDE; ++y) {
        // When the source ends too early there is no row to blame, so the error names the line
        // that opened the grid.
        if (in.at >= in.lines.size()) return in.fail(head, "the grid needs 16 rows");
        const GenLine& row = in.lines[in.at++];
        // A size of 16 alone would let blanks through; the demand for a single word rules them
        // out.
        if (row.text.size() != SIDE || row.words.size() != 1)
            return in.fail(row, "a grid row is 16 characters without blanks");
        std::copy(row.text.begin(), row.text.end(), out.begin() + y * SIDE);
    }
    return true;
}

bool read_tile(Reader& in, const GenLine& line) {
    int t;
    if (line.words.size() < 2 || !parse_tile_number(line.words[1], t))
        return in.fail(line,
                       "expected: tile NUMBER NAME (0.." + std::to_string(DEFINED_TILES - 1) + ")");
    // The number is claimed before the grid is read. A bad grid leaves the tile marked, which does
    // no harm because the error ends the whole load.
    if (!mark_defined(in, line, t) || !set_name(in, line, t, rest_of_line(line, 2))) return false;
    std::array<char, TILE_BYTES> grid;
    if (!read_grid(in, line, grid)) return false;
    for (int i = 0; i < TILE_BYTES; ++i) {
        auto it = in.legend.find(grid[i]);
        if (it == in.legend.end())
            return in.fail(line, std::string("tile ") + std::to_string(t) + ": character '" +
                                     grid[i] + "' is not in the legend");
        tiles[t * TILE_BYTES + i] = it->second.colour;
        // Pointers and icons have no slot in cga, so the CGA half of their legend entry is
        // ignored.
        if (t < MAP_TILE_COUNT) cga[t][i] = it->second.cga;
    }
    // An optional hand-made CGA shape replaces the one the legend gives.
    if (in.at < in.lines.size() && in.lines[in.at].text == "cga") {
        const GenLine& cga_line = in.lines[in.at++];
        if (t >= MAP_TILE_COUNT) return in.fail(cga_line, "only map tiles have CGA shapes");
        if (!read_grid(in, cga_line, grid)) return false;
        for (int i = 0; i < TILE_BYTES; ++i) {
            // The position in the string is the CGA value, so 'm' gives 2. strchr also finds the
            // terminating zero, hence the separate test for a zero character.
            const char* pos = std::strchr(".cmw", grid[i]);
            if (!pos || grid[i] == 0)
                return in.fail(cga_line, "CGA pixels are . c m w (black, cyan, magenta, white)");
            cga[t][i] = static_cast<uint8_t>(pos - ".cmw");
        }
    }
    return true;
}

bool read_legend(Reader& in, const GenLine& line) {
    // legend CHAR COLOUR CGA
    if (line.words.size() != 4 || line.words[1].size() != 1)
        return in.fail(line, "expected: legend CHAR COLOUR CGA");
    int colour = gen_parse_colour(line.words[2]);
    if (colour < 0) return in.fail(line, "unknown colour " + line.words[2]);
    const std::string& v = line.words[3];
    if (v.size() != 1 || v[0] < '0' || v[0] > '3')
        return in.fail(line, "the CGA value is 0, 1, 2 or 3");
    in.legend[line.words[1][0]] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(v[0] - '0')};
    return true;
}

// copy DEST SRC [mirror] [FROM=TO ...] [: NAME]
bool read_copy(Reader& in, const GenLine& line) {
    int dest, src;
    if (line.words.size() < 3 || !parse_tile_number(line.words[1], dest) ||
        !parse_tile_number(line.words[2], src))
        return in.fail(line, "expected: copy DEST SRC [mirror] [FROM=TO ...] [: NAME]");
    // The source must come earlier, in this or a previously read file. Testing it before dest is
    // marked also refuses a tile copied from itself.
    if (!defined[src]) return in.fail(line, "tile " + line.words[2] + " is not given yet");
    if (!mark_defined(in, line, dest)) return false;
    bool mirror = false;
    // Maps each palette index to its replacement and starts as the identity. Every pixel is looked
    // up just once, so A=B together with B=A exchanges two colours instead of merging them.
    std::array<int, 256> swap;
    for (int i = 0; i < 256; ++i) swap[i] = i;
    size_t i = 3;
    for (; i < line.words.size() && line.words[i] != ":"; ++i) {
        const std::string& w = line.words[i];
        if (w == "mirror") {
            mirror = true;
            continue;
        }
        size_t eq = w.find('=');
        int from = eq == std::string::npos ? -1 : gen_parse_colour(w.substr(0, eq));
        int to = eq == std::string::npos ? -1 : gen_parse_colour(w.substr(eq + 1));
        if (from < 0 || to < 0) return in.fail(line, "bad colour change " + w);
        swap[from] = to;
    }
    // The loop stopped on the ":" word, which has to be skipped as well. In "copy 5 4 mirror :
    // Door" it stops at i = 4, and five words are passed over to reach the name.
    std::string name = i < line.words.size() ? rest_of_line(line, static_cast<int>(i) + 1) : "";
    // Without a name of its own the copy takes over the label of its source.
    if (name.empty()) name = labels[src];
    if (!set_name(in, line, dest, name)) return false;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // Mirroring reads the source row backwards: column 0 takes column 15, column 1 takes
            // 14.
            int from = y * SIDE + (mirror ? SIDE - 1 - x : x);
            tiles[dest * TILE_BYTES + y * SIDE + x] =
                static_cast<uint8_t>(swap[tiles[src * TILE_BYTES + from]]);
            // Colour changes do not affect the CGA shape, which is copied as it is apart from
            // mirroring. A pointer or icon has no shape to copy, so a map tile made from one
            // becomes solid white (3).
            if (dest < MAP_TILE_COUNT)
                cga[dest][y * SIDE + x] = src < MAP_TILE_COUNT ? cga[src][from] : 3;
        }
    return true;
}

// letter CHAR: a sign tile made of the blank sign and a letter drawn on it.
// The rows after it (up to 12, up to 12 wide) are '#' for ink; the letter is
// centred on the sign and gets a one-pixel shadow below and to the right.
bool read_letter(Reader& in, const GenLine& line) {
    if (line.words.size() != 2 || line.words[1].size() != 1)
        return in.fail(line, "expected: letter CHAR");
    int t = gen_letter_tile(line.words[1][0]);
    // The lookup can also yield the blank sign itself, which must not be overwritten as if it were
    // a letter.
    if (t < 0 || t == TILE_SIGN_BLANK) return in.fail(line, "letters are A..Z");
    if (!defined[TILE_SIGN_BLANK]) return in.fail(line, "the blank sign (tile 37) comes first");
    auto ink = in.legend.find('L');
    auto shadow = in.legend.find('l');
    if (ink == in.legend.end() || shadow == in.legend.end())
        return in.fail(line, "letters need legend entries L (ink) and l (shadow)");
    if (!mark_defined(in, line, t) ||
        !set_name(in, line, t, std::string("Sign letter ") + line.words[1]))
        return false;
    std::vector<std::string> rows;
    // Rows are taken for as long as a line is one word of '#' and '.', so any other line ends the
    // letter. Unlike grid rows they may differ in length.
    while (in.at < in.lines.size() && in.lines[in.at].words.size() == 1 &&
           in.lines[in.at].text.find_first_not_of("#.") == std::string::npos)
        rows.push_back(in.lines[in.at++].text);
    size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    if (rows.empty() || rows.size() > 12 || width > 12)
        return in.fail(line, "a letter is 1..12 rows of at most 12 pixels");
    // The letter starts as a full copy of the blank sign, colours and CGA shape alike, and only
    // the inked pixels are painted over.
    std::copy_n(tiles.begin() + TILE_SIGN_BLANK * TILE_BYTES, TILE_BYTES,
                tiles.begin() + t * TILE_BYTES);
    cga[t] = cga[TILE_SIGN_BLANK];
    // An odd size leaves the spare pixel on the right or at the bottom: a width of 7 gives x0 = 4,
    // with 5 columns free after it. Short rows stay aligned to the left.
    int x0 = (SIDE - static_cast<int>(width)) / 2;
    int y0 = (SIDE - static_cast<int>(rows.size())) / 2;
    // The shadow is painted first, so that the ink covers it wherever the two overlap.
    for (int pass = 0; pass < 2; ++pass) {
        const Ink& use = pass == 0 ? shadow->second : ink->second;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) {
                if (rows[r][c] != '#') continue;
                int x = x0 + static_cast<int>(c) + (pass == 0 ? 1 : 0);
                int y = y0 + static_cast<int>(r) + (pass == 0 ? 1 : 0);
                // With at most 12 pixels the shadow reaches 14 at the furthest, so this test only
                // matters if that limit is raised.
                if (x >= SIDE || y >= SIDE) continue;
                tiles[t * TILE_BYTES + y * SIDE + x] = use.colour;
                cga[t][y * SIDE + x] = use.cga;
            }
    }
    return true;
}

// The loop sees only the head line of each item, since the readers consume the rows below it. They
// hold references into in.lines, so that vector must not change while they run.
bool read_tile_file(const std::string& path, std::string& error) {
    Reader in;
    in.path = path;
    std::string text;
    if (!gen_read_file(path, text, error)) return false;
    in.lines = gen_split_lines(text);
    bool ok = true;
    while (ok && in.at < in.lines.size()) {
        const GenLine& line = in.lines[in.at++];
        const std::string& word = line.words[0];
        if (word == "legend")
            ok = read_legend(in, line);
        else if (word == "tile")
            ok = read_tile(in, line);
        else if (word == "copy")
            ok = read_copy(in, line);
        else if (word == "letter")
            ok = read_letter(in, line);
        else
            ok = in.fail(line, "unknown word " + word + " (legend, tile, copy, letter)");
    }
    if (!ok) error = in.error;
    return ok;
}

} // namespace

bool gen_load_tiles(const std::string& assets_dir, std::string& error) {
    // The tables outlive a call, so a new load starts by clearing them; otherwise every tile would
    // count as given twice.
    tiles.fill(0);
    defined.fill(false);
    for (auto& n : names) n.clear();
    for (auto& n : labels) n.clear();
    std::string folder = assets_dir + "/tiles";
    // Sorted, so that copies between files see the same order everywhere.
    std::error_code ec;
    const std::vector<std::string> files = gen_text_sources(folder, ec);
    if (ec || files.empty()) {
        error = "no tile files (*.txt) in " + folder;
        return false;
    }
    for (const auto& f : files)
        if (!read_tile_file(f, error)) return false;
    // Checked only after all sources are read, because the tiles may be spread over them in any
    // order that the copies and letters allow.
    for (int t = 0; t < DEFINED_TILES; ++t)
        if (!defined[t]) {
            error = "tile " + std::to_string(t) + " is not given in " + folder;
            return false;
        }
    return true;
}

const std::array<uint8_t, TILE_SET_TILES * TILE_BYTES>& gen_tile_pixels() {
    return tiles;
}

const std::string& gen_tile_name(int t) {
    // A static empty string, so that the reference returned for a number outside the map tiles
    // stays valid.
    static const std::string none;
    return t >= 0 && t < MAP_TILE_COUNT ? names[t] : none;
}

// There is no range check: t must be a map tile, and x and y must be 0..15.
uint8_t gen_cga_pixel(int t, int x, int y) {
    return cga[t][y * SIDE + x];
}

// Only the leading TILESET_FILE_BYTES of the table are written, not necessarily all of it.
std::vector<uint8_t> gen_make_surface() {
    return std::vector<uint8_t>(tiles.begin(), tiles.begin() + TILESET_FILE_BYTES);
}

std::vector<uint8_t> gen_make_shapes() {
    std::vector<uint8_t> out(CGA_FILE_BYTES);
    for (int t = 0; t < MAP_TILE_COUNT; ++t)
        for (int y = 0; y < SIDE; ++y) {
            // Even rows fill the record's first half, odd rows its second.
            int row_at = t * 64 + (y % 2) * 32 + (y / 2) * 4;
            // Each byte holds four pixels, the leftmost in the top two bits: 3, 0, 1, 2 become
            // 0xC6. A tile takes 64 bytes, and row 5 of tile 1 starts at 64 + 32 + 8 = 104.
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p = &cga[t][y * SIDE + 4 * k];
                out[row_at + k] = static_cast<uint8_t>(p[0] << 6 | p[1] << 4 | p[2] << 2 | p[3]);
            }
        }
    return out;
}

std::vector<uint8_t> gen_make_names() {
    std::vector<uint8_t> out;
    // The line number is the tile number, so every map tile must give exactly one line. set_name
    // refuses empty names for them.
    for (const auto& n : names) {
        out.insert(out.end(), n.begin(), n.end());
        out.push_back('\n');
    }
    return out;
}

bool gen_write_contact_sheet(const std::string& path, std::string& error) {
    // Three columns of rows: number, the tile (256 colours), its CGA shape,
    // its name; everything doubled so that it reads at a glance.
    constexpr int SCALE = 2, TILE = SIDE * SCALE, ROW_H = TILE + 6, COLUMN_W = 470;
    constexpr int COLUMNS = 3, MARGIN = 10, TITLE_H = 30;
    // Rounded up, so that the last column takes the shorter rest: 119 tiles give 40 rows, and tile
    // 85 lands in the third column, sixth row.
    constexpr int PER_COLUMN = (DEFINED_TILES + COLUMNS - 1) / COLUMNS;
    constexpr int WIDTH = MARGIN * 2 + COLUMNS * COLUMN_W;
    constexpr int HEIGHT = MARGIN * 2 + TITLE_H + PER_COLUMN * ROW_H;
    const uint8_t background = gen_ramp(RAMP_STONE, 3);
    const uint8_t see_through = gen_ramp(RAMP_STONE, 7);
    std::vector<uint8_t> sheet(WIDTH * HEIGHT, background);
    gen_draw_text(sheet, WIDTH, MARGIN, MARGIN,
                  "Tiles 0..118: number, 256 colours, CGA shape, name", 15, SCALE);
    // pixel is called with tile coordinates 0..15, each repeated SCALE times in both directions.
    // It is a generic parameter because the two callers pass lambdas of different types.
    auto put_tile = [&](int x0, int y0, auto pixel) {
        for (int y = 0; y < TILE; ++y)
            for (int x = 0; x < TILE; ++x)
                sheet[(y0 + y) * WIDTH + x0 + x] = pixel(x / SCALE, y / SCALE);
    };
    for (int t = 0; t < DEFINED_TILES; ++t) {
        int x0 = MARGIN + (t / PER_COLUMN) * COLUMN_W;
        int y0 = MARGIN + TITLE_H + (t % PER_COLUMN) * ROW_H;
        char number[8];
        std::snprintf(number, sizeof number, "%3d", t);
        gen_draw_text(sheet, WIDTH, x0, y0 + (TILE - 12) / 2, number, 15, SCALE);
        bool floating = t >= MAP_TILE_COUNT; // pointers and icons: 0 is see-through
        put_tile(x0 + 40, y0, [&](int x, int y) {
            // Index 0 is replaced on the sheet alone; the tile data keeps its 0.
            uint8_t c = tiles[t * TILE_BYTES + y * SIDE + x];
            return floating && c == 0 ? see_through : c;
        });
        if (t < MAP_TILE_COUNT)
            put_tile(x0 + 40 + TILE + 4, y0,
                     [&](int x, int y) { return CGA_COLOURS[cga[t][y * SIDE + x]]; });
        gen_draw_text(sheet, WIDTH, x0 + 40 + 2 * TILE + 12, y0 + (TILE - 12) / 2, labels[t], 15,
                      SCALE);
    }
    return gen_write_png(path, WIDTH, HEIGHT, sheet, error);
}
