// app_main.cpp -- the start-up sequence, editor_init with the fixed screen
// layout, the banner, shutdown and the fatal-error routines.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/app.h"
#include "app/app_rand.h"
#include "app/app_title.h"
#include "editor/editor.h"
#include "editor/map.h"
#include "gfx/font.h"
#include "gfx/input.h"
#include "platform/host.h"
#include "sound/sound.h"
#include "tiles/tiles.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

Bitmap* back_buffer = nullptr;
Bitmap* snapshot_bitmap = nullptr;
Bitmap* shade_brush = nullptr;
Bitmap* pointer_scratch = nullptr;
uint8_t* menubar_image = nullptr;
uint8_t* strip_image = nullptr;
uint8_t* menu_image = nullptr;
Palette font_palette{};
std::array<char, MSG_BUFFER_SIZE> msg_buffer{};

namespace {

constexpr uint8_t STRIP_GREY = 7;
constexpr uint8_t FRAME_LIGHT = 15;
constexpr uint8_t FRAME_DARK = 8;
constexpr uint8_t MARKER_RED = 12;
constexpr int SLOT_COUNT = 7;
constexpr int SLOT_FIRST_TOP = 14;
constexpr int SLOT_STEP = 25;
constexpr int SLOT_FRAME = 18; // outer size of a slot frame

// The message main prints when editor_init fails, before ending the program.
void init_failed(int code) {
    app_shutdown();
    if (code == -4)
        host_print("Blending table not found (TRANS.DAT)\n");
    else
        host_print("Not enough memory for the editor's buffers\n");
    host_exit(EXIT_MISSING_FILE);
}

uint8_t* allocate_bytes(size_t n) {
    return new (std::nothrow) uint8_t[n]();
}

void strip_set(int column, int row, uint8_t colour) {
    strip_image[static_cast<size_t>(row) * STRIP_WIDTH + column] = colour;
}

} // namespace

[[noreturn]] void app_main(int argc, char** argv) {
    host_set_quit_handler(app_quit);

    app_print_banner();
    if (argc > 1) app_parse_command_line(argc, argv);
    vl_open(DATABASE_FILE);
    app_read_config();
    editor.view_x = 36;
    editor.view_y = 13;
    if (argc > 1) app_parse_command_line(argc, argv);

    int status = editor_init();
    if (status != 0) init_failed(status);

    map_load(WORLD_MAP_FILE);
    if (!skip_title) {
        tiles_load(TILESET_FILE);
        app_show_title();
    }
    editor_run();
    app_quit();
}

int editor_init() {
    editor.view_cols = 19;
    editor.view_rows = 13;
    editor.view_left = 0;
    editor.view_top = 8;
    editor.scroll_dx = 0;
    editor.scroll_dy = 0;

    if (sound_on) snd_init();
    app_srand(static_cast<uint32_t>(host_time()));
    tiles_load_names();

    editor.current_effect = EFFECT_ZOOM;
    if (sound_on) snd_play(EFFECT_ZOOM, EFFECT_ZOOM, 255, 0);
    if (music_on) {
        music_init();
        music_play(0);
    }
    snd_started = 1;
    host_print("Initializing Map Editor...  Wait one moment...\n");

    gfx_set_mode13();
    host_set_video_mode(HOST_MODE_13H);
    gfx_init();

    back_buffer = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    if (!back_buffer) return -1;
    tile_set = allocate_bytes(TILESET_BUFFER_BYTES);
    if (!tile_set) return -1;
    snapshot_bitmap = gfx_create_bitmap(BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT);
    if (!snapshot_bitmap) return -1;
    // The font palette is a fixed record; there is nothing to allocate for it.
    menubar_image = allocate_bytes(MENUBAR_IMAGE_BYTES);
    strip_image = allocate_bytes(STRIP_IMAGE_BYTES);
    menu_image = allocate_bytes(MENU_IMAGE_BYTES);
    blend_table = allocate_bytes(BLEND_TABLE_BYTES);
    if (!menubar_image || !strip_image || !menu_image || !blend_table) return -1;

    font_load();
    input_mouse(MOUSE_RESET, nullptr, nullptr, nullptr);
    input_mouse(MOUSE_RESET, nullptr, nullptr, nullptr);
    std::memset(back_buffer->pixels(), 0, BACK_BUFFER_WIDTH * BACK_BUFFER_HEIGHT);
    tiles_load_palette();

    gfx_set_target(back_buffer);
    shade_brush = gfx_create_bitmap(16, 16);
    pointer_scratch = gfx_create_bitmap(16, 16);
    if (!shade_brush || !pointer_scratch) return -1;
    gfx_set_target(shade_brush);
    gfx_set_colour(FRAME_DARK);
    gfx_fill_box(0, 0, 16, 16);
    gfx_set_target(back_buffer);

    if (!tiles_load_blend_table(BLEND_FILE, blend_table, BLEND_TABLE_BYTES)) return -4;

    app_paint_strip();
    app_paint_menu_bar();
    editor.scroll_rate = static_cast<uint8_t>(frame_limiter / 5);
    return 0;
}

