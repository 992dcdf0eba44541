// pcx.cpp -- reading and writing 256-colour PCX pictures, run-length coded a
// row at a time, with the palette after the pixels.
#include "gfx/pcx.h"

#include "platform/bytes.h"
#include "platform/host.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

PcxHeader pcx_header = {
    .manufacturer = 10,
    .version = 5,
    .encoding = 1,
    .bits_per_pixel = 8,
    .xmin = 0,
    .ymin = 0,
    .xmax = 319,
    .ymax = 199,
    .h_resolution = 75,
    .v_resolution = 75,
    .palette16 = {},
    .reserved = 19,
    .colour_planes = 1,
    .bytes_per_line = 320,
    .palette_type = 0,
    .h_screen_size = 0,
    .v_screen_size = 0,
    .filler = {},
};

// On x86-64 with GCC or Clang the loader's fast path has a second form with
// 32-byte stores (AVX2), and the coder one with the bit instructions of BMI1
// and BMI2, each chosen at run time; elsewhere only their portable forms.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PCX_WIDE 1
#else
#define PCX_WIDE 0
#endif
// The coder finds runs sixteen pixels at a time with SSE2 where the compiler
// has it (all of x86-64), eight at a time in 64-bit words elsewhere.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define PCX_SSE2 1
#else
#define PCX_SSE2 0
#endif
#if defined(__GNUC__) || defined(__clang__)
#define PCX_INLINE inline __attribute__((always_inline))
#else
#define PCX_INLINE inline
#endif

namespace {

constexpr int PALETTE_MARKER = 12;
constexpr int MAX_RUN = 63;

using HeaderBytes = std::array<uint8_t, PCX_HEADER_SIZE>;

// End of file reads as 255, a count byte of 63 whose value is 255 too.
uint8_t read_byte(FILE* file) {
    const int c = std::fgetc(file);
    return c == EOF ? 255 : static_cast<uint8_t>(c);
}

HeaderBytes header_to_bytes(const PcxHeader& h) {
    HeaderBytes b{};
    b[0] = h.manufacturer;
    b[1] = h.version;
    b[2] = h.encoding;
    b[3] = h.bits_per_pixel;
    le_put16(&b[4], h.xmin);
    le_put16(&b[6], h.ymin);
    le_put16(&b[8], h.xmax);
    le_put16(&b[10], h.ymax);
    le_put16(&b[12], h.h_resolution);
    le_put16(&b[14], h.v_resolution);
    std::memcpy(&b[16], h.palette16, sizeof h.palette16);
    b[64] = h.reserved;
    b[65] = h.colour_planes;
    le_put16(&b[66], h.bytes_per_line);
    le_put16(&b[68], h.palette_type);
    le_put16(&b[70], h.h_screen_size);
    le_put16(&b[72], h.v_screen_size);
    std::memcpy(&b[74], h.filler, sizeof h.filler);
    return b;
}

PcxHeader header_from_bytes(const HeaderBytes& b) {
    PcxHeader h{};
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bits_per_pixel = b[3];
    h.xmin = le_get16(&b[4]);
    h.ymin = le_get16(&b[6]);
    h.xmax = le_get16(&b[8]);
    h.ymax = le_get16(&b[10]);
    h.h_resolution = le_get16(&b[12]);
    h.v_resolution = le_get16(&b[14]);
    std::memcpy(h.palette16, &b[16], sizeof h.palette16);
    h.reserved = b[64];
    h.colour_planes = b[65];
    h.bytes_per_line = le_get16(&b[66]);
    h.palette_type = le_get16(&b[68]);
    h.h_screen_size = le_get16(&b[70]);
    h.v_screen_size = le_get16(&b[72]);
    std::memcpy(h.filler, &b[74], sizeof h.filler);
    return h;
}

} // namespace

namespace {

// Which of 64 pixels from p compare equal to the next (bit k: p[k] and
// p[k + 1], so p[64] is read too) and which are 0xC0 or more.
struct Masks {
    uint64_t equal, high;
};

// Eight bytes at p as a little-endian word: byte k in bits 8k .. 8k + 7.
uint64_t word_at(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k) swapped |= uint64_t{p[k]} << (8 * k);
        w = swapped;
    }
    return w;
}

// The top bits of the eight bytes of w (each 0x80 or 0) as eight bits.
uint64_t top_bits(uint64_t w) {
    return ((w >> 7) * 0x0102040810204080ull) >> 56;
}

