// off/png.cpp -- the PNG encoder of a build without libpng: the built-in one,
// whose files hold the same pixels and palette, uncompressed.
#include "platform/picture.h"

bool host_png_encode(FILE* fp, const HostPicture& picture) {
    return host_png_encode_stored(fp, picture);
}
