// gfx.cpp -- the 320 x 200 screen, bitmaps, the draw target with its clip
// rectangle, boxes, lines and the plain, scaled and colour-mapped blits.
//
// Clipping is worked out in 64-bit arithmetic, so coordinates anywhere in the
// int range (and rectangles of any size) clip the way the small ones do and no
// sum can wrap round into the target. Every loop is bounded by the visible part
// of the target, never by the size of what was asked for.
#include "gfx/gfx.h"

#include "platform/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The recolouring of whole rows (the darkened boxes) has a second form
// chosen at run time, on x86-64 with GCC or Clang: 64 pixels a step through
// the byte permutes of AVX-512 VBMI.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GFX_VBMI 1
// Not _mm_malloc: its header brings the C library's exit and abort, which
// the program reaches through the host only.
#define _MM_MALLOC_H_INCLUDED
#define __MM_MALLOC_H
#include <immintrin.h>
#else
#define GFX_VBMI 0
#endif

uint8_t* const VIDEO_MEMORY = host_linear(0xA0000);

int screen_width = 0;
int screen_height = 0;
int video_mode = 0;
uint8_t* direct_screen = nullptr;
DrawTarget draw_target = {nullptr, 0, 0};
ClipRect clip_rect = {0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
uint8_t current_colour = 0;
RowMarks row_marks;
uint64_t gfx_screen_changes = 0;

namespace {

// The screen's window: mode 13h shows the first 64000 bytes of it.
constexpr uintptr_t SCREEN_WINDOW_BYTES = 65536;

// Marks what the bytes [a0, a1) touch: the watched picture's rows they lie
// in, and one screen change when they reach the screen.
void mark_range(uintptr_t a0, uintptr_t a1) {
    if (a0 >= a1) return;
    if (row_marks.pixels) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(row_marks.pixels);
        const uintptr_t bytes = static_cast<uintptr_t>(row_marks.width * row_marks.height);
        if (a0 < base + bytes && base < a1) {
            const uintptr_t width = static_cast<uintptr_t>(row_marks.width);
            const uintptr_t y0 = a0 > base ? (a0 - base) / width : 0;
            const uintptr_t y1 =
                std::min((a1 - 1 - base) / width, static_cast<uintptr_t>(row_marks.height - 1));
            row_marks.written.add(static_cast<int64_t>(y0), static_cast<int64_t>(y1) + 1);
        }
    }
    const uintptr_t screen = reinterpret_cast<uintptr_t>(VIDEO_MEMORY);
    if (a0 < screen + SCREEN_WINDOW_BYTES && screen < a1) ++gfx_screen_changes;
}

// What a drawing call may have written: rows y0..y1 (inclusive, any values)
// of the draw target.
void target_written(int64_t y0, int64_t y1) {
    if (!draw_target.pixels || y1 < y0) return;
    gfx_mark_written(draw_target.pixels, y0 * draw_target.width, (y1 + 1) * draw_target.width);
}

// The part of the target that may be drawn: the clip rectangle, cut to the
// target's own bounds so a clip rectangle set by hand cannot lead outside.
struct Box {
    int64_t left, top, right, bottom; // inclusive; empty when left > right or top > bottom
    bool empty() const { return left > right || top > bottom; }
};

Box visible_box() {
    if (!draw_target.pixels) return {0, 0, -1, -1};
    return {std::max<int64_t>(clip_rect.left, 0), std::max<int64_t>(clip_rect.top, 0),
            std::min<int64_t>(clip_rect.right, draw_target.width - 1),
            std::min<int64_t>(clip_rect.bottom, draw_target.height - 1)};
}

uint8_t* target_at(int64_t x, int64_t y) {
    return draw_target.pixels + static_cast<size_t>(y) * static_cast<size_t>(draw_target.width) +
           static_cast<size_t>(x);
}

void plot(int64_t x, int64_t y) {
    *target_at(x, y) = current_colour;
}

bool has_zero_byte(uint32_t v) {
    return ((v - 0x01010101u) & ~v & 0x80808080u) != 0;
}

// Copies n pixels skipping source value 0, looking at four of them at a time.
void copy_keyed(uint8_t* d, const uint8_t* s, int64_t n) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t quad;
        std::memcpy(&quad, s + i, 4);
        if (quad == 0) continue;
        if (!has_zero_byte(quad)) {
            std::memcpy(d + i, s + i, 4);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            if (s[i + k]) d[i + k] = s[i + k];
    }
    for (; i < n; ++i)
        if (s[i]) d[i] = s[i];
}