// The masks eight bytes at a time in 64-bit words.
PCX_INLINE Masks masks_of_words(const uint8_t* p) {
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, TOP = 0x8080808080808080ull;
    Masks m{0, 0};
    for (int k = 0; k < 64; k += 8) {
        const uint64_t w = word_at(p + k);
        const uint64_t z = w ^ word_at(p + k + 1);
        // 0x80 in each byte of z that is 0, exactly.
        const uint64_t zero = ~(((z & LOW7) + LOW7) | z | LOW7);
        m.equal |= top_bits(zero) << k;
        m.high |= top_bits(w & (w << 1) & TOP) << k;
    }
    return m;
}

#if PCX_SSE2
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef char Chars16 __attribute__((vector_size(16)));

// The same sixteen bytes at a time (SSE2 through the compiler's vector
// types: compares and the top bit of each byte).
PCX_INLINE Masks masks_of_vectors(const uint8_t* p) {
    Masks m{0, 0};
    for (int k = 0; k < 64; k += 16) {
        Bytes16 a, b;
        std::memcpy(&a, p + k, 16);
        std::memcpy(&b, p + k + 1, 16);
        const auto equal =
            static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(a == b)));
        // Bit 7 of a + a is bit 6 of a.
        const auto high = static_cast<uint32_t>(
            __builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(a & (a + a))));
        m.equal |= uint64_t{equal} << k;
        m.high |= uint64_t{high} << k;
    }
    return m;
}
#endif

// Copies a span of n literals (0 .. 64) from src to dst, sixteen bytes at a
// time: up to 15 bytes past the span are read and written.
PCX_INLINE void copy_literals(uint8_t* dst, const uint8_t* src, ptrdiff_t n) {
    std::memcpy(dst, src, 16);
    if (n > 16) [[unlikely]] {
        for (ptrdiff_t t = 16; t < n; t += 16) std::memcpy(dst + t, src + t, 16);
    }
}

// The position of the lowest set bit of a nonzero v, as a 64-bit value.
PCX_INLINE uint64_t lowest_bit(uint64_t v) {
    return static_cast<uint32_t>(std::countr_zero(v));
}

#if PCX_SSE2
PCX_INLINE Masks masks_at(const uint8_t* p, bool vectors) {
    return vectors ? masks_of_vectors(p) : masks_of_words(p);
}
#else
PCX_INLINE Masks masks_at(const uint8_t* p, bool) {
    return masks_of_words(p);
}
#endif

// Codes the pixels p[0] .. p[size - 1] (size 1 .. 64) of a block whose
// masks are m into o, and returns o moved on. Reads up to p[size + 15] and
// writes up to 15 bytes past what is coded.
//
// In a block, a stretch of pixels that each equal the next is one run (of
// the stretch's length: the last of the equal pixels, which does not equal
// its next, starts the next code); every other pixel is a code of its own:
// a literal, or 0xC1 and the pixel when it is 0xC0 or more. So the codes
// follow from the masks alone: the runs and high pixels are visited in
// turn, the literals between them copied sixteen at a time. The caller
// makes sure that no stretch is longer than the longest run and that none
// goes on past the pixels given.
PCX_INLINE uint8_t* encode_block(const uint8_t* p, const Masks& m, int size, uint8_t* o) {
    const uint64_t equal = m.equal;
    const uint64_t starts = equal & ~(equal << 1);
    uint64_t events = (starts | (m.high & ~equal)) & (~uint64_t{0} >> (64 - size));
    // The first literal not yet copied.
    const uint8_t* literal = p;
    while (events) {
        const uint64_t x = lowest_bit(events);
        events &= events - 1;
        const uint8_t* const at = p + x;
        copy_literals(o, literal, at - literal);
        o += at - literal;
        // The stretch's length for a run, 0 for a single pixel (whose equal
        // bit is clear); the top bit only tells the compiler it ends.
        const uint64_t stretch = lowest_bit(~equal >> x | uint64_t{1} << 63);
        const uint64_t count = stretch + (stretch == 0);
        o[0] = static_cast<uint8_t>(0xC0 + count);
        o[1] = *at;
        o += 2;
        literal = at + count;
    }
    // The literals after the last event.
    const ptrdiff_t rest = p + size - literal;
    copy_literals(o, literal, rest);
    return o + rest;
}

