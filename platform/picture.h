// picture.h -- the picture as shown, and captures of it.
#pragma once

#include "platform/backend.h"

#include <cstdio>
#include <string>

// The picture as shown: graphics mode 320 x 200 with the DAC as 8-bit colours
// and the driver's pointer when it is shown; text mode the rendered screen.
// Valid until the next call.
HostPicture host_compose_picture();
// Writes a picture as an indexed 8-bit PNG; false when it cannot be written.
bool host_write_png(const std::string& path, const HostPicture& picture);
// The PNG encoder of the build: libpng's (png_libpng.cpp), or the built-in
// one (off/png.cpp). Writes to an open stream; false when it failed (the
// stream stays open).
bool host_png_encode(FILE* fp, const HostPicture& picture);
// The built-in encoder: the same PNG with its pixels in stored (uncompressed)
// deflate blocks, every CRC and the Adler-32 sum computed; needs no library.
bool host_png_encode_stored(FILE* fp, const HostPicture& picture);
// Writes the screen as shown to `path`: relative names go into --shots.
bool host_shot(const std::string& path);