// True when no pixel of the bitmap is colour 0.
bool every_pixel_inked(const Bitmap* bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return false;
    const uint8_t* p = bitmap->pixels();
    const int64_t n = int64_t{bitmap->width} * bitmap->height;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t quad;
        std::memcpy(&quad, p + i, 4);
        if (has_zero_byte(quad)) return false;
    }
    for (; i < n; ++i)
        if (p[i] == 0) return false;
    return true;
}

// table[d] for each of the n pixels at d.
void recolour_run(uint8_t* d, int64_t n, const uint8_t* table) {
    for (int64_t i = 0; i < n; ++i) d[i] = table[d[i]];
}

#if GFX_VBMI
// The same, 64 pixels a step: two permutes of 128 table entries each, the
// pixel's top bit choosing between them.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void recolour_run_vbmi(uint8_t* d, int64_t n,
                                                                      const uint8_t* table) {
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    for (int64_t i = 0; i < n; i += 64) {
        const __mmask64 take = n - i >= 64 ? ~0ull : (1ull << (n - i)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(take, d + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        const __m512i out = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
        _mm512_mask_storeu_epi8(d + i, take, out);
    }
}

bool use_vbmi() {
    return host_cpu_has(HostCpu::AVX512_VBMI);
}

// True when the n bytes at a and the m bytes at b share one.
bool overlap(const uint8_t* a, int64_t n, const uint8_t* b, int64_t m) {
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + static_cast<uintptr_t>(m) && pb < pa + static_cast<uintptr_t>(n);
}
#endif

bool valid_mode(int mode) {
    return mode >= MAP_COPY && mode <= MAP_SOLID;
}

// Applies a MapMode to n pixels; `solid` is table[0], read once per call.
void map_row(uint8_t* d, const uint8_t* s, int64_t n, const uint8_t* table, int mode,
             uint8_t solid) {
    switch (mode) {
    case MAP_COPY:
        for (int64_t i = 0; i < n; ++i) d[i] = table[s[i]];
        break;
    case MAP_KEYED:
        for (int64_t i = 0; i < n; ++i)
            if (s[i]) d[i] = table[s[i]];
        break;
    case MAP_RECOLOUR:
        for (int64_t i = 0; i < n; ++i)
            if (s[i]) d[i] = table[d[i]];
        break;
    case MAP_BLEND:
        for (int64_t i = 0; i < n; ++i)
            if (s[i]) d[i] = table[d[i] * 256 + s[i]];
        break;
    case MAP_SOLID:
        for (int64_t i = 0; i < n; ++i)
            if (s[i]) d[i] = solid;
        break;
    default:
        break;
    }
}

// The clipping shared by the unscaled puts: calls row(dst, src, count) for
// each visible row of the bitmap drawn with its top left corner at (x, y).
template <typename Row> void put_rows(int x, int y, const Bitmap* bitmap, Row row) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return;
    const Box c = visible_box();
    if (c.empty()) return;
    const int64_t width = bitmap->width;
    int64_t dx = x, dy = y, vw = width, sx = 0, sy = 0;
    if (dx + width > c.right) vw = c.right + 1 - dx;
    if (dx < c.left) {
        sx = c.left - dx;
        vw -= sx;
        dx = c.left;
    }
    if (vw <= 0) return;
    const int64_t last = std::min<int64_t>(dy + bitmap->height - 1, c.bottom);
    if (dy < c.top) {
        sy = c.top - dy;
        dy = c.top;
    }
    const uint8_t* src = bitmap->pixels() + sy * width + sx;
    target_written(dy, last);
    for (int64_t r = dy; r <= last; ++r, src += width) row(target_at(dx, r), src, vw);
}

// The scaled blit: the whole bitmap onto the rectangle that starts at
// (x1, y1) and is |x2 - x1| + 1 by |y2 - y1| + 1, stepping through the source
// in 16.16 fixed point. pixel(dst, src) combines one pair of pixels. With
// ANY_SOURCE the caller knows that the result is the same for every source
// pixel of the bitmap: the source is then not stepped through, and `pixel` is
// called as pixel(row, count) for the visible run of each row instead.
template <bool ANY_SOURCE = false, typename Pixel>
void stretch_rows(int x1, int y1, int x2, int y2, const Bitmap* bitmap, Pixel pixel) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return;
    const Box c = visible_box();
    if (c.empty()) return;
    // A rectangle ending on the left (or top) clip edge is not drawn at all.
    if (c.left >= x2 || c.top >= y2) return;
    const int64_t bw = bitmap->width, bh = bitmap->height;
    const int64_t dw = std::llabs(int64_t{x2} - x1) + 1;
    const int64_t dh = std::llabs(int64_t{y2} - y1) + 1;
    const int64_t xstep = bw * 65536 / dw, ystep = bh * 65536 / dh;
    const int64_t xi = xstep >> 16, xf = xstep & 0xFFFF;
    const int64_t yi = ystep >> 16, yf = ystep & 0xFFFF;

    const int64_t kx = std::max<int64_t>(c.left - x1, 0);
    const int64_t ky = std::max<int64_t>(c.top - y1, 0);
    const int64_t vw = dw - kx - std::max<int64_t>(x1 + dw - 1 - c.right, 0);
    const int64_t vh = dh - ky - std::max<int64_t>(y1 + dh - 1 - c.bottom, 0);
    if (vw <= 0 || vh <= 0) return;
    // Here kx < dw and ky < dh, so the products stay below bw * 65536 and
    // bh * 65536.
    const int64_t col0 = (kx * xstep) >> 16, cf0 = (kx * xf) & 0xFFFF;
    int64_t row = (ky * ystep) >> 16, rf = (ky * yf) & 0xFFFF;

    uint8_t* dst = target_at(x1 + kx, y1 + ky);
    target_written(y1 + ky, y1 + ky + vh - 1);
    if constexpr (ANY_SOURCE) {
        const size_t stride = static_cast<size_t>(draw_target.width);
        for (int64_t r = 0; r < vh; ++r, dst += stride) pixel(dst, vw);
        return;
    } else {
        for (int64_t r = 0; r < vh; ++r, dst += draw_target.width) {
            const uint8_t* src = bitmap->pixels() + row * bw;
            int64_t col = col0, cf = cf0;
            for (int64_t i = 0; i < vw; ++i) {
                pixel(dst[i], src[col]);
                cf += xf;
                col += xi + (cf >> 16);
                cf &= 0xFFFF;
            }
            // The row fraction wraps at 0xFFFF, not 0x10000: it gains 1 at every
            // wrap, and the pictures drawn so have always shown that drift.
            rf += yf;
            if (rf > 0xFFFF) {
                rf -= 0xFFFF;
                ++row;
            }
            row += yi;
            // The drift can carry a very tall rectangle past the last source row;
            // such rows repeat the last one instead of reading past the bitmap.
            if (row >= bh) row = bh - 1;
        }
    }
}

} // namespace