// Codes the pixels of a row from p (the row's start) to `end` a block of 64
// at a time into o (with 15 bytes of room past what is coded), as far as
// the bytes the blocks look at are readable (up to `readable`); moves p and
// o on. A stretch that reaches a block's end may go on past it: it is left
// to the next block, which starts where it starts, unless it fills the
// whole block (a run of the longest length). The row's last pixels, fewer
// than 64, are taken from the masks of the row's last 64.
PCX_INLINE void encode_blocks_with(const uint8_t*& p_io, const uint8_t* end, uint8_t*& o_io,
                                   const uint8_t* readable) {
    const uint8_t* p = p_io;
    uint8_t* o = o_io;
    const uint8_t* const row = p;
    const bool vectors = host_cpu_has(HostCpu::SSE2);
    while (end - p >= 64 && readable - p >= 80) {
        const Masks m = masks_at(p, vectors);
        if (m.equal == ~uint64_t{0}) {
            o[0] = 0xC0 + MAX_RUN;
            o[1] = p[0];
            o += 2;
            p += MAX_RUN;
            continue;
        }
        int size = 64;
        Masks in = m;
        if (m.equal >> 63) {
            size = 63 - std::countl_zero(m.equal & ~(m.equal << 1));
            in.equal &= ~uint64_t{0} >> (64 - size);
        }
        o = encode_block(p, in, size, o);
        p += size;
    }
    if (end > p && end - row >= 64 && readable - end >= 16) {
        // The last pixels, with the masks of the row's last 64 (which
        // compare the row's last pixel with the byte after the row).
        const int size = static_cast<int>(end - p);
        Masks m = masks_at(end - 64, vectors);
        m.equal >>= 64 - size;
        m.high >>= 64 - size;
        o = encode_block(p, m, size, o);
        p = end;
    }
    p_io = p;
    o_io = o;
}

void encode_blocks_plain(const uint8_t*& p, const uint8_t* end, uint8_t*& o,
                         const uint8_t* readable) {
    encode_blocks_with(p, end, o, readable);
}

#if PCX_WIDE
// The same for the processors with the bit instructions of BMI1 and BMI2,
// chosen at run time like the loader's 32-byte stores: the lowest set bit
// cleared and the shifts by a register's count in one instruction each.
[[gnu::target("bmi,bmi2,lzcnt")]] void encode_blocks_bits(const uint8_t*& p, const uint8_t* end,
                                                          uint8_t*& o, const uint8_t* readable) {
    encode_blocks_with(p, end, o, readable);
}
#endif

void encode_blocks(const uint8_t*& p, const uint8_t* end, uint8_t*& o, const uint8_t* readable) {
#if PCX_WIDE
    if (host_cpu_has(HostCpu::BMI2)) return encode_blocks_bits(p, end, o, readable);
#endif
    encode_blocks_plain(p, end, o, readable);
}

// Encodes one row of n pixels into `out` (room for 2 * n + 15 bytes) and
// returns the bytes written. The last pixel of the row is compared with the byte
// after the row, so a run may take it in; the run never covers pixels past
// the row. A run's count is the number of bytes after its first that repeat
// it, so the last of a stretch of equal pixels starts the next code. Bytes
// up to `readable` (at least the byte after the row) may be read, which lets
// the repeats be counted eight at a time.
size_t encode_row(const uint8_t* p, int n, uint8_t* out, const uint8_t* readable) {
    uint8_t* o = out;
    const uint8_t* const end = p + n;
    encode_blocks(p, end, o, readable);
    // Far from the row's end (and from the end of what may be read), a run
    // whose repeats stop before the longest run is followed by the last of
    // its equal pixels as a single pixel: both codes are written at once.
    while (end - p > MAX_RUN + 1 && readable - p >= MAX_RUN + 17) {
        const uint8_t v = *p;
        if (p[1] != v) {
            if (v >= 0xC0) *o++ = 0xC1;
            *o++ = v;
            ++p;
            continue;
        }
        const uint64_t pattern = 0x0101010101010101ull * v;
        ptrdiff_t r = 1;
        for (;;) {
            uint64_t word;
            std::memcpy(&word, p + r + 1, 8);
            const uint64_t differ = word ^ pattern;
            if (differ == 0) {
                r += 8;
                if (r >= MAX_RUN) break;
                continue;
            }
            r += (std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                             : std::countl_zero(differ)) /
                 8;
            break;
        }
        if (r >= MAX_RUN) {
            o[0] = 0xC0 + MAX_RUN;
            o[1] = v;
            o += 2;
            p += MAX_RUN;
            continue;
        }
        o[0] = static_cast<uint8_t>(0xC0 + r);
        o[1] = v;
        o += 2;
        if (v >= 0xC0) *o++ = 0xC1;
        *o++ = v;
        p += r + 1;
    }
    while (p < end) {
        const uint8_t v = *p;
        if (p[1] != v) {
            if (v >= 0xC0) *o++ = 0xC1;
            *o++ = v;
            ++p;
            continue;
        }
        // r: how many of the following bytes repeat v (at least the first),
        // up to the row's end and the longest run.
        const ptrdiff_t left = end - p;
        const ptrdiff_t limit = left < MAX_RUN ? left : MAX_RUN;
        const uint64_t pattern = 0x0101010101010101ull * v;
        ptrdiff_t r = 1;
        while (r < limit && readable - (p + r + 1) >= 8) {
            uint64_t word;
            std::memcpy(&word, p + r + 1, 8);
            const uint64_t differ = word ^ pattern;
            if (differ == 0) {
                r += 8;
                continue;
            }
            // The first differing byte is the one at the lowest address.
            r += (std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                             : std::countl_zero(differ)) /
                 8;
            break;
        }
        // Near the end of what may be read, one byte at a time.
        while (r < limit && p[r + 1] == v) ++r;
        if (r > limit) r = limit;
        o[0] = static_cast<uint8_t>(0xC0 + r);
        o[1] = v;
        o += 2;
        p += r;
    }
    return static_cast<size_t>(o - out);
}

