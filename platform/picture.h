// picture.h -- the picture as shown, and captures of it.
#pragma once

#include "platform/backend.h"

#include <string>

// The picture as shown: graphics mode 320 x 200 with the DAC as 8-bit colours
// and the driver's pointer when it is shown; text mode the rendered screen.
// Valid until the next call.
HostPicture host_compose_picture();
// Writes a picture as an indexed 8-bit PNG; false when it cannot be written.
bool host_write_png(const std::string& path, const HostPicture& picture);
// Writes the screen as shown to `path`: relative names go into --shots.
bool host_shot(const std::string& path);