void gfx_set_mode13() {
    host_set_video_mode(HOST_MODE_13H);
    direct_screen = VIDEO_MEMORY;
    ++gfx_screen_changes;
}

void gfx_init() {
    host_set_video_mode(HOST_MODE_13H);
    ++gfx_screen_changes;
    draw_target = {VIDEO_MEMORY, SCREEN_WIDTH, SCREEN_HEIGHT};
    screen_width = SCREEN_WIDTH;
    screen_height = SCREEN_HEIGHT;
    video_mode = HOST_MODE_13H;
}

// The header sits just before a 64-byte boundary, so the pixels start on
// one: whole-picture moves then go a cache line at a time.
constexpr size_t BITMAP_PAD = 64 - 4;

Bitmap* gfx_create_bitmap(int16_t width, int16_t height) {
    if (width < 0 || height < 0) return nullptr;
    const size_t size =
        BITMAP_PAD + 4 + static_cast<size_t>(width) * static_cast<size_t>(height) + 1;
    void* block = std::aligned_alloc(64, (size + 63) / 64 * 64);
    if (!block) return nullptr;
    std::memset(block, 0, size);
    Bitmap* bitmap = new (static_cast<uint8_t*>(block) + BITMAP_PAD) Bitmap;
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

void gfx_free_bitmap(Bitmap* bitmap) {
    if (bitmap) std::free(reinterpret_cast<uint8_t*>(bitmap) - BITMAP_PAD);
}

int16_t gfx_bitmap_width(const Bitmap* bitmap) {
    return bitmap ? bitmap->width : 0;
}

int16_t gfx_bitmap_height(const Bitmap* bitmap) {
    return bitmap ? bitmap->height : 0;
}

void gfx_set_target(Bitmap* bitmap) {
    if (bitmap)
        draw_target = {bitmap->pixels(), bitmap->width, bitmap->height};
    else
        draw_target = {VIDEO_MEMORY, SCREEN_WIDTH, SCREEN_HEIGHT};
    clip_rect = {0, 0, static_cast<int16_t>(draw_target.width - 1),
                 static_cast<int16_t>(draw_target.height - 1)};
}

void gfx_set_colour(uint8_t colour) {
    current_colour = colour;
}

void gfx_fill_box(int x1, int y1, int x2, int y2) {
    const Box c = visible_box();
    int64_t ax = std::min(x1, x2), bx = std::max(x1, x2);
    int64_t ay = std::min(y1, y2), by = std::max(y1, y2);
    if (c.empty() || ay > c.bottom || by < c.top || ax > c.right || bx < c.left) return;
    by = std::min(by, c.bottom);
    bx = std::min(bx, c.right);
    ay = std::max(ay, c.top);
    ax = std::max(ax, c.left);
    const int64_t n = bx - ax + 1;
    if (n <= 0) return;
    target_written(ay, by);
    for (int64_t y = ay; y <= by; ++y) std::memset(target_at(ax, y), current_colour, n);
}

void gfx_rectangle(int x1, int y1, int x2, int y2) {
    gfx_line(x1, y1, x2, y1);
    gfx_line(x2, y2, x1, y2);
    gfx_line(x1, y1, x1, y2);
    gfx_line(x2, y1, x2, y2);
}

void gfx_line(int x1, int y1, int x2, int y2) {
    const Box c = visible_box();
    if (c.empty()) return;
    target_written(std::max<int64_t>(std::min(y1, y2), c.top),
                   std::min<int64_t>(std::max(y1, y2), c.bottom));
    if (y1 == y2 && y1 >= c.top && y1 <= c.bottom) {
        const int64_t a = std::max<int64_t>(std::min(x1, x2), c.left);
        const int64_t b = std::min<int64_t>(std::max(x1, x2), c.right);
        if (b >= a) std::memset(target_at(a, y1), current_colour, b - a + 1);
        return;
    }
    if (x1 == x2 && x1 >= c.left && x1 <= c.right) {
        const int64_t a = std::max<int64_t>(std::min(y1, y2), c.top);
        const int64_t b = std::min<int64_t>(std::max(y1, y2), c.bottom);
        for (int64_t y = a; y <= b; ++y) plot(x1, y);
        return;
    }
    if (x1 == x2 || y1 == y2) return;

    // Walk along the major axis; the error starts at 0, so the minor
    // coordinate moves only once the error reaches the full major length.
    // After i steps the minor coordinate has moved floor(i * minor / major)
    // times, which lets the walk start where the major coordinate enters the
    // clip rectangle and end where it leaves it, with the same pixels as a
    // walk from the first end point.
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const uint64_t adx = static_cast<uint64_t>(std::llabs(dx));
    const uint64_t ady = static_cast<uint64_t>(std::llabs(dy));
    const bool x_major = adx > ady;
    const uint64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
    const int64_t m1 = x_major ? x1 : y1, n1 = x_major ? y1 : x1;
    const int64_t sm = (x_major ? dx : dy) > 0 ? 1 : -1;
    const int64_t sn = (x_major ? dy : dx) > 0 ? 1 : -1;
    const int64_t mlo = x_major ? c.left : c.top, mhi = x_major ? c.right : c.bottom;
    const int64_t nlo = x_major ? c.top : c.left, nhi = x_major ? c.bottom : c.right;

    int64_t first = sm > 0 ? mlo - m1 : m1 - mhi;
    int64_t last = sm > 0 ? mhi - m1 : m1 - mlo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, static_cast<int64_t>(major));
    if (first > last) return;

    const uint64_t moved = static_cast<uint64_t>(first) * minor; // < 2^64: both < 2^32
    uint64_t e = moved % major;
    int64_t m = m1 + sm * first;
    int64_t n = n1 + sn * static_cast<int64_t>(moved / major);
    for (int64_t i = first; i <= last; ++i) {
        if (n >= nlo && n <= nhi) {
            if (x_major)
                plot(m, n);
            else
                plot(n, m);
        }
        e += minor;
        if (e >= major) {
            e -= major;
            n += sn;
        }
        m += sm;
    }
}