// Decodes one row of n pixels, taking bytes from `next` (which gives 255 at
// the end of the data); a run is cut at the row's end.
template <class Next> void decode_row(uint8_t* d, int n, Next&& next) {
    int j = 0;
    while (j < n) {
        const uint8_t b = next();
        if ((b & 0xC0) == 0xC0) {
            const uint8_t v = next();
            const int run = std::min(b & 0x3F, n - j);
            std::memset(d + j, v, static_cast<size_t>(run));
            j += run;
        } else {
            d[j++] = b;
        }
    }
}

#if PCX_WIDE
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
#endif

// How the fast decoder stores a run of the count byte b: at least its count
// of pixels of the value v, and never more than 64 bytes from p, so that no
// run needs a loop or a call. The spill past the run lands on pixels that
// later codes (of this row or the next) write again. WIDE: with 32-byte
// stores, only ever inlined into a function compiled for AVX2; otherwise
// 8-byte words.
template <bool WIDE> PCX_INLINE void fill_run(uint8_t* p, uint8_t v, size_t b) {
#if PCX_WIDE
    if constexpr (WIDE) {
        const Bytes32 bytes = Bytes32{} + v;
        std::memcpy(p, &bytes, 32);
        if (b & 0x20) [[unlikely]] // a count of 32 or more
            std::memcpy(p + 32, &bytes, 32);
        return;
    }
#endif
    const uint64_t word = 0x0101010101010101ull * v;
    std::memcpy(p, &word, 8);
    std::memcpy(p + 8, &word, 8);
    if (b & 0x30) [[unlikely]] { // a count of 16 or more
        for (int k = 16; k < 64; k += 8) std::memcpy(p + k, &word, 8);
    }
}

// The longest run: a code never moves the row on by more.
constexpr int CODE_MOST = MAX_RUN;
// What a fill may write from where a code starts.
constexpr ptrdiff_t FILL_REACH = 64;

// One code at `at` stored at p, both moved on. The caller makes sure that
// two bytes of data are left and that the fill's reach fits from p.
template <bool WIDE> PCX_INLINE void decode_code(const uint8_t*& at, uint8_t*& p) {
    const size_t b = at[0];
    if (b >= 0xC0) [[likely]] {
        fill_run<WIDE>(p, at[1], b);
        at += 2;
        p += b & 0x3F;
    } else {
        *p++ = static_cast<uint8_t>(b);
        ++at;
    }
}

