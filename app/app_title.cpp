// app_title.cpp -- the title sequence (the map picture seen close up, the
// title picture approaching, the tile logo rising, the zoom out to the live
// editor) and the "not yet supported" notice.
#include "app/app_title.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/state.h"
#include "editor/editor_state.h"
#include "editor/map.h"
#include "editor/view.h"
#include "gfx/font.h"
#include "gfx/pcx.h"
#include "input/input.h"
#include "tiles/tiles.h"
#include "vldb/vl_files.h"

namespace {

constexpr int KEY_ESC = 27;
constexpr int MAP_PICTURE_SIZE = MAP_SIZE * TILE_SIZE; // 1024
constexpr std::array<int, 10> LOGO_TILES = {47, 49, 57, 46, 50, 38, 37, 46, 46, 46};
constexpr int LOGO_X = 73, LOGO_Y = 109;
constexpr const char TITLE_PICTURE_FILE[] = "morvath.pcx";
constexpr int ALL_TEXTS = 1 << 30; // a zoom step past which every text shows

constexpr const char CREDITS_LINE[] = "Made by the V3MAPED team";
constexpr const char SECOND_CREDITS_LINE[] = "Maps, tiles and sounds of our own making";

// The two pictures of a title run; either may be missing (a file that cannot
// be read, memory that cannot be had), and then that picture is not drawn.
struct TitlePictures {
    Bitmap* map = nullptr;
    Bitmap* title = nullptr;
};

// One whole key: a key without a character comes as 0 and its scan code, and
// both codes are taken, so the scan code is never seen as a second key.
int read_key() {
    int key = input_getch();
    if (key == 0 && input_kbhit()) input_getch();
    return key;
}

// The fixed close-up of the map's middle behind the first two phases, or
// black when there is no map picture.
void draw_map_close_up(const TitlePictures& pictures) {
    if (pictures.map)
        gfx_stretch(-1024, -1024, 1340, 1224, pictures.map, false);
    else
        std::memset(back_buffer->pixels(), 0, SCREEN_BYTES);
}

void draw_title_picture(const TitlePictures& pictures, int x1, int y1, int x2, int y2) {
    if (pictures.title) gfx_stretch(x1, y1, x2, y2, pictures.title, true);
}

// The texts under the logo, each from its step of the zoom on.
void draw_texts(int step) {
    if (step >= 2) font_draw_string_boxed(-1, 136, "MAP EDITOR", 9, 1, MAP_RECOLOUR);
    if (step >= 11) font_draw_string_boxed(-1, 150, CREDITS_LINE, 15, 255, MAP_RECOLOUR);
    if (step >= 101) {
        char version[80];
        std::snprintf(version, sizeof version, "Version: %d.%2.2d, %s, (ALPHA)", VERSION_MAJOR,
                      VERSION_MINOR, VERSION_DATE);
        font_draw_string_boxed(-1, 159, version, 15, 255, MAP_RECOLOUR);
    }
    if (step >= 201) font_draw_string_boxed(-1, 168, SECOND_CREDITS_LINE, 15, 255, MAP_RECOLOUR);
}

// After a phase: a waiting key is read; Esc asks to end the title at once.
bool escape_pressed() {
    return input_kbhit() && read_key() == KEY_ESC;
}

TitlePictures make_pictures() {
    TitlePictures pictures;
    pictures.map = gfx_create_bitmap(MAP_PICTURE_SIZE, MAP_PICTURE_SIZE);
    if (pictures.map)
        for (int x = 0; x < MAP_SIZE; ++x)
            for (int y = 0; y < MAP_SIZE; ++y)
                tiles_draw_into_bitmap(TILE_SIZE * x, TILE_SIZE * y, map_cell(x, y),
                                       MAP_PICTURE_SIZE, pictures.map);
    char name[sizeof TITLE_PICTURE_FILE];
    std::memcpy(name, TITLE_PICTURE_FILE, sizeof name);
    const char* path = vl_data_file_name(name);
    if (path[0]) pictures.title = pcx_load(path, editor_palette);
    return pictures;
}

// The phases up to the waiting one; false when Esc ended the title.
bool run_phases(const TitlePictures& pictures) {
    // The title picture approaches, centred on (160, 60), over the close-up.
    for (int a = 800, n = 1100; n > 150; n -= 7) {
        a -= 4;
        draw_map_close_up(pictures);
        draw_title_picture(pictures, 240 - a, 160 - n, a + 80, n - 40);
        view_present();
        if (input_kbhit()) break;
    }
    if (escape_pressed()) return false;

    // The tile logo rises under the title picture.
    for (int y = 200; y >= 110; --y) {
        draw_map_close_up(pictures);
        draw_title_picture(pictures, 5, 0, 315, 100);
        app_draw_title_logo(LOGO_X, y);
        view_present();
        if (input_kbhit()) break;
    }
    if (escape_pressed()) return false;

    // The map shrinks away and the editor comes into view behind it.
    for (int n = 1024, step = 1; n >= -199; --n, ++step) {
        if (n < 0) editor_compose_frame();
        if (pictures.map)
            gfx_stretch(-n, -n, n + 319, n + 200, pictures.map, false);
        else if (n >= 0)
            std::memset(back_buffer->pixels(), 0, SCREEN_BYTES);
        draw_title_picture(pictures, 5, 0, 315, 100);
        app_draw_title_logo(LOGO_X, LOGO_Y);
        draw_texts(step);
        view_present();
        if (input_kbhit()) break;
    }
    return !escape_pressed();
}

// Under the live editor until a key or a click (a press, then its release).
void wait_under_editor(const TitlePictures& pictures) {
    bool pressed = false;
    while (!input_kbhit()) {
        editor_compose_frame();
        draw_title_picture(pictures, 5, 0, 315, 100);
        app_draw_title_logo(LOGO_X, LOGO_Y);
        draw_texts(ALL_TEXTS);
        font_draw_string_boxed(-1, 100, "Press Mouse button or a key to continue", 10, 255,
                               MAP_RECOLOUR);
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        view_draw_pointer();
        if (editor.mouse_buttons)
            pressed = true;
        else if (pressed)
            return;
        view_edge_scroll();
        view_present();
    }
    read_key();
}

} // namespace