void app_paint_strip() {
    std::memset(strip_image, STRIP_GREY, STRIP_IMAGE_BYTES);
    for (int row = 0; row < 200; ++row) strip_set(0, row, FRAME_LIGHT);

    for (int k = 0; k < SLOT_COUNT; ++k) {
        int t = SLOT_FIRST_TOP + SLOT_STEP * k;
        int bottom = t + SLOT_FRAME - 1;
        for (int c = 5; c <= 22; ++c) strip_set(c, t, FRAME_LIGHT);
        for (int r = t; r <= bottom; ++r) strip_set(5, r, FRAME_LIGHT);
        for (int c = 6; c <= 22; ++c) strip_set(c, bottom, FRAME_DARK);
        for (int r = t + 1; r <= bottom; ++r) strip_set(22, r, FRAME_DARK);
    }

    for (int r = 87; r <= 108; ++r) {
        strip_set(3, r, MARKER_RED);
        strip_set(25, r, MARKER_RED);
    }
    for (int c = 3; c <= 24; ++c) {
        strip_set(c, 87, MARKER_RED);
        strip_set(c, 108, MARKER_RED);
    }
}

void app_paint_menu_bar() {
    uint8_t* pixels = back_buffer->pixels();
    std::memset(pixels, STRIP_GREY, BACK_BUFFER_WIDTH * 7);
    std::memset(pixels + BACK_BUFFER_WIDTH * 7, FRAME_LIGHT, BACK_BUFFER_WIDTH);
    font_draw_string(1, 1, MENU_BAR_TEXT, 15, 0);
    std::memcpy(menubar_image, pixels, MENUBAR_IMAGE_BYTES);
}

void app_print_banner() {
    host_print("\n");
    host_printf("Varrow III: Map Editor%s\n", APP_AUTHOR_CREDIT);
    host_printf("Version %d.%2.2d %s (THIS IS AN ALPHA VERSION!!!!)\n", VERSION_MAJOR,
                VERSION_MINOR, VERSION_DATE);
    host_printf("Latest version at: %s\n", APP_WEB_ADDRESS);
    host_print("Type:  \"V3MAPED -?\"  for command line help\n");
}

void app_shutdown() {
    host_set_video_mode(HOST_MODE_TEXT);
    snd_shutdown();
    vl_remove_temp_files();
}

[[noreturn]] void app_quit() {
    app_shutdown();
    app_print_banner();
    host_exit(EXIT_NORMAL);
}

[[noreturn]] void app_fatal(const char* fmt, ...) {
    char message[80];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    host_set_video_mode(HOST_MODE_TEXT);
    host_print(message);
    host_exit(EXIT_HELP_OR_SETUP);
}

[[noreturn]] void app_fail_on(const char* name) {
    // The message is only readable on the text screen: a window showing the
    // graphics mode closes with the program.
    if (host_video_mode() != HOST_MODE_TEXT) host_set_video_mode(HOST_MODE_TEXT);
    host_printf("Failure on: %s", name);
    host_exit(EXIT_MISSING_FILE);
}