void gfx_xor_box(int x1, int y1, int x2, int y2, uint8_t colour) {
    const Box c = visible_box();
    const int64_t ax = std::max<int64_t>(std::min(x1, x2), c.left);
    const int64_t bx = std::min<int64_t>(std::max(x1, x2), c.right);
    const int64_t ay = std::max<int64_t>(std::min(y1, y2), c.top);
    const int64_t by = std::min<int64_t>(std::max(y1, y2), c.bottom);
    if (c.empty() || ax > bx || ay > by) return;
    target_written(ay, by);
    // The stride and width in locals: the stores could otherwise alias the
    // draw target's record and have it read again for every row.
    const size_t stride = static_cast<size_t>(draw_target.width);
    const int64_t n = bx - ax + 1;
    uint8_t* d = target_at(ax, ay);
    const uint64_t pattern = 0x0101010101010101ull * colour;
    for (int64_t y = ay; y <= by; ++y, d += stride) {
        // Eight pixels at a time along a row, then the rest one by one.
        int64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, d + i, 8);
            v ^= pattern;
            std::memcpy(d + i, &v, 8);
        }
        for (; i < n; ++i) d[i] ^= colour;
    }
}

void* gfx_copy(void* destination, const void* source, size_t n) {
    if (n) {
        std::memcpy(destination, source, n);
        const uintptr_t at = reinterpret_cast<uintptr_t>(destination);
        mark_range(at, at + n);
    }
    if (destination == VIDEO_MEMORY) {
        if (!n) ++gfx_screen_changes;
        host_frame();
    }
    return destination;
}

