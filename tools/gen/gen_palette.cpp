// gen_palette.cpp -- the game palette from assets/palette.txt, nearest-colour
// search, the palette file (a real GIF87a picture) and the blending table.
#include <cstdlib>
#include <map>

#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"

namespace {

std::array<GenRgb, 256> palette{};
std::map<std::string, int, std::less<>> ramp_first; // ramp name -> first entry

// The ramps that the code refers to by number (gen.h); palette.txt must put
// them there.
constexpr struct {
    const char* name;
    int first;
} KNOWN_RAMPS[] = {
    {"stone", RAMP_STONE}, {"grass", RAMP_GRASS}, {"forest", RAMP_FOREST}, {"water", RAMP_WATER},
    {"sand", RAMP_SAND},   {"earth", RAMP_EARTH}, {"wood", RAMP_WOOD},     {"skin", RAMP_SKIN},
    {"fire", RAMP_FIRE},   {"red", RAMP_RED},     {"sky", RAMP_SKY},       {"magic", RAMP_MAGIC},
    {"marsh", RAMP_MARSH}, {"gold", RAMP_GOLD},   {"ice", RAMP_ICE},
};

bool parse_hex_colour(const std::string& word, GenRgb& out) {
    if (word.size() != 6) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (*end != 0) return false;
    out = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return true;
}

int distance(const GenRgb& c, int r, int g, int b) {
    // Squared distance with the eye's weights (green counts most, blue least),
    // which keeps greens and greys from sliding into blues.
    int dr = c.r - r, dg = c.g - g, db = c.b - b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// GIF LZW writer for one picture: 9-bit codes throughout, a clear code before
// the table would need 10 bits, so every decoder reads it the same way.
struct GifBits {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    void put(int code) {
        acc |= static_cast<uint32_t>(code) << bits;
        bits += 9;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush() {
        if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
    }
};

} // namespace

std::vector<GenLine> gen_split_lines(const std::string& contents) {
    std::vector<GenLine> lines;
    size_t pos = 0;
    int number = 0;
    while (pos <= contents.size()) {
        size_t end = contents.find('\n', pos);
        if (end == std::string::npos) end = contents.size();
        std::string text = contents.substr(pos, end - pos);
        ++number;
        pos = end + 1;
        // A comment is a '#' at the start of a line or after a blank, followed
        // by a blank or the line's end; grid rows may use '#' as a pixel.
        size_t hash = std::string::npos;
        for (size_t i = 0; i < text.size() && hash == std::string::npos; ++i)
            if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t') &&
                (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t'))
                hash = i;
        if (hash != std::string::npos) text.erase(hash);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.pop_back();
        if (text.empty()) continue;
        GenLine line;
        line.number = number;
        line.text = text;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
            if (j > i) line.words.push_back(text.substr(i, j - i));
            i = j;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool gen_load_palette(const std::string& assets_dir, std::string& error) {
    std::string path = assets_dir + "/palette.txt";
    std::string text;
    if (!gen_read_file(path, text, error)) return false;
    std::array<bool, 256> set{};
    ramp_first.clear();
    for (const GenLine& line : gen_split_lines(text)) {
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(line.number) + ": " + why;
            return false;
        };
        const auto& w = line.words;
        if (w[0] == "colour") {
            int index;
            GenRgb c;
            if (w.size() != 3 || !gen_parse_int(w[1], 0, 255, index) || !parse_hex_colour(w[2], c))
                return fail("expected: colour INDEX RRGGBB");
            if (set[index]) return fail("entry " + w[1] + " set twice");
            palette[index] = c;
            set[index] = true;
        } else if (w[0] == "ramp") {
            int first, count;
            if (w.size() < 6 || !gen_parse_int(w[2], 0, 255, first) ||
                !gen_parse_int(w[3], 2, 256, count) || first + count > 256)
                return fail("expected: ramp NAME FIRST COUNT RRGGBB RRGGBB ...");
            std::vector<GenRgb> stops;
            for (size_t i = 4; i < w.size(); ++i) {
                GenRgb c;
                if (!parse_hex_colour(w[i], c)) return fail("bad colour stop " + w[i]);
                stops.push_back(c);
            }
            if (stops.size() < 2) return fail("a ramp needs at least two colour stops");
            if (ramp_first.count(w[1])) return fail("ramp " + w[1] + " defined twice");
            ramp_first[w[1]] = first;
            for (int i = 0; i < count; ++i) {
                if (set[first + i])
                    return fail("entry " + std::to_string(first + i) + " set twice");
                // Position of shade i along the stops, rounded to the nearest value.
                int span = (count - 1);
                int segs = static_cast<int>(stops.size()) - 1;
                int num = i * segs; // position * span
                int seg = num / span;
                if (seg >= segs) seg = segs - 1;
                int frac = num - seg * span; // 0..span
                auto mix = [&](uint8_t a, uint8_t b) {
                    return static_cast<uint8_t>((a * (span - frac) + b * frac + span / 2) / span);
                };
                const GenRgb& a = stops[seg];
                const GenRgb& b = stops[seg + 1];
                palette[first + i] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
                set[first + i] = true;
            }
        } else {
            return fail("unknown word " + w[0]);
        }
    }
    for (int i = 0; i < 256; ++i)
        if (!set[i]) {
            error = path + ": palette entry " + std::to_string(i) + " is not set";
            return false;
        }
    for (const auto& known : KNOWN_RAMPS) {
        auto it = ramp_first.find(known.name);
        if (it == ramp_first.end() || it->second != known.first) {
            error = path + ": ramp " + known.name + " must start at entry " +
                    std::to_string(known.first);
            return false;
        }
    }
    return true;
}

const std::array<GenRgb, 256>& gen_palette() {
    return palette;
}

Palette gen_vga_palette() {
    Palette vga{};
    for (int i = 0; i < 256; ++i) {
        vga[3 * i] = palette[i].r >> 2;
        vga[3 * i + 1] = palette[i].g >> 2;
        vga[3 * i + 2] = palette[i].b >> 2;
    }
    return vga;
}

uint8_t gen_nearest(int r, int g, int b, bool allow_zero) {
    int best = -1;
    int best_d = 0;
    for (int i = allow_zero ? 0 : 1; i < 256; ++i) {
        int d = distance(palette[i], r, g, b);
        if (best < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return static_cast<uint8_t>(best);
}

int gen_parse_colour(std::string_view word) {
    int v;
    if (gen_parse_int(word, 0, 255, v)) return v;
    size_t colon = word.find(':');
    if (colon == std::string_view::npos) return -1;
    auto it = ramp_first.find(word.substr(0, colon));
    if (it == ramp_first.end()) return -1;
    int shade;
    if (!gen_parse_int(word.substr(colon + 1), 0, RAMP_SHADES - 1, shade)) return -1;
    return it->second + shade;
}

std::vector<uint8_t> gen_make_palette_gif() {
    constexpr int SIDE = 16; // a 16 x 16 swatch: pixel (x, y) is colour y * 16 + x
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
    auto put16 = [&](int v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(SIDE);
    put16(SIDE);
    out.push_back(0xF7); // global table, 8 bits of colour resolution, 256 entries
    out.push_back(0);    // background colour
    out.push_back(0);    // pixel aspect: none given
    for (const GenRgb& c : palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    out.push_back(',');
    put16(0);
    put16(0);
    put16(SIDE);
    put16(SIDE);
    out.push_back(0); // no local table, not interlaced
    out.push_back(8); // LZW minimum code size
    constexpr int CLEAR = 256, END = 257;
    GifBits bits;
    bits.put(CLEAR);
    int since_clear = 0;
    for (int p = 0; p < SIDE * SIDE; ++p) {
        // Each literal after the first of a run adds a table entry; 254 of
        // them bring the table to 511 entries, still within 9 bits.
        if (since_clear == 254) {
            bits.put(CLEAR);
            since_clear = 0;
        }
        bits.put(p);
        ++since_clear;
    }
    bits.put(END);
    bits.flush();
    for (size_t i = 0; i < bits.bytes.size(); i += 255) {
        size_t n = std::min<size_t>(255, bits.bytes.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), bits.bytes.begin() + i, bits.bytes.begin() + i + n);
    }
    out.push_back(0);   // block terminator
    out.push_back(';'); // trailer
    return out;
}

std::vector<uint8_t> gen_make_blend_table() {
    std::vector<uint8_t> table(BLEND_TABLE_BYTES);
    for (int b = 0; b < 256; ++b)
        for (int s = b; s < 256; ++s) {
            const GenRgb& cb = palette[b];
            const GenRgb& cs = palette[s];
            uint8_t n = gen_nearest((cb.r + cs.r) / 2, (cb.g + cs.g) / 2, (cb.b + cs.b) / 2);
            table[b * 256 + s] = n;
            table[s * 256 + b] = n;
        }
    return table;
}
