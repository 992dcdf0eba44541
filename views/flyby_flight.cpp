// flyby_flight.cpp -- the flight of the fly-by: the loop, the controls read
// from the flight's own keyboard handler, the colour map's rebuild from the
// map during the flight, and the renderer (cloud rows, ray-marched terrain
// columns, the frame turned by the bank onto the screen).
//
// The arithmetic is 32-bit and wraps, as the registers it was made for did;
// it is done on unsigned values so that the wrapping is defined.
#include "views/flyby.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "editor/map.h"
#include "gfx/gfx.h"
#include "platform/dpmi.h"
#include "platform/host.h"
#include "tiles/tiles.h"

FlightState flight;
std::array<std::atomic<uint8_t>, 256> flyby_keys{};

namespace {

constexpr int KEYBOARD_VECTOR = 9;
constexpr uint16_t KBC_DATA = 0x60;
constexpr uint16_t KBC_STATUS = 0x64; // reads: status, writes: commands
constexpr uint8_t KBC_INPUT_FULL = 0x02;
constexpr uint8_t KBC_DISABLE = 0xAD;
constexpr uint8_t KBC_ENABLE = 0xAE;
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint8_t PIC_EOI = 0x20;
constexpr int KBC_POLLS = 131072;

constexpr int32_t SPEED_LIMIT = 25600;
constexpr int32_t ALTITUDE_LIMIT = 1000;
constexpr int32_t LEVEL_HORIZON = 128;
constexpr int32_t HALF_TURN = FLYBY_SINE_STEPS / 2;
constexpr int32_t SKY_HALF_ANGLE = 341; // 30 degrees
constexpr int32_t MARCH_STEP = 2048;
constexpr int32_t MARCH_END = 0x60000; // 192 steps
constexpr int SCREEN_FIRST_COLUMN = 40;
constexpr int PRESENT_COLUMNS = 240;

std::atomic<uint8_t> key_prefix{0};
bool vector_kept = false;
HostInterruptHandler kept_vector = nullptr;

int32_t wrap(uint32_t value) {
    return static_cast<int32_t>(value);
}
uint32_t u32(int32_t value) {
    return static_cast<uint32_t>(value);
}
// The low 32 bits of a 64-bit product shifted right arithmetically.
int32_t mul_shift(int64_t a, int64_t b, int shift) {
    return wrap(static_cast<uint32_t>(static_cast<uint64_t>((a * b) >> shift)));
}

// True when no height of the field (`highest` at most) can stop the ray in
// the steps it has left: its height, a straight line until the next hit,
// stays above it at every step, and no step wraps round. The march would only
// step on to its end then, so it can stop at once.
bool out_of_reach(uint32_t z, uint32_t slope, int32_t d, int highest) {
    const int64_t steps = (MARCH_END - d) / MARCH_STEP;
    if (steps < 1) return true;
    const int64_t z0 = wrap(z), s = wrap(slope);
    const int64_t first = z0 + s, last = z0 + steps * s;
    return std::min(first, last) > (int64_t{highest} << 16) && std::max(first, last) <= INT32_MAX;
}

// Four pixels in one 32-bit store, the first at the lowest address.
void store4(uint8_t* at, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(p0), static_cast<uint8_t>(p1),
                              static_cast<uint8_t>(p2), static_cast<uint8_t>(p3)};
    std::memcpy(at, bytes, 4);
}

void wait_for_controller() {
    for (int i = 0; i < KBC_POLLS && (host_inp(KBC_STATUS) & KBC_INPUT_FULL); ++i) {
    }
}

} // namespace

// ------------------------------------------------------------------ keyboard

void flyby_key_handler() {
    wait_for_controller();
    host_outp(KBC_STATUS, KBC_DISABLE);
    wait_for_controller();
    const uint8_t code = host_inp(KBC_DATA);
    if (code == 0xE0 || code == 0xE1) {
        key_prefix.store(0x80, std::memory_order_relaxed);
    } else {
        const uint8_t index = key_prefix.load(std::memory_order_relaxed) | (code & 0x7F);
        flyby_keys[index].store((code & 0x80) ? 0 : 1, std::memory_order_relaxed);
        key_prefix.store(0, std::memory_order_relaxed);
    }
    host_outp(PIC_COMMAND, PIC_EOI);
    wait_for_controller();
    host_outp(KBC_STATUS, KBC_ENABLE);
}

