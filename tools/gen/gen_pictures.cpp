// gen_pictures.cpp -- the four pictures of the data set: the title lettering
// (morvath.pcx), the seamless cloud sky (clouds.pcx), the fly-by height map
// (demoh.pcx) and the landscape background (backgrnd.pcx).
//
// Everything is drawn from code with the seeded random numbers, so the same
// generator always writes the same bytes. The pictures are saved with the
// program's own PCX writer, so they are exactly what the editor reads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "tools/gen/gen.h"

namespace {

// The title is drawn 1:1 into the rectangle (5, 0)-(315, 100), corners included.
constexpr int TITLE_WIDTH = 311;
constexpr int TITLE_HEIGHT = 101;
constexpr int CLOUDS_SIZE = 256;
constexpr int HEIGHT_MAP_SIZE = 512;
constexpr int BACKGROUND_WIDTH = 320;
constexpr int BACKGROUND_HEIGHT = 200;

constexpr uint64_t SEED_CLOUDS = 0xC10D5;
constexpr uint64_t SEED_HEIGHTS = 0xDE30;
constexpr uint64_t SEED_BACKGROUND = 0xBAC6;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture make_picture(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, 0);
    return p;
}

bool save_picture(const std::string& path, const Picture& picture, const Palette& palette,
                  std::string& error) {
    Bitmap* bitmap = gfx_create_bitmap(static_cast<int16_t>(picture.width),
                                       static_cast<int16_t>(picture.height));
    if (!bitmap) {
        error = "out of memory for " + path;
        return false;
    }
    std::copy(picture.pixels.begin(), picture.pixels.end(), bitmap->pixels());
    int result = pcx_save(path.c_str(), bitmap, palette);
    gfx_free_bitmap(bitmap);
    if (result != 0) {
        error = "cannot create " + path;
        return false;
    }
    return true;
}

// ----------------------------------------------------------------- noise
//
// Value noise on a square lattice that repeats every `period` cells, so a
// picture whose side is a whole number of lattice periods tiles seamlessly.

struct Lattice {
    int period = 1;
    std::vector<float> values; // period * period values in 0..1
};

Lattice make_lattice(GenRandom& random, int period) {
    Lattice l;
    l.period = period;
    l.values.resize(static_cast<size_t>(period) * period);
    for (float& v : l.values) v = static_cast<float>(gen_random_unit(random));
    return l;
}

float lattice_value(const Lattice& l, int x, int y) {
    x = ((x % l.period) + l.period) % l.period;
    y = ((y % l.period) + l.period) % l.period;
    return l.values[static_cast<size_t>(y) * l.period + x];
}

