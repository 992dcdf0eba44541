// picture.cpp -- the picture as shown (graphics screen through the DAC, or
// the rendered text screen), the mouse driver's pointer, and PNG captures
// (through the build's encoder, host_png_encode).
#include "platform/picture.h"
#include "platform/dac.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_options.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/text_font.h"
#include "platform/text_screen.h"

#include <cstring>
#include <filesystem>

namespace {

// The text screen in pixels, with character cells 8 wide and 16 high.
constexpr int TEXT_WIDTH = HOST_TEXT_COLS * 8;
constexpr int TEXT_HEIGHT = HOST_TEXT_ROWS * 16;

// One buffer serves both modes, so it must also hold the 64000 bytes of the 320 x 200 screen.
struct ShownPicture {
    std::array<uint8_t, TEXT_WIDTH * TEXT_HEIGHT> pixels{};
    std::array<uint8_t, 768> palette{};
};
// host_compose_picture returns pointers into this, which is why the next call overwrites an
// earlier picture.
ShownPicture shown;

// The driver's arrow: 'o' outline, '#' fill, hot spot at the top left.
constexpr const char* ARROW[16] = {
    "o..........", "oo.........", "o#o........", "o##o.......", "o###o......", "o####o.....",
    "o#####o....", "o######o...", "o#######o..", "o####ooooo.", "o##o##o....", "o#o.o##o...",
    "oo..o##o...", "o....o##o..", ".....o##o..", "......oo...",
};

// The palette entry nearest to a colour (6-bit components).
uint8_t nearest(const uint8_t* dac, int r, int g, int b) {
    // The start distance lies above the largest possible one, 3 * 63 * 63 = 11907, so entry 0 is
    // always taken first. On a tie the lower index stays.
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 256; i++) {
        int dr = dac[i * 3] - r, dg = dac[i * 3 + 1] - g, db = dac[i * 3 + 2] - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best = i, best_d = d;
    }
    return static_cast<uint8_t>(best);
}

// Draws with whatever the current palette has closest to white and black, since the program may
// have loaded any colours.
void draw_arrow(uint8_t* pixels, int px, int py, const uint8_t* dac) {
    uint8_t ink = nearest(dac, 63, 63, 63), outline = nearest(dac, 0, 0, 0);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; ARROW[y][x]; x++) {
            int sx = px + x, sy = py + y;
            // Without the test on sx, the part beyond column 319 would show up at the left edge of
            // the next row.
            if (sx > 319 || sy > 199 || ARROW[y][x] == '.') continue;
            pixels[sy * 320 + sx] = ARROW[y][x] == '#' ? ink : outline;
        }
    }
}

} // namespace

HostPicture host_compose_picture() {
    const uint8_t* dac = host_dac();
    // Widens 6 bits to 8 by repeating the top two bits at the bottom, so full brightness stays
    // full: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130.
    for (int i = 0; i < 768; i++)
        shown.palette[i] = static_cast<uint8_t>((dac[i] << 2) | (dac[i] >> 4));
    HostPicture picture;
    picture.pixels = shown.pixels.data();
    picture.palette_rgb = shown.palette.data();
    if (host_video_mode() == HOST_MODE_13H) {
        picture.width = 320;
        picture.height = 200;
        // The arrow is drawn into this copy, so the program's video memory never contains it.
        std::memcpy(shown.pixels.data(), host_linear(HOST_VIDEO_ADDRESS), 320 * 200);
        int x = 0, y = 0, buttons = 0;
        bool pointer = false;
        mouse_state(x, y, buttons, pointer);
        if (pointer) draw_arrow(shown.pixels.data(), x, y, dac);
    } else {
        picture.width = TEXT_WIDTH;
        picture.height = TEXT_HEIGHT;
        host_render_text(shown.pixels.data());
    }
    return picture;
}

bool host_write_png(const std::string& path, const HostPicture& picture) {
    HostSaveFile save;
    if (!host_save_begin_at(path, save)) return false;
    if (!host_png_encode(save.fp, picture)) return false;
    return host_save_commit(save);
}

bool host_save_png(const char* dos_name, int width, int height, const uint8_t* pixels,
                   const uint8_t* palette_rgb) {
    // Checked before the save begins, so bad arguments touch no file.
    if (width <= 0 || height <= 0 || pixels == nullptr || palette_rgb == nullptr) return false;
    HostPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = pixels;
    picture.palette_rgb = palette_rgb;
    HostSaveFile save;
    if (!host_save_begin(dos_name, save)) return false;
    // The save is committed only when the encoder has succeeded; otherwise it is aborted.
    if (!host_png_encode(save.fp, picture)) {
        host_save_abort(save);
        return false;
    }
    return host_save_commit(save);
}

bool host_shot(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target(path);
    if (target.is_relative()) target = fs::path(host_options().shots_dir) / target;
    // With ec, a folder that cannot be created raises no exception; the result of the write below
    // is what the caller gets.
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    return host_write_png(target.string(), host_compose_picture());
}
