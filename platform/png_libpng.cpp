// png_libpng.cpp -- the PNG encoder of a build with libpng: captures and
// saved pictures compressed.
#include "platform/picture.h"

#include <png.h>

bool host_png_encode(FILE* fp, const HostPicture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so
    // failures in the calls below end in this clean-up too. A null png is caught before png_jmpbuf
    // would use it.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A plain array, so a jump out of the calls below skips no destructor.
    png_color colours[256];
    for (int i = 0; i < 256; i++) {
        colours[i].red = picture.palette_rgb[i * 3];
        colours[i].green = picture.palette_rgb[i * 3 + 1];
        colours[i].blue = picture.palette_rgb[i * 3 + 2];
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    // Rows lie end to end without padding; the size_t cast keeps the offset from overflowing an
    // int.
    for (int y = 0; y < picture.height; y++)
        png_write_row(png, picture.pixels + static_cast<size_t>(y) * picture.width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