void flyby_install_keyboard() {
    if (!vector_kept) {
        kept_vector = host_get_pm_vector(KEYBOARD_VECTOR);
        vector_kept = true;
    }
    host_set_pm_vector(KEYBOARD_VECTOR, flyby_key_handler);
    host_at_exit(flyby_remove_keyboard); // registered once, however often asked
}

void flyby_remove_keyboard() {
    if (!vector_kept) return;
    host_set_pm_vector(KEYBOARD_VECTOR, kept_vector);
    kept_vector = nullptr;
    vector_kept = false;
}

int flyby_key_down(int index) {
    return flyby_keys[static_cast<uint8_t>(index)].load(std::memory_order_relaxed);
}

int flyby_key_hit(int index) {
    if (!flyby_keys[static_cast<uint8_t>(index)].load(std::memory_order_relaxed)) return 0;
    flyby_keys[static_cast<uint8_t>(index)].store(0, std::memory_order_relaxed);
    return 1;
}

// ------------------------------------------------------------------ flight

int flyby_controls() {
    FlightState& f = flight;
    if (flyby_key_hit(FLYBY_KEY_ESC)) return -1;
    if (flyby_key_down(FLYBY_KEY_PGUP)) f.cloud_height = wrap(u32(f.cloud_height) + 1);
    if (flyby_key_down(FLYBY_KEY_PGDN)) f.cloud_height = wrap(u32(f.cloud_height) - 1);
    if (flyby_key_down(FLYBY_KEY_EQUALS)) f.speed += 8;
    if (flyby_key_down(FLYBY_KEY_MINUS)) f.speed -= 8;
    f.speed = f.speed > SPEED_LIMIT ? SPEED_LIMIT : f.speed < -SPEED_LIMIT ? -SPEED_LIMIT : f.speed;

    const bool up = flyby_key_down(FLYBY_KEY_UP), down = flyby_key_down(FLYBY_KEY_DOWN);
    if (up || down) {
        if (up) f.horizon = wrap(u32(f.horizon) - 4);
        if (down) f.horizon = wrap(u32(f.horizon) + 4);
    } else if (f.horizon < LEVEL_HORIZON) {
        ++f.horizon;
    } else if (f.horizon > LEVEL_HORIZON) {
        --f.horizon;
    }

    const bool left = flyby_key_down(FLYBY_KEY_LEFT), right = flyby_key_down(FLYBY_KEY_RIGHT);
    if (left || right) {
        if (left) f.bank = (f.bank - 32) & (FLYBY_SINE_STEPS - 1);
        if (right) f.bank = (f.bank + 32) & (FLYBY_SINE_STEPS - 1);
    } else if (f.bank > 0 && f.bank < HALF_TURN) {
        f.bank -= 16;
    } else if (f.bank > HALF_TURN && f.bank < FLYBY_SINE_STEPS) {
        f.bank = (f.bank + 16) & (FLYBY_SINE_STEPS - 1);
    }

    f.heading = (f.heading - (flyby_sin(f.bank) >> 11)) & (FLYBY_SINE_STEPS - 1);
    f.altitude = wrap(u32(f.altitude) +
                      u32(wrap((u32(f.horizon) - u32(LEVEL_HORIZON)) * u32(f.speed)) >> 14));
    if (f.altitude > ALTITUDE_LIMIT) f.altitude = ALTITUDE_LIMIT;
    f.x = wrap(u32(f.x) + u32(wrap(u32(f.speed) * u32(flyby_cos(f.heading))) >> 8));
    f.y = wrap(u32(f.y) + u32(wrap(u32(f.speed) * u32(flyby_sin(f.heading))) >> 8));
    return 0;
}