void app_show_title() {
    TitlePictures pictures = make_pictures();
    gfx_set_target(back_buffer);
    if (run_phases(pictures)) wait_under_editor(pictures);
    gfx_free_bitmap(pictures.title);
    gfx_free_bitmap(pictures.map);
}

void app_draw_title_logo(int x, int y) {
    for (int k = 0; k < static_cast<int>(LOGO_TILES.size()); ++k)
        tiles_draw_into_bitmap(x + TILE_SIZE * k, y, LOGO_TILES[k], BACK_BUFFER_WIDTH, back_buffer);
}

void app_show_not_supported(int menu, int item) {
    gfx_set_target(back_buffer);
    gfx_stretch_mapped(0, 0, 320, 200, shade_brush, shade_table.data(), MAP_RECOLOUR);
    font_draw_string_boxed(-1, 22, "That functionality is not yet supported in this", 15, 0,
                           MAP_RECOLOUR);
    font_draw_string_boxed(-1, 30, "Alpha Version of the Varrow 3 Map Editor", 15, 0, MAP_RECOLOUR);
    font_draw_string_boxed(-1, 38, "To obtain the latest version check at", 15, 0, MAP_RECOLOUR);
    font_draw_string_boxed(-1, 46, APP_WEB_ADDRESS, 14, 0, MAP_RECOLOUR);
    font_draw_string_boxed(-1, 62, "Press a key or Click the mouse to continue", 10, 0,
                           MAP_RECOLOUR);
    const char* text = "";
    if (item >= 1 && item <= static_cast<int>(std::size(editor.menu_items)) &&
        editor.menu_items[item - 1])
        text = editor.menu_items[item - 1];
    // The longest item texts make this line longer than msg_buffer holds.
    char line[96];
    std::snprintf(line, sizeof line, "Ver:%d.%2.2d -- Function(%d,%d,\"%s\")", VERSION_MAJOR,
                  VERSION_MINOR, menu, item, text);
    font_draw_string_boxed(-1, 190, line, 12, 1, MAP_RECOLOUR);
    std::memcpy(snapshot_bitmap->pixels(), back_buffer->pixels(), SCREEN_BYTES);

    if (input_kbhit()) read_key();
    bool pressed = false;
    while (!input_kbhit()) {
        std::memcpy(back_buffer->pixels(), snapshot_bitmap->pixels(), SCREEN_BYTES);
        input_mouse(MOUSE_READ, &editor.mouse_x, &editor.mouse_y, &editor.mouse_buttons);
        view_draw_pointer();
        if (editor.mouse_buttons)
            pressed = true;
        else if (pressed)
            break;
        view_present();
    }
    if (input_kbhit()) read_key();
}
