// export.cpp -- the PCX map export.
#include "views/export.h"

#include <cctype>
#include <climits>
#include <string>

#include "app/state.h"
#include "editor/map.h"
#include "gfx/gfx.h"
#include "gfx/pal.h"
#include "gfx/pcx.h"
#include "platform/host.h"
#include "tiles/tiles.h"

namespace {

// Reads one answer, cut to `limit` characters; "" when input has ended.
std::string read_answer(size_t limit) {
    std::string line;
    if (!host_read_line(line)) return "";
    if (line.size() > limit) line.resize(limit);
    return line;
}

// Asks for one size: 0 for an answer outside 1..1024.
int ask_size(const char* question) {
    host_print(question);
    host_print("\n");
    const int size = export_parse_size(read_answer(EXPORT_NUMBER_CHARS));
    if (size >= 1 && size <= EXPORT_MAX_SIZE) return size;
    // 0 is the way to cancel; a size the picture cannot have cancels too.
    if (size != 0)
        host_print_error(
            ("v3maped: size " + std::to_string(size) + " is outside 1-1024; no picture written\n")
                .c_str());
    return 0;
}

// Writes the scaled picture: true when the file was saved.
bool write_picture(const std::string& name, const Bitmap* map_picture, int x, int y) {
    Bitmap* picture = gfx_create_bitmap(static_cast<int16_t>(x), static_cast<int16_t>(y));
    if (!picture) return false;
    gfx_set_target(picture);
    // The corners are both included, so the map lands on X + 1 by Y + 1
    // pixels of which the last column and row are clipped.
    gfx_stretch(0, 0, x, y, map_picture, false);
    const int result = pcx_save(name.c_str(), picture, editor_palette);
    gfx_set_target(back_buffer);
    gfx_free_bitmap(picture);
    return result == 0;
}

} // namespace

int export_parse_size(std::string_view answer) {
    size_t i = 0;
    while (i < answer.size() && std::isspace(static_cast<unsigned char>(answer[i]))) ++i;
    bool negative = false;
    if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) negative = answer[i++] == '-';
    long long value = 0;
    for (; i < answer.size() && std::isdigit(static_cast<unsigned char>(answer[i])); ++i)
        if (value <= INT_MAX) value = value * 10 + (answer[i] - '0');
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

void export_pcx_map() {
    Bitmap* map_picture = gfx_create_bitmap(EXPORT_MAP_PIXELS, EXPORT_MAP_PIXELS);
    if (!map_picture) return;
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y)
            tiles_draw_into_bitmap(TILE_SIZE * x, TILE_SIZE * y, map_cell(x, y), EXPORT_MAP_PIXELS,
                                   map_picture);

    host_set_video_mode(HOST_MODE_TEXT);
    host_print("Temp INPUT for PCX map creator (will change in future)\n");
    host_print("\n\nEnter filename for MAP PCX:\n");
    const std::string name = read_answer(EXPORT_NAME_CHARS);
    if (!name.empty()) {
        const int x = ask_size("Enter Horizontal (X) size of map image 1-1024");
        const int y = x ? ask_size("Enter Vertical (Y) size of map image 1-1024") : 0;
        if (x && y) {
            if (write_picture(name, map_picture, x, y))
                host_print("Saved!\n");
            else
                host_print_error(("v3maped: Map picture not saved: " + name + "\n").c_str());
        }
    }
    gfx_free_bitmap(map_picture);
    gfx_set_mode13();
    pal_set_range(0, 255, editor_palette);
}