namespace {

// Columns first..last of sky row `row` (flyby_draw_sky_row), widened to
// whole groups of four.
void draw_sky_span(int row, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* clouds,
                   int first, int last) {
    first &= ~3;
    const uint32_t dU = (u32(x2) - u32(x1)) << 8, dV = (u32(y2) - u32(y1)) << 8;
    uint32_t U = (u32(x1) << 16) + u32(first) * dU, V = (u32(y1) << 16) + u32(first) * dV;
    uint8_t* out = flyby_frame + row * FLYBY_FRAME_SIZE;
    // Texel (U >> 24, V >> 24) of the 256 x 256 clouds; four pixels are
    // stored at a time.
    auto texel = [&] {
        const uint32_t c = clouds[((V >> 16) & 0xFF00) | (U >> 24)];
        U += dU;
        V += dV;
        return c;
    };
    for (int k = first; k <= last; k += 4) {
        const uint32_t p0 = texel(), p1 = texel(), p2 = texel(), p3 = texel();
        store4(out + k, p0, p1, p2, p3);
    }
}

} // namespace

void flyby_draw_sky_row(int row, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const uint8_t* clouds) {
    draw_sky_span(row, x1, y1, x2, y2, clouds, 0, FLYBY_FRAME_SIZE - 1);
}

