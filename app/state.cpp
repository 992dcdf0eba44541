// state.cpp -- the program's shared state and the fatal-error helpers.
#include "app/state.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/host.h"

std::string game_dir;
uint8_t sound_on = 1;
uint8_t music_on = 0;
uint8_t skip_title = 0;
std::string config_path = DEFAULT_CONFIG_PATH;
std::string midi_driver;
std::array<char, MSG_BUFFER_SIZE> msg_buffer{};

Bitmap* back_buffer = nullptr;
Bitmap* snapshot_bitmap = nullptr;
Bitmap* shade_brush = nullptr;
Bitmap* pointer_scratch = nullptr;
uint8_t* menubar_image = nullptr;
uint8_t* strip_image = nullptr;
uint8_t* menu_image = nullptr;
Palette font_palette{};
std::array<uint8_t, 256> shade_table{};

[[noreturn]] void app_fatal(const char* fmt, ...) {
    char message[80];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    host_fatal(EXIT_HELP_OR_SETUP, message);
}

[[noreturn]] void app_fail_on(const char* name) {
    // The message is only readable on the text screen: a window showing the
    // graphics mode closes with the program.
    std::string message = std::string("Failure on: ") + name;
    host_fatal(EXIT_MISSING_FILE, message.c_str());
}