void gfx_show_rows(const uint8_t* frame, const RowSet& rows) {
    rows.for_each_run(SCREEN_HEIGHT, [frame](int lo, int hi) {
        std::memcpy(VIDEO_MEMORY + lo * SCREEN_WIDTH, frame + lo * SCREEN_WIDTH,
                    static_cast<size_t>(hi - lo) * SCREEN_WIDTH);
    });
    ++gfx_screen_changes;
    host_frame();
}

void gfx_watch_rows(const Bitmap* bitmap) {
    row_marks = {};
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->height > WATCHED_ROWS_MAX)
        return;
    row_marks.pixels = bitmap->pixels();
    row_marks.width = bitmap->width;
    row_marks.height = bitmap->height;
    row_marks.written.add(0, bitmap->height);
}

void gfx_mark_written(const uint8_t* pixels, int64_t first, int64_t end) {
    if (!pixels || end <= first) return;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pixels);
    mark_range(base + static_cast<uintptr_t>(first), base + static_cast<uintptr_t>(end));
}

void gfx_put_bitmap(int x, int y, const Bitmap* bitmap, bool keyed) {
    if (keyed)
        put_rows(x, y, bitmap, copy_keyed);
    else
        put_rows(x, y, bitmap,
                 [](uint8_t* d, const uint8_t* s, int64_t n) { std::memcpy(d, s, n); });
}

void gfx_put_mapped(int x, int y, const Bitmap* bitmap, const uint8_t* table, int mode) {
    if (!table || !valid_mode(mode)) return;
    const uint8_t solid = table[0];
    put_rows(x, y, bitmap, [&](uint8_t* d, const uint8_t* s, int64_t n) {
        map_row(d, s, n, table, mode, solid);
    });
}

