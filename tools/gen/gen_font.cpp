// gen_font.cpp -- the 6 x 6 font from assets/font.txt: its picture for
// font.v01 and a small text renderer for the generator's own pictures.
#include <cstdlib>

#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"

namespace {

// Holds the font as one byte per pixel in glyphs, which gen_load_font fills from the text source.
// The picture and the text renderer both read it through gen_font_ink, whose range check lets them
// pass any glyph number. Loading has to come first, as the table starts out all zero and would
// draw nothing.
constexpr int GLYPHS = 96;
constexpr int CELL = 6;
constexpr int PER_ROW = 53; // glyphs in one row of the picture
constexpr uint8_t INK = 15;

std::array<std::array<uint8_t, CELL * CELL>, GLYPHS> glyphs{}; // [g][r * 6 + c]

} // namespace

bool gen_load_font(const std::string& assets_dir, std::string& error) {
    std::string path = assets_dir + "/font.txt";
    std::string text;
    if (!gen_read_file(path, text, error)) return false;
    std::array<bool, GLYPHS> seen{};
    int current = -1;
    int row = 0;
    for (const GenLine& line : gen_split_lines(text)) {
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(line.number) + ": " + why;
            return false;
        };
        if (line.words[0] == "glyph") {
            // atoi gives 0 for a word that is not a number, and a wrong word count gives -1; the
            // range check below refuses both.
            int code = line.words.size() == 2 ? std::atoi(line.words[1].c_str()) : -1;
            if (code < 32 || code > 127) return fail("expected: glyph CODE (32..127)");
            current = code - 32;
            if (seen[current]) return fail("glyph " + line.words[1] + " given twice");
            seen[current] = true;
            row = 0;
            continue;
        }
        if (current < 0) return fail("a pixel row before the first glyph");
        if (row >= CELL) return fail("more than six rows");
        // Shorter rows, and glyphs with fewer than six rows, are accepted; the pixels not given
        // keep their initial 0.
        if (line.text.size() > CELL) return fail("more than six pixels in a row");
        for (size_t c = 0; c < line.text.size(); ++c) {
            char ch = line.text[c];
            if (ch != '#' && ch != '.') return fail("pixels are '#' or '.'");
            glyphs[current][row * CELL + c] = ch == '#';
        }
        ++row;
    }
    // Reports the lowest missing code, so a successful load means that all 96 glyphs were named.
    for (int g = 0; g < GLYPHS; ++g)
        if (!seen[g]) {
            error = path + ": no glyph for code " + std::to_string(g + 32);
            return false;
        }
    return true;
}

bool gen_font_ink(int g, int c, int r) {
    if (g < 0 || g >= GLYPHS || c < 0 || c >= CELL || r < 0 || r >= CELL) return false;
    return glyphs[g][r * CELL + c] != 0;
}

std::vector<uint8_t> gen_make_font_picture() {
    std::vector<uint8_t> picture(320 * 200, 0);
    for (int g = 0; g < GLYPHS; ++g) {
        // 53 cells take 318 of the 320 columns, so the glyphs need two rows. Glyph 60 (code 92)
        // lands at x0 = 42, y0 = 6.
        int x0 = CELL * (g % PER_ROW), y0 = CELL * (g / PER_ROW);
        for (int r = 0; r < CELL; ++r)
            for (int c = 0; c < CELL; ++c)
                if (gen_font_ink(g, c, r)) picture[(y0 + r) * 320 + x0 + c] = INK;
    }
    return picture;
}

void gen_draw_text(std::vector<uint8_t>& pixels, int width, int x, int y, const std::string& text,
                   uint8_t colour, int scale) {
    int height = width > 0 ? static_cast<int>(pixels.size()) / width : 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The unsigned cast keeps bytes from 128 up from turning negative. Characters outside the
        // font have no ink but still take up a cell.
        int g = static_cast<unsigned char>(text[i]) - 32;
        for (int r = 0; r < CELL; ++r)
            for (int c = 0; c < CELL; ++c) {
                if (!gen_font_ink(g, c, r)) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        // With x = 10 and scale 2, column 3 of the second character covers px 28
                        // and 29.
                        int px = x + (static_cast<int>(i) * CELL + c) * scale + sx;
                        int py = y + r * scale + sy;
                        // Clips each pixel separately, so text may run over any edge; without the
                        // px test it would wrap into a neighbouring row.
                        if (px >= 0 && px < width && py >= 0 && py < height)
                            pixels[py * width + px] = colour;
                    }
            }
    }
}