namespace {

// The march of one column. FLAT: the whole field is at height 0, so no
// height need be read.
template <bool FLAT> void march(int column, int32_t top, int32_t dx, int32_t dy) {
    uint32_t slope = (u32(top) - 255u) * u32(MARCH_STEP);
    uint32_t z = u32(flight.altitude) << 16;
    uint32_t X = u32(flight.x) * 128u, Y = u32(flight.y) * 128u;
    int32_t d = 0;
    int r = FLYBY_FRAME_SIZE - 1;
    uint8_t* out = flyby_frame + column;
    const int highest = flyby_height_max;
    if (out_of_reach(z, slope, d, highest)) return;
    for (;;) {
        Y += u32(dy);
        X += u32(dx);
        z += slope;
        const uint32_t cell = (Y >> 23) * FLYBY_MAP_SIZE + (X >> 23);
        const int32_t ground = FLAT ? 0 : int32_t{flyby_height_map[cell]} << 16;
        d += MARCH_STEP;
        if (d > MARCH_END) return;
        if (ground < wrap(z)) continue;
        const uint8_t colour = flyby_colour_map[cell];
        do {
            slope += MARCH_STEP;
            out[r * FLYBY_FRAME_SIZE] = colour;
            z += u32(d);
            if (--r < 0) return;
        } while (wrap(z) < ground);
        if (out_of_reach(z, slope, d, highest)) return;
    }
}

// The march over the flat field for all columns at once. The ray's height,
// slope and distance do not depend on the column, only where it is on the
// map does: so one march finds the step at which each row is painted (the
// rows painted are the last ones, from row 255 up, each whole), and each
// column's pixel of such a row is the colour at that step along its own
// direction. Returns the row above the last one painted (-1: all are).
int march_flat_steps(int32_t top, std::array<uint32_t, FLYBY_FRAME_SIZE>& step_of_row) {
    uint32_t slope = (u32(top) - 255u) * u32(MARCH_STEP);
    uint32_t z = u32(flight.altitude) << 16;
    int32_t d = 0;
    int r = FLYBY_FRAME_SIZE - 1;
    if (out_of_reach(z, slope, d, 0)) return r;
    for (uint32_t step = 1;; ++step) {
        z += slope;
        d += MARCH_STEP;
        if (d > MARCH_END) return r;
        if (0 < wrap(z)) continue;
        do {
            slope += MARCH_STEP;
            step_of_row[static_cast<size_t>(r)] = step;
            z += u32(d);
            --r;
        } while (r >= 0 && wrap(z) < 0);
        if (r < 0 || out_of_reach(z, slope, d, 0)) return r;
    }
}

// The frame's turn onto the screen at a bank: the frame position (8.24
// fixed point, wrapping) of the screen's first pixel, and its steps along a
// screen row and down a column.
struct Turn {
    uint32_t u, v;
    int32_t cb, sb, ru, rv;
};

Turn turn_of(int32_t bank) {
    Turn t;
    t.sb = mul_shift(flyby_sin(bank), FLYBY_ZOOM, 8);
    t.cb = mul_shift(flyby_cos(bank), FLYBY_ZOOM, 8);
    t.ru = mul_shift(-int64_t{t.sb}, FLYBY_ASPECT, 16);
    t.rv = mul_shift(t.cb, FLYBY_ASPECT, 16);
    t.u = 0x80000000u - 100u * u32(t.ru) - 120u * u32(t.cb);
    t.v = 0x80000000u - 100u * u32(t.rv) - 120u * u32(t.sb);
    return t;
}

// For each frame row, the columns first..last of it that are drawn (none
// when first > last).
struct Spans {
    std::array<int16_t, FLYBY_FRAME_SIZE> first, last;
    void all() {
        first.fill(0);
        last.fill(FLYBY_FRAME_SIZE - 1);
    }
    void add(int row, int from, int to) {
        first[static_cast<size_t>(row)] =
            static_cast<int16_t>(std::min<int>(first[static_cast<size_t>(row)], from));
        last[static_cast<size_t>(row)] =
            static_cast<int16_t>(std::max<int>(last[static_cast<size_t>(row)], to));
    }
};

// The spans that hold every frame pixel flyby_rotate reads at this turn,
// and a little more. Screen pixel (x, y), x < 240, y < 200, reads the
// frame at (u + x cb + y ru, v + x sb + y rv) mod 2^32, texel (U >> 24,
// V >> 24): unwrapped, these positions fill a parallelogram, and each
// frame row (a strip of V one texel high) sees the range of U the
// parallelogram has across that strip. A range that wraps round a row's
// end takes the whole row.
void spans_read_by(const Turn& t, Spans& spans) {
    spans.first.fill(FLYBY_FRAME_SIZE);
    spans.last.fill(-1);
    constexpr double TEXEL = 16777216.0, MARGIN = 1.0 / 64;
    const double u0 = t.u / TEXEL, v0 = t.v / TEXEL;
    const double w = PRESENT_COLUMNS - 1, h = SCREEN_HEIGHT - 1;
    const double ax = t.cb * w / TEXEL, ay = t.sb * w / TEXEL;
    const double bx = t.ru * h / TEXEL, by = t.rv * h / TEXEL;
    const double cu[4] = {u0, u0 + ax, u0 + ax + bx, u0 + bx};
    const double cv[4] = {v0, v0 + ay, v0 + ay + by, v0 + by};
    const double v_low = std::min(std::min(cv[0], cv[1]), std::min(cv[2], cv[3]));
    const double v_high = std::max(std::max(cv[0], cv[1]), std::max(cv[2], cv[3]));
    // The edges that are not level: lower end, upper end's height, dU / dV.
    struct Edge {
        double v0, v1, u0, slope;
    };
    std::array<Edge, 4> edges;
    int edge_count = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3, low = cv[i] < cv[j] ? i : j, high = i + j - low;
        if (cv[i] == cv[j]) continue;
        edges[static_cast<size_t>(edge_count++)] = {cv[low], cv[high], cu[low],
                                                    (cu[high] - cu[low]) / (cv[high] - cv[low])};
    }
    // The range of U across the parallelogram at height `c`, into lo..hi
    // (a level edge's ends are ends of the edges beside it).
    auto across = [&](double c, double& lo, double& hi) {
        for (int e = 0; e < edge_count; ++e) {
            const Edge& edge = edges[static_cast<size_t>(e)];
            if (c < edge.v0 || c > edge.v1) continue;
            const double at = edge.u0 + (c - edge.v0) * edge.slope;
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        }
    };
    // floor for the small values here (well above -OFFSET).
    constexpr int OFFSET = 4096;
    auto floor_of = [](double x) { return static_cast<int>(x + OFFSET) - OFFSET; };
    double c0 = v_low, lo0 = 1e300, hi0 = -1e300;
    across(c0, lo0, hi0);
    for (int strip = floor_of(v_low); strip <= floor_of(v_high); ++strip) {
        const double c1 = std::min<double>(strip + 1, v_high);
        double lo1 = 1e300, hi1 = -1e300;
        across(c1, lo1, hi1);
        double lo = std::min(lo0, lo1), hi = std::max(hi0, hi1);
        for (int i = 0; i < 4; ++i)
            if (cv[i] > c0 && cv[i] < c1) lo = std::min(lo, cu[i]), hi = std::max(hi, cu[i]);
        c0 = c1, lo0 = lo1, hi0 = hi1;
        if (lo > hi) continue;
        const int row = strip & (FLYBY_FRAME_SIZE - 1);
        int from = floor_of(lo - MARGIN), to = floor_of(hi + MARGIN);
        const int shift = from & ~(FLYBY_FRAME_SIZE - 1);
        from -= shift;
        to -= shift;
        if (to >= FLYBY_FRAME_SIZE) from = 0, to = FLYBY_FRAME_SIZE - 1;
        spans.add(row, from, to);
    }
}