void gfx_stretch(int x1, int y1, int x2, int y2, const Bitmap* bitmap, bool keyed) {
    if (keyed)
        stretch_rows(x1, y1, x2, y2, bitmap, [](uint8_t& d, uint8_t s) {
            if (s) d = s;
        });
    else
        stretch_rows(x1, y1, x2, y2, bitmap, [](uint8_t& d, uint8_t s) { d = s; });
}

void gfx_stretch_mapped(int x1, int y1, int x2, int y2, const Bitmap* bitmap, const uint8_t* table,
                        int mode) {
    if (!table || !valid_mode(mode)) return;
    switch (mode) {
    case MAP_COPY:
        stretch_rows(x1, y1, x2, y2, bitmap, [table](uint8_t& d, uint8_t s) { d = table[s]; });
        break;
    case MAP_KEYED:
        stretch_rows(x1, y1, x2, y2, bitmap, [table](uint8_t& d, uint8_t s) {
            if (s) d = table[s];
        });
        break;
    case MAP_RECOLOUR:
        // A brush without colour 0 (the darkening boxes' shade brush)
        // recolours the whole rectangle; nothing need be sampled. The
        // vector form reads the table before the pixels: not for a table
        // inside the target.
        if (!every_pixel_inked(bitmap))
            stretch_rows(x1, y1, x2, y2, bitmap, [table](uint8_t& d, uint8_t s) {
                if (s) d = table[d];
            });
#if GFX_VBMI
        else if (use_vbmi() && !overlap(table, 256, draw_target.pixels,
                                        int64_t{draw_target.width} * draw_target.height))
            stretch_rows<true>(x1, y1, x2, y2, bitmap,
                               [table](uint8_t* d, int64_t n) { recolour_run_vbmi(d, n, table); });
#endif
        else
            stretch_rows<true>(x1, y1, x2, y2, bitmap,
                               [table](uint8_t* d, int64_t n) { recolour_run(d, n, table); });
        break;
    case MAP_BLEND:
        stretch_rows(x1, y1, x2, y2, bitmap, [table](uint8_t& d, uint8_t s) {
            if (s) d = table[d * 256 + s];
        });
        break;
    case MAP_SOLID: {
        const uint8_t solid = table[0];
        stretch_rows(x1, y1, x2, y2, bitmap, [solid](uint8_t& d, uint8_t s) {
            if (s) d = solid;
        });
        break;
    }
    }
}

void gfx_zoom_to_screen(int x, int y, int w, int h, int sw, int sh, const uint8_t* src) {
    if (w < 3 || h < 3) return;
    if (!src || !direct_screen || sw <= 0 || sh <= 0) return;
    const int64_t xstep = int64_t{sw} * 65536 / w, ystep = int64_t{sh} * 65536 / h;

    // Columns: cut at column 319 and, for a negative x, at column 0, keeping
    // the source mapping of the columns that remain.
    int64_t count = w, x0 = x, xa0 = 0;
    if (x0 + w > SCREEN_WIDTH) count = SCREEN_WIDTH - x0;
    if (x0 < 0) {
        count -= -x0;
        if (count > 0) xa0 = -x0 * xstep;
        x0 = 0;
    }

    // Rows above the screen are skipped, the source advancing for them.
    int64_t r = y, ya = 0;
    const int64_t end = int64_t{y} + h;
    if (r < 0) {
        if (end > 0) ya = -r * ystep;
        r = 0;
    }
    if (count > 0) {
        for (; r < end && r < SCREEN_HEIGHT; ++r, ya += ystep) {
            const uint8_t* srow = src + (ya >> 16) * sw;
            uint8_t* d = direct_screen + r * SCREEN_WIDTH + x0;
            int64_t xa = xa0;
            for (int64_t i = 0; i < count; ++i, xa += xstep) d[i] = srow[xa >> 16];
        }
    }
    const uintptr_t screen = reinterpret_cast<uintptr_t>(direct_screen);
    mark_range(screen, screen + SCREEN_BYTES);
    ++gfx_screen_changes;
    host_frame();
}

uint32_t gfx_free_memory() {
    return host_free_memory();
}
