// gif.cpp -- the palette of a GIF87a file: its global colour table goes to
// the DAC; the picture itself is not decoded.
#include "gfx/gif.h"

#include "gfx/pal.h"

#include "platform/host.h"

#include <cstring>

namespace {

// A file cut short goes on reading as 255 bytes; nothing here loops on input.
uint8_t read_byte(FILE* file) {
    const int c = std::fgetc(file);
    return c == EOF ? 255 : static_cast<uint8_t>(c);
}

void skip(FILE* file, int n) {
    for (int i = 0; i < n; ++i) read_byte(file);
}

void report(const char* message) {
    host_printf("\n%s", message);
}

} // namespace

int gif_load_palette(const char* name) {
    HostFile in(host_fopen(name, "rb"));
    if (!in.fp) return -1;

    char signature[6] = {};
    const size_t got = std::fread(signature, 1, sizeof signature, in.fp);
    if (got != sizeof signature || std::memcmp(signature, "GIF87a", 6) != 0)
        report("Not a valid GIF file!");

    skip(in.fp, 4); // logical screen width and height
    const int bits = read_byte(in.fp) & 7;
    const int entries = 1 << (bits + 1);
    read_byte(in.fp); // background colour index
    if (read_byte(in.fp) != 0) report("Bad file.  Expected to read a '0'");

    Palette colours{};
    for (int i = 0; i < entries * 3; ++i) colours[i] = static_cast<uint8_t>(read_byte(in.fp) >> 2);
    pal_set_range(0, entries - 1, colours);

    if (read_byte(in.fp) != ',') report("Bad file.  Expected to read a ','");
    skip(in.fp, 8); // image left, top, width, height
    const uint8_t image_flags = read_byte(in.fp);
    if (image_flags & 0x80) report("Found a local colormap.  Can't handle it.");
    if (image_flags & 0x40) report("Image is interlaced.  Can't handle it.");
    skip(in.fp, 2); // LZW minimum code size, first data block length
    return 0;
}
