// vl_files.cpp -- data files by name: from disk when there, else out of the
// database through a temporary file; and the fatal end for a broken database.
#include "vldb/vl_files.h"

#include <cstring>

#include "platform/host.h"
#include "sound/sound.h"
#include "vldb/vl.h"

namespace {

bool mode_writes(const char* mode) {
    return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr ||
           std::strchr(mode, '+') != nullptr;
}

bool readable(const char* name) {
    FILE* fp = host_fopen(name, "rb");
    if (fp == nullptr) return false;
    std::fclose(fp);
    return true;
}

} // namespace

FILE* vl_fopen(char* name, const char* mode) {
    FILE* fp = host_fopen(name, mode);
    if (fp != nullptr) return fp;
    // A file that cannot be written is never stood in for by a database copy.
    if (mode_writes(mode)) return nullptr;
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return nullptr;
    vl_extract(index, VL_TEMP_FILE);
    return host_fopen(VL_TEMP_FILE, mode);
}

int vl_take_file(char* name, const char* target) {
    if (readable(target)) return 1;
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return 0;
    vl_extract(index, target);
    return 1;
}

const char* vl_data_file_name(char* name) {
    host_remove(VL_DATA_FILE);
    if (readable(name)) return name;
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return "";
    vl_extract(index, VL_DATA_FILE);
    return VL_DATA_FILE;
}

void vl_fatal(int code, const char* message) {
    host_set_video_mode(HOST_MODE_TEXT);
    host_printf("FATAL ERROR (Corrupted Database)\n");
    host_printf("File Error: %d, %s\n", code, message);
    snd_shutdown();
    vl_remove_temp_files();
    host_exit(-1);
}

void vl_remove_temp_files() {
    host_remove(VL_TEMP_FILE);
    host_remove(VL_DATA_FILE);
}