// Decodes as much of a row of n pixels as can be done without the checks of
// the row's end: from d, with `room` bytes writable from d, while two bytes of
// data are left. Returns how many pixels are done.
//
// Far from the row's end no run is cut, so a code needs no more than its
// own count: while a fill's reach of the row and of the room is left after
// a code, that code cannot reach an end. Four codes go between two checks.
// Near the end, runs are cut at the row's end and still stored whole while
// the fill's reach fits in the room.
template <bool WIDE>
PCX_INLINE ptrdiff_t decode_fast(const uint8_t*& at_io, const uint8_t* const end, uint8_t* const d,
                                 const int n, const ptrdiff_t room) {
    // In locals: the pixel stores could otherwise alias the caller's
    // variables and have them read and written at every code.
    const uint8_t* at = at_io;
    uint8_t* p = d;
    const ptrdiff_t safe = std::min<ptrdiff_t>(n, room) - FILL_REACH;
    if (safe > 3 * CODE_MOST && end - at > 8) {
        uint8_t* const far4 = d + safe - 3 * CODE_MOST;
        const uint8_t* const end4 = end - 8;
        while (p < far4 && at < end4) {
            decode_code<WIDE>(at, p);
            decode_code<WIDE>(at, p);
            decode_code<WIDE>(at, p);
            decode_code<WIDE>(at, p);
        }
    }
    if (safe > 0) {
        uint8_t* const far = d + safe;
        while (p < far && end - at >= 2) decode_code<WIDE>(at, p);
    }
    ptrdiff_t j = p - d;
    while (j < n && end - at >= 2 && j + FILL_REACH <= room) {
        const uint8_t b = *at++;
        if (b < 0xC0) {
            d[j++] = b;
            continue;
        }
        const uint8_t v = *at++;
        const ptrdiff_t run = std::min<ptrdiff_t>(b & 0x3F, n - j);
        fill_run<WIDE>(d + j, v, b);
        j += run;
    }
    at_io = at;
    return j;
}

ptrdiff_t decode_fast_words(const uint8_t*& at, const uint8_t* end, uint8_t* d, int n,
                            ptrdiff_t room) {
    return decode_fast<false>(at, end, d, n, room);
}

#if PCX_WIDE
[[gnu::target("avx2")]] ptrdiff_t decode_fast_wide(const uint8_t*& at, const uint8_t* end,
                                                   uint8_t* d, int n, ptrdiff_t room) {
    return decode_fast<true>(at, end, d, n, room);
}
#endif

bool use_wide() {
#if PCX_WIDE
    return host_cpu_has(HostCpu::AVX2);
#else
    return false;
#endif
}

// Decodes rows of n pixels from the bytes at `at` up to `end` (past the end
// every byte reads as 255); a run is cut at the row's end. `room` is how
// many bytes from d may be written: the fast decoder's stores spill over
// pixels that later codes write again, never past the room.
struct Decoder {
    const uint8_t* at;
    const uint8_t* end;
    bool wide = use_wide();
    uint8_t next() { return at < end ? *at++ : 255; }

    void row(uint8_t* d, int n, ptrdiff_t room) {
#if PCX_WIDE
        const ptrdiff_t j =
            wide ? decode_fast_wide(at, end, d, n, room) : decode_fast_words(at, end, d, n, room);
#else
        const ptrdiff_t j = decode_fast_words(at, end, d, n, room);
#endif
        // The end of the data or of the room: byte by byte.
        decode_row(d + j, n - static_cast<int>(j), [this] { return next(); });
    }
};

// The file's bytes after the header, in a buffer kept from one load to the
// next and never cleared: only the bytes read are ever looked at.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t size = 0;
};
FileBytes file_bytes;

// Buffers of the load and the save, kept from one call to the next.
std::vector<uint8_t> row_scratch;
std::vector<uint8_t> encoded;

// Reads the rest of the file into file_bytes; false on a read error.
bool read_rest(FILE* fp) {
    constexpr size_t CHUNK = 256 * 1024;
    FileBytes& f = file_bytes;
    f.size = 0;
    for (;;) {
        if (f.capacity - f.size < CHUNK) {
            const size_t bigger = std::max(2 * f.capacity, f.size + CHUNK);
            std::unique_ptr<uint8_t[]> data(new uint8_t[bigger]); // not cleared
            if (f.size) std::memcpy(data.get(), f.data.get(), f.size);
            f.data = std::move(data);
            f.capacity = bigger;
        }
        // As much as fits: a file no larger than the last one is read at once.
        const size_t want = f.capacity - f.size;
        const size_t got = std::fread(f.data.get() + f.size, 1, want, fp);
        f.size += got;
        if (got < want) break;
    }
    return std::ferror(fp) == 0;
}

} // namespace

void pcx_encode_row(const uint8_t* p, FILE* file, int n) {
    if (n <= 0) return;
    std::vector<uint8_t> out(2 * static_cast<size_t>(n) + 15);
    std::fwrite(out.data(), 1, encode_row(p, n, out.data(), p + n + 1), file);
}

