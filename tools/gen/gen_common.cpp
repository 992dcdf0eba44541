// gen_common.cpp -- the generator's small helpers: the seeded random numbers,
// whole-file reading and writing, folders and indexed PNG pictures.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <vector>

#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"

// Small helpers that the rest of the generator builds on. The random functions keep their sequence
// in the caller's GenRandom, so equal seeds and equal call orders give equal results. The bounded
// and fractional draws all go through gen_random_next. The file helpers report failure by
// returning false with a message in error, and both writers make the parent folder first.
// gen_write_png also takes its colours from gen_palette, so the palette must be loaded before it
// is called.
std::string gen_assets_path; // set by main before anything reads assets

const std::string& gen_assets_dir() {
    return gen_assets_path;
}

void gen_random_seed(GenRandom& random, uint64_t seed) {
    // Spread the seed so that small seeds (1, 2, 3) start far apart.
    random.state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    // Zero maps to zero under the shifts and xors, so a zero state would yield 0 for ever.
    if (random.state == 0) random.state = 1;
    gen_random_next(random);
}

// The state keeps the value before the multiplication; only the upper half of the product is
// returned.
uint32_t gen_random_next(GenRandom& random) {
    // xorshift64* (Vigna): fast, well mixed, defined bit for bit.
    uint64_t x = random.state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    random.state = x;
    return static_cast<uint32_t>((x * 0x2545F4914F6CDD1Dull) >> 32);
}

// Scales the 32-bit draw instead of taking a remainder: with n = 6 a draw of 2147483648, half the
// range, gives 3. When n <= 0 the sequence does not advance.
int gen_random_below(GenRandom& random, int n) {
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(gen_random_next(random)) * n) >> 32);
}

// The span hi - lo + 1 must fit an int. An inverted range returns lo without using up a draw.
int gen_random_range(GenRandom& random, int lo, int hi) {
    if (hi < lo) return lo;
    return lo + gen_random_below(random, hi - lo + 1);
}

// Divides by 2^32, so the largest draw still stays below 1; a double holds each quotient exactly.
double gen_random_unit(GenRandom& random) {
    return gen_random_next(random) / 4294967296.0;
}

bool gen_make_dirs(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Tests ec, not the return value, because create_directories also returns false when the
    // folder already exists.
    if (ec) {
        error = "cannot create folder " + path + ": " + ec.message();
        return false;
    }
    return true;
}

std::vector<std::string> gen_text_sources(const std::string& folder, std::error_code& ec) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".txt") paths.push_back(entry.path().string());
    // Directory iteration has no defined order, so sorting keeps the output repeatable. The order
    // is by character: "10.txt" comes before "2.txt".
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool gen_write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    std::filesystem::path p(path);
    if (p.has_parent_path() && !gen_make_dirs(p.parent_path().string(), error)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes and can itself fail. It stands first in the expression so the
    // file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

bool gen_read_file(const std::string& path, std::string& contents, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    contents.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) contents.append(buffer, n);
    // The error flag has to be read before fclose ends the stream. After a read error contents
    // holds the part read so far.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

bool gen_write_png(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                   std::string& error) {
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        error = "bad picture size for " + path;
        return false;
    }
    std::filesystem::path p(path);
    if (p.has_parent_path() && !gen_make_dirs(p.parent_path().string(), error)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero. Failures
    // in the png calls below therefore end in this branch, which frees the structs and closes the
    // file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> colours;
    const auto& pal = gen_palette();
    for (int i = 0; i < 256; ++i) colours[i] = {pal[i].r, pal[i].g, pal[i].b};
    png_set_PLTE(png, info, colours.data(), 256);
    // No time stamp or text chunks: the same pixels give the same bytes.
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool gen_parse_int(std::string_view word, int lo, int hi, int& out) {
    // Nine digits reach at most 999999999, so v cannot overflow an int. Signs fail the digit test,
    // so negative numbers are refused.
    if (word.empty() || word.size() > 9) return false;
    int v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}