float smooth(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Noise at (u, v) in lattice cells, 0..1.
float lattice_noise(const Lattice& l, double u, double v) {
    int x0 = static_cast<int>(std::floor(u));
    int y0 = static_cast<int>(std::floor(v));
    float fx = smooth(static_cast<float>(u - x0));
    float fy = smooth(static_cast<float>(v - y0));
    float a = lattice_value(l, x0, y0), b = lattice_value(l, x0 + 1, y0);
    float c = lattice_value(l, x0, y0 + 1), d = lattice_value(l, x0 + 1, y0 + 1);
    float top = a + (b - a) * fx;
    float bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

// Fractal noise over a picture of `size` pixels a side: octave k has
// base_period * 2^k lattice cells across the picture, half the weight of the
// one before. Result 0..1.
struct Fractal {
    int size = 1;
    std::vector<Lattice> octaves;
};

Fractal make_fractal(GenRandom& random, int size, int base_period, int octave_count) {
    Fractal f;
    f.size = size;
    for (int k = 0; k < octave_count; ++k)
        f.octaves.push_back(make_lattice(random, base_period << k));
    return f;
}

float fractal_at(const Fractal& f, double x, double y) {
    float sum = 0, weight = 1, total = 0;
    for (const Lattice& l : f.octaves) {
        double scale = static_cast<double>(l.period) / f.size;
        sum += weight * lattice_noise(l, x * scale, y * scale);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

// --------------------------------------------------------------- colours

// Ordered dithering: a 4 x 4 Bayer threshold in -0.5 .. 0.5.
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
float bayer(int x, int y) {
    return (BAYER[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
}

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The palette entry for a colour at pixel (x, y), dithered by `spread` (in
// 8-bit steps) so that smooth gradients do not band. Never colour 0.
uint8_t dithered(Rgb c, int x, int y, float spread) {
    float d = bayer(x, y) * spread;
    auto clamp8 = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return gen_nearest(clamp8(c.r + d), clamp8(c.g + d), clamp8(c.b + d), false);
}

// ------------------------------------------------------------------ title
//
// The lettering is a distance field of stroked segments: a pixel is inside a
// letter when it lies within the stroke's half width of one of its segments.
// The field's slope gives the bevel its light and shadow.

struct Segment {
    float x1, y1, x2, y2;
    float width = 1; // fraction of the full stroke width (serifs are thinner)
};

struct Glyph {
    float left, right; // extent in letter heights
    std::vector<Segment> segments;
};

void add_arc(Glyph& g, float cx, float cy, float rx, float ry, float from_deg, float to_deg,
             int steps) {
    constexpr float PI = 3.14159265f;
    for (int i = 0; i < steps; ++i) {
        float a0 = (from_deg + (to_deg - from_deg) * i / steps) * PI / 180;
        float a1 = (from_deg + (to_deg - from_deg) * (i + 1) / steps) * PI / 180;
        g.segments.push_back({cx + rx * std::cos(a0), cy + ry * std::sin(a0),
                              cx + rx * std::cos(a1), cy + ry * std::sin(a1)});
    }
}

// Letters in units of the letter height: y 0 at the top, 1 at the base line.
Glyph glyph(char c) {
    constexpr float S = 0.45f; // serif width factor
    Glyph g;
    switch (c) {
    case 'V':
        g = {0, 0.8f, {{0, 0, 0.4f, 1}, {0.4f, 1, 0.8f, 0}}};
        g.segments.push_back({-0.1f, 0, 0.12f, 0, S});
        g.segments.push_back({0.68f, 0, 0.9f, 0, S});
        break;
    case 'A':
        g = {0, 0.8f, {{0, 1, 0.4f, 0}, {0.4f, 0, 0.8f, 1}, {0.2f, 0.62f, 0.6f, 0.62f, 0.8f}}};
        g.segments.push_back({-0.1f, 1, 0.12f, 1, S});
        g.segments.push_back({0.68f, 1, 0.9f, 1, S});
        break;
    case 'R':
        g = {0,
             0.68f,
             {{0, 0, 0, 1}, {0, 0, 0.4f, 0}, {0.4f, 0.5f, 0, 0.5f}, {0.3f, 0.5f, 0.68f, 1}}};
        add_arc(g, 0.4f, 0.25f, 0.24f, 0.25f, -90, 90, 10);
        g.segments.push_back({-0.12f, 0, 0.08f, 0, S});
        g.segments.push_back({-0.12f, 1, 0.12f, 1, S});
        g.segments.push_back({0.58f, 1, 0.78f, 1, S});
        break;
    case 'O':
        g = {0, 0.84f, {}};
        add_arc(g, 0.42f, 0.5f, 0.42f, 0.5f, 0, 360, 28);
        break;
    case 'W':
        g = {0,
             1.12f,
             {{0, 0, 0.28f, 1},
              {0.28f, 1, 0.56f, 0.25f},
              {0.56f, 0.25f, 0.84f, 1},
              {0.84f, 1, 1.12f, 0}}};
        g.segments.push_back({-0.1f, 0, 0.12f, 0, S});
        g.segments.push_back({1.0f, 0, 1.22f, 0, S});
        break;
    case 'I':
        g = {-0.08f, 0.08f, {{0, 0, 0, 1}, {-0.1f, 0, 0.1f, 0, 0.6f}, {-0.1f, 1, 0.1f, 1, 0.6f}}};
        break;
    default: // a space
        g = {0, 0.3f, {}};
        break;
    }
    return g;
}

float segment_distance(const Segment& s, float px, float py) {
    float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    float ex = s.x1 + t * dx - px, ey = s.y1 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// A word laid out in pixels: its segments, with the stroke's half width.
struct Lettering {
    std::vector<Segment> segments;
    float half_width = 1;
    // Signed distance to the stroke edge: negative inside.
    float field(float x, float y) const {
        float best = 1e9f;
        for (const Segment& s : segments)
            best = std::min(best, segment_distance(s, x, y) - half_width * s.width);
        return best;
    }
};

Lettering lay_out(const char* text, float x, float base_y, float height, float spacing,
                  float half_width) {
    Lettering out;
    out.half_width = half_width;
    for (const char* p = text; *p; ++p) {
        Glyph g = glyph(*p);
        float origin = x - g.left * height;
        for (Segment s : g.segments) {
            s.x1 = origin + s.x1 * height;
            s.x2 = origin + s.x2 * height;
            s.y1 = base_y - height + s.y1 * height;
            s.y2 = base_y - height + s.y2 * height;
            out.segments.push_back(s);
        }
        x += (g.right - g.left) * height + spacing;
    }
    return out;
}

// Width in pixels of a word as lay_out places it.
float text_width(const char* text, float height, float spacing) {
    float w = 0;
    for (const char* p = text; *p; ++p) {
        Glyph g = glyph(*p);
        w += (g.right - g.left) * height + (p[1] ? spacing : 0);
    }
    return w;
}

// Colours a lettering into the picture over what is there: a drop shadow, a
// dark outline and a bevelled face from ramp `face` (light from the top left).
void paint_lettering(Picture& p, const Lettering& word, int face, float top, float bottom) {
    const uint8_t outline = gen_ramp(RAMP_EARTH, 1);
    const uint8_t shadow = gen_ramp(RAMP_STONE, 1);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            float cx = x + 0.5f, cy = y + 0.5f;
            float d = word.field(cx, cy);
            if (d < 0) {
                // Slope of the field: points out of the stroke.
                float gx = word.field(cx + 1, cy) - word.field(cx - 1, cy);
                float gy = word.field(cx, cy + 1) - word.field(cx, cy - 1);
                float len = std::sqrt(gx * gx + gy * gy);
                float light = len > 0 ? -(gx * -0.6f + gy * -0.8f) / len : 0;
                float edge = std::clamp(1.0f + d / word.half_width, 0.0f, 1.0f);
                float t = std::clamp((cy - top) / (bottom - top), 0.0f, 1.0f);
                // Bright at the top, darker towards the base, with a band of
                // sheen a third of the way down.
                float shade = 13.5f - 7.0f * t + 2.5f * std::exp(-std::pow((t - 0.3f) * 6, 2.0f));
                shade += light * edge * 4.0f;
                if (d > -1.2f) shade -= 1.5f;
                p.at(x, y) = gen_ramp(face, static_cast<int>(std::lround(shade)));
            } else if (d < 1.7f) {
                p.at(x, y) = outline;
            } else if (p.at(x, y) == 0 && word.field(cx - 3, cy - 3) < 1.7f) {
                p.at(x, y) = shadow;
            }
        }
}

// The ornament under the word: a rule with a gem in its middle.
void paint_ornament(Picture& p, float y, float x1, float x2) {
    float mid = (x1 + x2) / 2;
    Lettering rule;
    rule.half_width = 1.3f;
    rule.segments = {{x1, y, mid - 14, y},         {mid + 14, y, x2, y},
                     {mid - 12, y, mid, y - 7},    {mid, y - 7, mid + 12, y},
                     {mid + 12, y, mid, y + 7},    {mid, y + 7, mid - 12, y},
                     {x1 - 4, y, x1, y - 3, 0.8f}, {x1 - 4, y, x1, y + 3, 0.8f},
                     {x2 + 4, y, x2, y - 3, 0.8f}, {x2 + 4, y, x2, y + 3, 0.8f}};
    paint_lettering(p, rule, RAMP_GOLD, y - 8, y + 8);
    // The gem inside the diamond.
    for (int py = static_cast<int>(y) - 6; py <= static_cast<int>(y) + 6; ++py)
        for (int px = static_cast<int>(mid) - 10; px <= static_cast<int>(mid) + 10; ++px) {
            float dx = std::fabs(px + 0.5f - mid) / 9.0f, dy = std::fabs(py + 0.5f - y) / 5.2f;
            if (dx + dy < 1 && rule.field(px + 0.5f, py + 0.5f) > 0) {
                // Lit from above, the right facet darker.
                int shade = 12 - static_cast<int>(py + 0.5f - (y - 5)) - (px + 0.5f > mid ? 2 : 0);
                p.at(px, py) = gen_ramp(RAMP_RED, shade);
            }
        }
}

// Moves a lettering right by dx.
void shift(Lettering& word, float dx) {
    for (Segment& s : word.segments) {
        s.x1 += dx;
        s.x2 += dx;
    }
}

// Leftmost and rightmost pixel a lettering covers, outline and shadow included.
void extent(const Lettering& word, float& left, float& right) {
    constexpr float MARGIN = 1.7f + 3; // outline, then the shadow's offset
    for (const Segment& s : word.segments) {
        float r = word.half_width * s.width + MARGIN;
        left = std::min({left, s.x1 - r, s.x2 - r});
        right = std::max({right, s.x1 + r, s.x2 + r});
    }
}

Picture make_title() {
    Picture p = make_picture(TITLE_WIDTH, TITLE_HEIGHT);
    constexpr float HEIGHT = 41, SPACING = 6, GAP = 13, HALF_WIDTH = 3.7f, BASE = 64;
    float w1 = text_width("VARROW", HEIGHT, SPACING);
    Lettering varrow = lay_out("VARROW", 0, BASE, HEIGHT, SPACING, HALF_WIDTH);
    Lettering three = lay_out("III", w1 + GAP, BASE, HEIGHT, SPACING + 3, HALF_WIDTH);
    // Centre the two words together on the picture.
    float left = 1e9f, right = -1e9f;
    extent(varrow, left, right);
    extent(three, left, right);
    float dx = std::floor((TITLE_WIDTH - (right - left)) / 2 - left);
    shift(varrow, dx);
    shift(three, dx);
    paint_lettering(p, varrow, RAMP_GOLD, BASE - HEIGHT, BASE);
    paint_lettering(p, three, RAMP_FIRE, BASE - HEIGHT, BASE);
    paint_ornament(p, 83, 34, TITLE_WIDTH - 34);
    return p;
}

// ----------------------------------------------------------------- clouds

// A shade of a ramp for a value in shades (0..15), dithered between the two
// nearest shades.
uint8_t ramp_dithered(int ramp, float shade, int x, int y) {
    return gen_ramp(ramp, static_cast<int>(std::floor(shade + 0.5f + bayer(x, y))));
}

Picture make_clouds() {
    GenRandom random;
    gen_random_seed(random, SEED_CLOUDS);
    Fractal f = make_fractal(random, CLOUDS_SIZE, 4, 6);
    Fractal wisp = make_fractal(random, CLOUDS_SIZE, 8, 3);
    Picture p = make_picture(CLOUDS_SIZE, CLOUDS_SIZE);
    for (int y = 0; y < CLOUDS_SIZE; ++y)
        for (int x = 0; x < CLOUDS_SIZE; ++x) {
            float n = fractal_at(f, x, y);
            // Cover: the densest part of the noise becomes cloud, with a soft
            // dithered rim.
            float cover = smooth(std::clamp((n - 0.47f) * 5.0f, 0.0f, 1.0f));
            if (cover + bayer(x, y) * 0.9f > 0.5f) {
                // Light comes from the top left: the far side of a puff and
                // its thin rim are greyer.
                float lit = fractal_at(f, x - 3, y - 3) - n;
                float shade = 13.0f + lit * 60.0f + cover * 2.0f;
                p.at(x, y) = ramp_dithered(RAMP_ICE, std::clamp(shade, 8.0f, 15.0f), x, y);
            } else {
                float shade = 8.0f + 2.5f * fractal_at(wisp, x, y) + cover * 2.0f;
                p.at(x, y) = ramp_dithered(RAMP_SKY, shade, x, y);
            }
        }
    return p;
}

// ------------------------------------------------------------- height map

Picture make_height_map() {
    GenRandom random;
    gen_random_seed(random, SEED_HEIGHTS);
    Fractal f = make_fractal(random, HEIGHT_MAP_SIZE, 4, 6);
    Fractal ridges = make_fractal(random, HEIGHT_MAP_SIZE, 3, 4);
    Picture p = make_picture(HEIGHT_MAP_SIZE, HEIGHT_MAP_SIZE);
    for (int y = 0; y < HEIGHT_MAP_SIZE; ++y)
        for (int x = 0; x < HEIGHT_MAP_SIZE; ++x) {
            float base = fractal_at(f, x, y);
            // Ridged noise: the fold along the middle value makes sharp crests.
            float r = 1.0f - std::fabs(fractal_at(ridges, x, y) * 2 - 1);
            float h = std::clamp((base - 0.3f) * 1.6f, 0.0f, 1.0f) * 0.65f + r * r * 0.35f;
            p.at(x, y) = static_cast<uint8_t>(std::clamp(h * 255.0f, 0.0f, 255.0f));
        }
    return p;
}

// A height map is a grey picture: entry i is the grey of height i.
Palette grey_palette() {
    Palette pal{};
    for (int i = 0; i < 256; ++i)
        pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<uint8_t>(i >> 2);
    return pal;
}

// ------------------------------------------------------------- background

Rgb add(Rgb a, Rgb b, float t) {
    return {a.r + b.r * t, a.g + b.g * t, a.b + b.b * t};
}

Picture make_background() {
    GenRandom random;
    gen_random_seed(random, SEED_BACKGROUND);
    Fractal far_hills = make_fractal(random, 512, 4, 5);
    Fractal near_hills = make_fractal(random, 512, 2, 5);
    Fractal ground = make_fractal(random, 256, 8, 4);
    Picture p = make_picture(BACKGROUND_WIDTH, BACKGROUND_HEIGHT);
    const Rgb zenith = {30, 60, 140}, horizon = {170, 196, 226}, glow = {120, 90, 30};
    const Rgb sun = {255, 244, 190};
    const Rgb rock_light = {130, 136, 170}, rock_dark = {62, 66, 104}, snow = {236, 240, 250};
    const Rgb hill_dark = {30, 66, 30}, hill_light = {100, 150, 60};
    const Rgb water = {40, 84, 150}, water_light = {150, 186, 228};
    constexpr float SUN_X = 236, SUN_Y = 46, HORIZON = 128;
    for (int y = 0; y < BACKGROUND_HEIGHT; ++y)
        for (int x = 0; x < BACKGROUND_WIDTH; ++x) {
            float sd = std::hypot(x - SUN_X, y - SUN_Y);
            Rgb c = mix(zenith, horizon, std::pow(y / HORIZON, 1.4f));
            c = add(c, glow, std::exp(-sd / 40.0f));
            if (sd < 12) c = sun;
            // Far range: ridged noise gives sharp peaks; snow on the high ones.
            float ridge = 1.0f - std::fabs(fractal_at(far_hills, x * 1.6, 11) * 2 - 1);
            float far_top = 118 - 62 * ridge * ridge;
            if (y > far_top) {
                float below = y - far_top;
                // Slopes facing the sun (to the right) are lit.
                float slope =
                    fractal_at(far_hills, x * 1.6 + 2, 11) - fractal_at(far_hills, x * 1.6 - 2, 11);
                c = mix(rock_light, rock_dark, 0.5f - slope * 6 + below / 60.0f);
                if (below < 4 + 10 * (1 - far_top / 118) && far_top < 90) c = snow;
                c = mix(c, horizon, 0.2f + below / 200.0f);
            }
            float near_top = 114 + 26 * fractal_at(near_hills, x * 1.2, 40);
            if (y > near_top) {
                float n = fractal_at(ground, x * 2, y * 2);
                c = mix(hill_light, hill_dark, (y - near_top) / 60.0f + (n - 0.5f) * 0.8f);
            }
            // A lake in the foreground reflects the sky.
            float shore = 168 + 10 * std::sin(x * 0.03f) + 6 * fractal_at(ground, x * 3, 0);
            if (y > shore && x > 40 && x < 250 + 20 * std::sin(y * 0.2f)) {
                float ripple = fractal_at(ground, x * 4, y * 12);
                c = mix(water, water_light, ripple * 0.7f + (y - shore) / 80.0f);
            }
            p.at(x, y) = dithered(c, x, y, 16);
        }
    return p;
}

} // namespace

bool gen_pictures(const std::string& out_dir, std::string& error) {
    if (!gen_make_dirs(out_dir, error)) return false;
    const Palette game = gen_vga_palette();
    return save_picture(out_dir + "/morvath.pcx", make_title(), game, error) &&
           save_picture(out_dir + "/clouds.pcx", make_clouds(), game, error) &&
           save_picture(out_dir + "/demoh.pcx", make_height_map(), grey_palette(), error) &&
           save_picture(out_dir + "/backgrnd.pcx", make_background(), game, error);
}
