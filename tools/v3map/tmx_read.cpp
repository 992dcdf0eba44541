// tmx_read.cpp -- reading a Tiled map into the cells and tail of a map file:
// the XML through pugixml, layer data as CSV, XML tiles or base64 (plain,
// zlib or gzip through zlib), and every rule of the map file checked.
#include "tools/v3map/tmx.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// For example 0x80000005 is tile id 5 with the top flag bit set. With these four bits clear, an id
// is at most 0x0FFFFFFF, the limit tmx_read also puts on firstgid.
constexpr uint32_t GID_FLAGS = 0xF0000000u;        // flips, rotation, the rest is the id
constexpr size_t LAYER_BYTES = MAP_CELL_BYTES * 4; // base64 data: 32 bits a cell

using Gids = std::array<uint32_t, MAP_CELL_BYTES>;

// Gives no count, unlike cells_message: the readers stop at the first surplus cell, so the real
// number is not known.
constexpr char TOO_MANY_CELLS[] =
    "the layer holds more than 4096 cells; a map file holds 64 x 64 = 4096";

// Turns a file-order index into column and row: index 130 is cell (2, 2), since 130 = 2 * 64 + 2.
std::string cell_name(size_t i) {
    return "cell (" + std::to_string(i % MAP_SIZE) + ", " + std::to_string(i / MAP_SIZE) + ")";
}

std::string cells_message(size_t count) {
    return "the layer holds " + std::to_string(count) + " cells; a map file holds 64 x 64 = 4096";
}

// How deep groups may nest: far more than any map needs, little enough that
// walking them stays a small part of the stack.
constexpr int TMX_GROUP_DEPTH_MAX = 100;

// The tile layers of the map, those inside groups too: false when groups
// nest deeper than TMX_GROUP_DEPTH_MAX.
bool collect_layers(const pugi::xml_node& parent, std::vector<pugi::xml_node>& layers,
                    int depth = 0) {
    for (const pugi::xml_node& child : parent.children()) {
        if (std::strcmp(child.name(), "layer") == 0) layers.push_back(child);
        if (std::strcmp(child.name(), "group") != 0) continue;
        // The map's own children are at depth 0, so groups nested 100 deep are still walked and a
        // 101st fails. The false passes up through every level, and `layers` then holds only the
        // layers met so far.
        if (depth == TMX_GROUP_DEPTH_MAX || !collect_layers(child, layers, depth + 1)) return false;
    }
    return true;
}

// A whole decimal number of at most 32 bits from the start of `text`
// (advanced past it); false when there is none or it is too large.
bool parse_gid(const char*& text, uint32_t& gid) {
    // Insisting on a digit here refuses signs, blanks and empty text before anything is consumed.
    if (*text < '0' || *text > '9') return false;
    uint64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + static_cast<uint64_t>(*text++ - '0');
        // Tested after each digit, so the 64-bit value never gets near wrapping however long the
        // number is: 4294967295 passes, 4294967296 does not.
        if (value > 0xFFFFFFFFu) return false;
    }
    gid = static_cast<uint32_t>(value);
    return true;
}

