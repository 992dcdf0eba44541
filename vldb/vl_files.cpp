// vl_files.cpp -- data files by name: from disk when there, else out of the
// database through a temporary file; and the fatal end for a broken database.
#include "vldb/vl_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "vldb/vl.h"

namespace {

int extract_failures = 0;

bool mode_writes(const char* mode) {
    return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr ||
           std::strchr(mode, '+') != nullptr;
}

// Extracts entry `index` into `target`, made afresh (a stale file or a link
// of that name is removed first, never written through). When that fails,
// the caller's own message follows (the file reads as missing or short);
// this line says why.
void extract_fresh(uint16_t index, const char* target) {
    int result = 0;
    {
        HostFile out(host_create_temp(target));
        if (out.fp != nullptr) {
            errno = 0; // a reason from here on is the copy's
            result = vl_extract_to(index, out.fp);
            if (!out.close()) result = 1;
        }
    }
    if (result == 2) return;
    const int err = errno;
    ++extract_failures;
    std::string text = std::string("v3maped: cannot extract ") + vl_entry_name(index) +
                       " from the database into " + host_folder_of(target) + ": " +
                       (err != 0 ? std::strerror(err) : "the database ends before its data") + "\n";
    host_print_error(text.c_str());
}

// The temporary files go at every exit, the error exits included.
void extract_temp(uint16_t index, const char* temp) {
    host_at_exit(vl_remove_temp_files, HOST_EXIT_ANY);
    extract_fresh(index, temp);
}

bool readable(const char* name) {
    HostFile in(host_fopen(name, "rb"));
    return in.fp != nullptr;
}

} // namespace

const char* vl_temp_file_name() {
    static const std::string name = host_run_name(VL_TEMP_FILE);
    return name.c_str();
}

const char* vl_data_file_path() {
    static const std::string name = host_run_name(VL_DATA_FILE);
    return name.c_str();
}

FILE* vl_fopen(char* name, const char* mode) {
    FILE* fp = host_fopen(name, mode);
    if (fp != nullptr) return fp;
    // A file that cannot be written is never stood in for by a database copy.
    if (mode_writes(mode)) return nullptr;
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return nullptr;
    const std::string temp = vl_temp_file_name();
    extract_temp(index, temp.c_str());
    return host_fopen(temp.c_str(), mode);
}

int vl_take_file(char* name, const char* target) {
    if (readable(target)) return 1;
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return 0;
    extract_fresh(index, target);
    return 1;
}

const char* vl_data_file_name(char* name) {
    const char* temp = vl_data_file_path();
    host_remove(temp);
    if (readable(name)) return name;
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return "";
    extract_temp(index, temp);
    return temp;
}

std::string vl_take_for_load(char* name, bool& taken) {
    taken = false;
    if (readable(name)) return name;
    std::string temp = host_run_name(name);
    uint16_t index = vl_find(name);
    if (index == VL_NOT_FOUND) return "";
    extract_fresh(index, temp.c_str());
    taken = true;
    return temp;
}

void vl_fatal(int code, const char* message) {
    // The error-exit routines stop the sound and remove the temporary files
    // (stale ones of an earlier run included).
    host_at_exit(vl_remove_temp_files, HOST_EXIT_ANY);
    std::string text = "FATAL ERROR (Corrupted Database)\nFile Error: " + std::to_string(code) +
                       ", " + message + "\n";
    host_fatal(-1, text.c_str());
}

int vl_extract_failures() {
    return extract_failures;
}

void vl_remove_temp_files() {
    host_remove(vl_temp_file_name());
    host_remove(vl_data_file_path());
}