// The sky rows and the terrain of one frame, into the spans of flyby_frame
// (widened to whole groups of four pixels; the rest is left as it was).
void draw_frame(const Spans& spans) {
    const FlightState& f = flight;
    const int32_t n = wrap(u32(f.horizon) + 20);
    const int32_t top = wrap(u32(f.horizon) - 40);
    // Over the flat field the terrain's rows are known first, and sky rows
    // that they paint over are left out.
    std::array<uint32_t, FLYBY_FRAME_SIZE> step_of_row;
    const bool flat = flyby_height_max == 0;
    const int ground_row = flat ? march_flat_steps(top, step_of_row) : FLYBY_FRAME_SIZE - 1;

    const int32_t sx = f.x >> 10, sy = f.y >> 10;
    const int32_t cl = flyby_cos(f.heading + SKY_HALF_ANGLE) >> 8;
    const int32_t sl = flyby_sin(f.heading + SKY_HALF_ANGLE) >> 8;
    const int32_t cr = flyby_cos(f.heading - SKY_HALF_ANGLE) >> 8;
    const int32_t sr = flyby_sin(f.heading - SKY_HALF_ANGLE) >> 8;
    const int64_t cloud = int64_t{f.cloud_height} * 256;
    for (int32_t i = 0; i < n && i <= ground_row; ++i) {
        const size_t row = static_cast<size_t>(i);
        if (spans.first[row] > spans.last[row]) continue;
        const int32_t q =
            wrap(static_cast<uint32_t>(static_cast<uint64_t>(cloud / (int64_t{n} - i))));
        draw_sky_span(i, wrap(u32(cl) * u32(q) + u32(sx)), wrap(u32(sl) * u32(q) + u32(sy)),
                      wrap(u32(cr) * u32(q) + u32(sx)), wrap(u32(sr) * u32(q) + u32(sy)),
                      flyby_clouds, spans.first[row], spans.last[row]);
    }
    int32_t e = 87296;
    std::array<int32_t, FLYBY_FRAME_SIZE> dxs, dys;
    for (int k = 0; k < FLYBY_FRAME_SIZE; ++k) {
        const int32_t a = f.heading + (e >> 8);
        dxs[static_cast<size_t>(k)] = wrap(u32(flyby_cos(a)) * 128u);
        dys[static_cast<size_t>(k)] = wrap(u32(flyby_sin(a)) * 128u);
        e -= 682;
    }
    if (!flat) {
        // Every column that a span touches, marched whole.
        int first = FLYBY_FRAME_SIZE, last = -1;
        for (size_t row = 0; row < FLYBY_FRAME_SIZE; ++row)
            if (spans.first[row] <= spans.last[row])
                first = std::min<int>(first, spans.first[row]),
                last = std::max<int>(last, spans.last[row]);
        for (int k = first; k <= last; ++k)
            flyby_draw_column(k, top, dxs[static_cast<size_t>(k)], dys[static_cast<size_t>(k)]);
        return;
    }
    const uint32_t X0 = u32(flight.x) * 128u, Y0 = u32(flight.y) * 128u;
    for (int row = ground_row + 1; row < FLYBY_FRAME_SIZE; ++row) {
        const size_t r = static_cast<size_t>(row);
        const uint32_t step = step_of_row[r];
        uint8_t* out = flyby_frame + row * FLYBY_FRAME_SIZE;
        auto pixel = [&](int column) -> uint32_t {
            const uint32_t X = X0 + step * u32(dxs[static_cast<size_t>(column)]);
            const uint32_t Y = Y0 + step * u32(dys[static_cast<size_t>(column)]);
            return flyby_colour_map[(Y >> 23) * FLYBY_MAP_SIZE + (X >> 23)];
        };
        for (int k = spans.first[r] & ~3; k <= spans.last[r]; k += 4)
            store4(out + k, pixel(k), pixel(k + 1), pixel(k + 2), pixel(k + 3));
    }
}

} // namespace

