// vl_files.h -- every data file is opened by name here: a file on disk wins,
// otherwise the database entry of that name is served through a temporary
// file. Also the fatal end for a broken database.
#pragma once

#include <cstdio>

// Where vl_fopen serves database entries (overwritten by each such call).
inline constexpr char VL_TEMP_FILE[] = "$v3TEMP$.TMP";
// Where vl_data_file_name serves database entries (one at a time).
inline constexpr char VL_DATA_FILE[] = "$v3data$.tmp";

// Opens `name` with `mode`; for a read-only mode, when the file is not on
// disk, the database entry `name` (lower-cased in place) through
// VL_TEMP_FILE. Null when neither can be opened.
FILE* vl_fopen(char* name, const char* mode);

// Makes `target` exist: 1 when it was on disk already or entry `name` has just
// been extracted into it, 0 when there is no such entry.
int vl_take_file(char* name, const char* target);

// A name to open for `name`: `name` itself when it is on disk, VL_DATA_FILE
// holding the database entry, or "" when it is nowhere. Removes the previous
// VL_DATA_FILE first.
const char* vl_data_file_name(char* name);

// Text mode, "FATAL ERROR (Corrupted Database)" and "File Error: code,
// message", sound off, temporary files removed, exit status -1.
[[noreturn]] void vl_fatal(int code, const char* message);

// Removes VL_TEMP_FILE and VL_DATA_FILE (the end of every run).
void vl_remove_temp_files();