void pcx_decode_row(uint8_t* d, FILE* file, int n) {
    decode_row(d, n, [file] { return read_byte(file); });
}

Bitmap* pcx_load(const char* name, Palette& palette) {
    HostFile in(host_fopen(name, "rb"));
    if (!in.fp) return nullptr;
    HeaderBytes bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), in.fp) != bytes.size()) return nullptr;
    const PcxHeader header = header_from_bytes(bytes);
    if (header.bits_per_pixel != 8 || header.manufacturer != 10) return nullptr;
    // The sizes must fit a Bitmap's 16-bit signed fields.
    const long width = long{header.xmax} - header.xmin + 1;
    const long height = long{header.ymax} - header.ymin + 1;
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return nullptr;
    if (!read_rest(in.fp)) return nullptr;
    // Only a header that was accepted replaces the shared one, so a refused
    // file cannot leave its fields to the next save.
    pcx_header = header;

    Bitmap* bitmap = gfx_create_bitmap(static_cast<int16_t>(width), static_cast<int16_t>(height));
    if (!bitmap) return nullptr;
    Decoder source{file_bytes.data.get(), file_bytes.data.get() + file_bytes.size};
    // Each coded line holds bytes-per-line bytes, which the format makes
    // even: other programs pad odd widths with one byte, dropped here. Our
    // own files have bytes-per-line equal to the width.
    const long stride = std::max<long>(width, header.bytes_per_line);
    uint8_t* row = bitmap->pixels();
    if (stride == width) {
        const ptrdiff_t size = static_cast<ptrdiff_t>(width * height);
        for (long y = 0; y < height; ++y, row += width)
            source.row(row, static_cast<int>(width), size - y * width);
    } else {
        // Room past the line for the fast decoder's spill.
        const ptrdiff_t room = stride + FILL_REACH;
        row_scratch.resize(static_cast<size_t>(room));
        for (long y = 0; y < height; ++y, row += width) {
            source.row(row_scratch.data(), static_cast<int>(stride), room);
            std::memcpy(row, row_scratch.data(), static_cast<size_t>(width));
        }
    }

    source.next(); // the palette marker, not examined
    // A missing byte reads as 255, and stays 255 (no 6-bit value).
    for (uint8_t& component : palette) {
        const bool present = source.at < source.end;
        const uint8_t c = source.next();
        component = present ? static_cast<uint8_t>(c >> 2) : 255;
    }
    return bitmap;
}

std::span<const uint8_t> pcx_encode(const Bitmap* bitmap, const Palette& palette) {
    const int width = bitmap->width, height = bitmap->height;
    pcx_header.xmin = 0;
    pcx_header.ymin = 0;
    pcx_header.xmax = static_cast<uint16_t>(width - 1);
    pcx_header.ymax = static_cast<uint16_t>(height - 1);
    pcx_header.bytes_per_line = static_cast<uint16_t>(width);
    const HeaderBytes header = header_to_bytes(pcx_header);

    // The whole file is made in memory and written at once: a coded pixel
    // takes at most two bytes.
    const size_t most = header.size() + 2 * static_cast<size_t>(width) * height + 1 + 768;
    if (encoded.size() < most) encoded.resize(most);
    uint8_t* o = encoded.data();
    o = std::copy(header.begin(), header.end(), o);
    const uint8_t* row = bitmap->pixels();
    // The Bitmap's spare byte may be read after the last row.
    const uint8_t* const readable = row + static_cast<size_t>(width) * height + 1;
    for (int y = 0; y < height; ++y, row += width) o += encode_row(row, width, o, readable);
    *o++ = PALETTE_MARKER;
    for (uint8_t component : palette) *o++ = static_cast<uint8_t>(component << 2);
    return {encoded.data(), static_cast<size_t>(o - encoded.data())};
}

int pcx_save(const char* name, const Bitmap* bitmap, const Palette& palette) {
    if (!bitmap || bitmap->width < 0 || bitmap->height < 0) return 1;
    HostSaveFile out;
    if (!host_save_begin(name, out)) return 1;
    const std::span<const uint8_t> file = pcx_encode(bitmap, palette);
    if (std::fwrite(file.data(), 1, file.size(), out.fp) != file.size()) return 1; // discarded
    return host_save_commit(out) ? 0 : 1;
}