void flyby_draw_column(int column, int32_t top, int32_t dx, int32_t dy) {
    if (flyby_height_max == 0)
        march<true>(column, top, dx, dy);
    else
        march<false>(column, top, dx, dy);
}

void flyby_draw_frame() {
    Spans spans;
    spans.all();
    draw_frame(spans);
}

void flyby_draw_seen() {
    Spans spans;
    spans_read_by(turn_of(flight.bank), spans);
    draw_frame(spans);
}

void flyby_rotate(uint8_t* screen) {
    const Turn t = turn_of(flight.bank);
    uint32_t u = t.u, v = t.v;
    const uint32_t row_u = u32(t.ru) - PRESENT_COLUMNS * u32(t.cb);
    const uint32_t row_v = u32(t.rv) - PRESENT_COLUMNS * u32(t.sb);
    auto pixel = [&] {
        const uint32_t c = flyby_frame[((v >> 16) & 0xFF00) | (u >> 24)];
        u += u32(t.cb);
        v += u32(t.sb);
        return c;
    };
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        uint8_t* out = screen + y * SCREEN_WIDTH + SCREEN_FIRST_COLUMN;
        for (int x = 0; x < PRESENT_COLUMNS; x += 4) {
            const uint32_t p0 = pixel(), p1 = pixel(), p2 = pixel(), p3 = pixel();
            store4(out + x, p0, p1, p2, p3);
        }
        u += row_u;
        v += row_v;
    }
}

void flyby_refresh_colours(uint8_t* destination, int x0, int y0) {
    tiles_flow_step();
    while (x0 > MAP_SIZE) x0 -= MAP_SIZE;
    while (x0 < 0) x0 += MAP_SIZE;
    while (y0 > MAP_SIZE) y0 -= MAP_SIZE;
    while (y0 < 0) y0 += MAP_SIZE;
    // Cells past 63 come from the grid's spare columns and rows, which hold
    // tile 0.
    for (int i = 0; i < FLYBY_CELLS; ++i) {
        for (int j = 0; j < FLYBY_CELLS; ++j) {
            const uint8_t* source = tile_set + map_cell(x0 + i, y0 + j) * TILE_BYTES;
            for (int l = 0; l < TILE_SIZE; ++l)
                std::memcpy(destination + static_cast<size_t>(16 * j + l) * FLYBY_MAP_SIZE + 16 * i,
                            source + l * TILE_SIZE, TILE_SIZE);
        }
    }
}

void flyby_present() {
    flyby_rotate(VIDEO_MEMORY);
    host_frame();
}

void flyby_render() {
    flyby_draw_seen();
    flyby_present();
}

void flyby_fly() {
    flyby_install_keyboard();
    for (int frames = 0;;) {
        if (flyby_controls() == -1) break;
        flyby_render();
        if (++frames == FLYBY_REFRESH_FRAMES) {
            frames = 0;
            flyby_refresh_colours(flyby_colour_map, 1, 1);
        }
    }
    flyby_remove_keyboard();
}