// The terminating zero is not a blank, so the loops that skip blanks stop at the end of the text.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads ids separated by commas, with blanks and line breaks allowed around them, into file order.
// `gids` is complete only when this returns true.
bool read_csv(const char* text, Gids& gids, std::string& error) {
    size_t count = 0;
    const char* p = text;
    while (is_blank(*p)) ++p;
    while (*p != 0) {
        uint32_t gid = 0;
        // An empty field, as in "1,,2", fails here because a comma is no digit; `count` is then
        // the index of the cell that lacks its id.
        if (!parse_gid(p, gid)) {
            error = "the layer's CSV data has no tile id of at most 32 bits at " + cell_name(count);
            return false;
        }
        // Tested once another id has been parsed but before it is stored, so the 4097th id is
        // refused without writing past the array.
        if (count == gids.size()) {
            error = TOO_MANY_CELLS;
            return false;
        }
        gids[count++] = gid;
        while (is_blank(*p)) ++p;
        // Blanks alone do not separate ids: "1 2" ends in the stray character error, which names
        // the cell just stored.
        if (*p == ',') {
            ++p;
            while (is_blank(*p)) ++p;
            if (*p == 0) break; // a trailing comma
        } else if (*p != 0) {
            error = "the layer's CSV data has a stray character after " + cell_name(count - 1);
            return false;
        }
    }
    // Only a short layer gets this far, as a surplus id has already returned. Empty text arrives
    // with a count of 0.
    if (count != gids.size()) {
        error = cells_message(count);
        return false;
    }
    return true;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes base64 (blanks between the characters allowed, '=' padding at the
// end); false on any other character.
bool decode_base64(const char* text, std::vector<uint8_t>& out) {
    // Only the low `held` bits of `bits` are still waiting; older ones are shifted out of the top.
    // For "TW" the values 19 and 22 make 12 bits, 1238, whose upper eight are 77, the letter M,
    // and four bits stay held.
    uint32_t bits = 0;
    int held = 0;
    bool padding = false;
    for (const char* p = text; *p != 0; ++p) {
        if (is_blank(*p)) continue;
        // Padding only sets a flag: how many '=' there are is not checked, but a base64 character
        // after one fails below.
        if (*p == '=') {
            padding = true;
            continue;
        }
        int v = base64_value(*p);
        if (v < 0 || padding) return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    // Held bits that do not fill a byte are dropped. The length is not judged here; read_base64
    // compares the final size.
    return true;
}

// Inflates zlib or gzip data; stops one byte past what a layer can hold, so a
// stream that unpacks to far more is never unpacked whole.
bool inflate_layer(const std::vector<uint8_t>& packed, bool gzip, std::vector<uint8_t>& out,
                   std::string& error) {
    z_stream zs{};
    // 15 asks for the largest window, 32 KB, and adding 16 makes zlib expect a gzip header and
    // trailer instead of its own.
    if (inflateInit2(&zs, gzip ? 15 + 16 : 15) != Z_OK) {
        error = "zlib could not be started";
        return false;
    }
    // The one spare byte tells a layer of exactly 16384 bytes from a longer one, which fills the
    // buffer to 16385.
    out.assign(LAYER_BYTES + 1, 0);
    // zlib's input pointer is not const by default, but inflate only reads through it.
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // All the input and all the room are given at once, so a single call is enough. Z_STREAM_END
    // means that the whole stream was unpacked and its checksum matched.
    int status = inflate(&zs, Z_FINISH);
    size_t produced = out.size() - zs.avail_out;
    inflateEnd(&zs);
    out.resize(produced);
    // A sound stream may still be too short for a layer; read_base64 finds that by its size.
    if (status == Z_STREAM_END) return true;
    if (produced > LAYER_BYTES) return true; // too long: the caller says so
    error = std::string("the layer's ") + (gzip ? "gzip" : "zlib") + " data is broken or cut short";
    return false;
}

bool read_base64(const char* text, const char* compression, Gids& gids, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!decode_base64(text, bytes)) {
        error = "the layer's base64 data holds a character that is not base64";
        return false;
    }
    if (compression[0] != 0) {
        bool gzip = std::strcmp(compression, "gzip") == 0;
        if (!gzip && std::strcmp(compression, "zlib") != 0) {
            error = std::string("the layer's compression \"") + compression +
                    "\" is not read here (CSV, base64, base64 with zlib or gzip are)";
            return false;
        }
        std::vector<uint8_t> packed;
        // The swap keeps the compressed bytes in `packed` and frees `bytes` for the output. The
        // two must be separate, since inflate_layer overwrites its output before it reads the
        // input.
        packed.swap(bytes);
        if (!inflate_layer(packed, gzip, bytes, error)) return false;
    }
    // Too long is tested first because unpacked data was cut at 16385 bytes, which would otherwise
    // be reported as broken cells. A size such as 16380 is whole cells, and is reported as 4095 of
    // them.
    if (bytes.size() != LAYER_BYTES) {
        if (bytes.size() > LAYER_BYTES)
            error = TOO_MANY_CELLS;
        else if (bytes.size() % 4 != 0)
            error = "the layer's data is " + std::to_string(bytes.size()) +
                    " bytes, not whole 32-bit cells";
        else
            error = cells_message(bytes.size() / 4);
        return false;
    }
    // Cells are stored low byte first, so bytes 1, 2, 0, 0 give 513. Building them by shifts works
    // in any host byte order, and the casts keep the shift by 24 out of a signed int.
    for (size_t i = 0; i < gids.size(); ++i)
        gids[i] = static_cast<uint32_t>(bytes[4 * i]) |
                  static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                  static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                  static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    return true;
}

bool read_xml_tiles(const pugi::xml_node& data, Gids& gids, std::string& error) {
    size_t count = 0;
    for (const pugi::xml_node& tile : data.children("tile")) {
        if (count == gids.size()) {
            error = TOO_MANY_CELLS;
            return false;
        }
        // A tile without a gid counts as id 0, an empty cell, which tmx_read later refuses with
        // its position.
        const char* text = tile.attribute("gid").as_string("0");
        uint32_t gid = 0;
        // The number must be the whole attribute: "5x" parses as 5 but leaves text behind, and is
        // refused.
        if (!parse_gid(text, gid) || *text != 0) {
            error =
                "the layer's tile " + std::to_string(count) + " has no tile id of at most 32 bits";
            return false;
        }
        gids[count++] = gid;
    }
    if (count != gids.size()) {
        error = cells_message(count);
        return false;
    }
    return true;
}

bool read_size(const pugi::xml_node& node, const char* what, std::string& error) {
    // A missing or unreadable size becomes 0, so it fails the comparison and the message shows the
    // 0.
    int width = node.attribute("width").as_int(0);
    int height = node.attribute("height").as_int(0);
    if (width == MAP_SIZE && height == MAP_SIZE) return true;
    error = std::string(what) + " is " + std::to_string(width) + " x " + std::to_string(height) +
            " cells; a map file holds 64 x 64";
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string tmx_tail_to_hex(std::span<const uint8_t> tail) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(tail.size() * 2);
    for (uint8_t b : tail) {
        text.push_back(DIGITS[b >> 4]);
        text.push_back(DIGITS[b & 15]);
    }
    return text;
}

bool tmx_tail_from_hex(const char* text, std::array<uint8_t, TMX_TAIL_BYTES>& tail) {
    // The exact length keeps both digit indexes below in range, and rules out blanks or line
    // breaks among the digits.
    if (std::strlen(text) != TMX_TAIL_BYTES * 2) return false;
    for (size_t i = 0; i < TMX_TAIL_BYTES; ++i) {
        int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
        // Bytes before the bad digit have already been written, so `tail` is not to be used after
        // false.
        if (hi < 0 || lo < 0) return false;
        tail[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Checks the map's shape first, then reads the layer, then checks each cell, and stops at the
// first failure. After false, `map` may be partly filled.
bool tmx_read(std::span<const uint8_t> text, TmxMap& map, std::string& error) {
    map = TmxMap{};
    // pugixml expands no entities beyond the five of XML and fetches nothing,
    // so a hostile file can neither grow without bound nor reach other files.
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!parsed) {
        error = std::string("not an XML file (") + parsed.description() + " at byte " +
                std::to_string(parsed.offset) + ")";
        return false;
    }
    pugi::xml_node root = doc.child("map");
    if (!root) {
        error = "not a Tiled map (no <map> element)";
        return false;
    }
    if (root.attribute("infinite").as_int(0) != 0) {
        error = "the map is infinite; a map file holds 64 x 64 cells";
        return false;
    }
    if (!read_size(root, "the map", error)) return false;

    std::vector<pugi::xml_node> layers;
    if (!collect_layers(root, layers)) {
        error = "the map's groups nest more than " + std::to_string(TMX_GROUP_DEPTH_MAX) + " deep";
        return false;
    }
    if (layers.empty()) {
        error = "the map has no tile layer";
        return false;
    }
    if (layers.size() > 1) {
        error =
            "the map has " + std::to_string(layers.size()) + " tile layers; a map file holds one";
        return false;
    }
    const pugi::xml_node& layer = layers[0];
    // A layer without a size of its own has the map's.
    bool sized = layer.attribute("width") || layer.attribute("height");
    // A layer that gives only one of the two sizes has 0 for the other, and is refused.
    if (sized && !read_size(layer, "the tile layer", error)) return false;

    // Tile ids count from the first tile set's first id; ids of any later
    // tile set are not tiles of the game.
    pugi::xml_node tileset = root.child("tileset");
    if (!tileset) {
        error = "the map has no tile set";
        return false;
    }
    uint32_t first_gid = tileset.attribute("firstgid").as_uint(0);
    if (first_gid == 0 || first_gid > 0x0FFFFFFFu) {
        error = "the map's tile set has no first id (firstgid) of 1 or more";
        return false;
    }
    // The end is exclusive. With a first id of 1 the cells may hold 1 to 64; a second tile set
    // starting at 41 lowers that to 1 to 40.
    uint64_t end_gid = static_cast<uint64_t>(first_gid) + TMX_FILE_TILES;
    for (const pugi::xml_node& other : root.children("tileset")) {
        uint32_t gid = other.attribute("firstgid").as_uint(0);
        if (gid > first_gid && gid < end_gid) end_gid = gid;
    }

    pugi::xml_node data = layer.child("data");
    if (!data) {
        error = "the tile layer has no data";
        return false;
    }
    // Chunks keep their cells in child elements, so without this test a CSV layer would be
    // reported as holding 0 cells.
    if (data.child("chunk")) {
        error = "the layer is stored in chunks (an infinite map); a map file holds 64 x 64 cells";
        return false;
    }
    Gids gids{};
    const char* encoding = data.attribute("encoding").as_string("");
    const char* compression = data.attribute("compression").as_string("");
    bool read = false;
    if (std::strcmp(encoding, "csv") == 0) {
        read = read_csv(data.child_value(), gids, error);
    } else if (std::strcmp(encoding, "base64") == 0) {
        read = read_base64(data.child_value(), compression, gids, error);
    } else if (encoding[0] == 0) {
        read = read_xml_tiles(data, gids, error);
    } else {
        error = std::string("the layer's encoding \"") + encoding +
                "\" is not read here (CSV, base64 and XML tiles are)";
    }
    if (!read) return false;

    for (size_t i = 0; i < gids.size(); ++i) {
        uint32_t gid = gids[i];
        // Flags are tested before the range, or a flipped tile would be reported as a tile with a
        // huge number.
        if (gid & GID_FLAGS) {
            error = cell_name(i) + " is flipped or rotated (id " + std::to_string(gid) +
                    "); a map file holds tiles only as they are";
            return false;
        }
        if (gid == 0) {
            error = cell_name(i) + " is empty; a map file has a tile in every cell";
            return false;
        }
        if (gid < first_gid || gid >= end_gid) {
            // The signed 64-bit subtraction lets an id below the first show as negative: id 3 with
            // a first id of 10 is tile -7.
            error = cell_name(i) + " holds tile " +
                    std::to_string(static_cast<int64_t>(gid) - first_gid) +
                    " of the tile set; a map file holds tiles 0..63";
            return false;
        }
        // The range check leaves 0 to 63 here, so import_map can multiply by 4 and still fit a
        // byte.
        map.cells[i] = static_cast<uint8_t>(gid - first_gid);
    }

    for (const pugi::xml_node& property : root.child("properties").children("property")) {
        if (std::strcmp(property.attribute("name").as_string(""), TMX_TAIL_PROPERTY) != 0) continue;
        // Tiled writes a string with line breaks as the element's text.
        pugi::xml_attribute value = property.attribute("value");
        const char* hex = value ? value.as_string("") : property.child_value();
        if (!tmx_tail_from_hex(hex, map.tail)) {
            error = std::string("the map property \"") + TMX_TAIL_PROPERTY +
                    "\" is not 552 bytes in hexadecimal (1104 digits)";
            return false;
        }
        // Set only after the decoding succeeded, so true means a complete tail. When it stays
        // false, import_map takes the tail from the existing map file. The first property of that
        // name decides.
        map.has_tail = true;
        break;
    }
    return true;
}
