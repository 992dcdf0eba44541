// vl_files.h -- every data file is opened by name here: a file on disk wins,
// otherwise the database entry of that name is served through a temporary
// file. Also the fatal end for a broken database.
#pragma once

#include <cstdio>

#include <string>

// The names of the temporary files through which vl_fopen (overwritten by
// each such call) and vl_data_file_name (one at a time) serve database
// entries. Each run uses them with its own mark (vl_temp_file_name,
// vl_data_file_path), so two programs in one folder never share one; the
// names themselves are never written.
inline constexpr char VL_TEMP_FILE[] = "$v3TEMP$.TMP";
inline constexpr char VL_DATA_FILE[] = "$v3data$.tmp";

// This run's VL_TEMP_FILE and VL_DATA_FILE.
const char* vl_temp_file_name();
const char* vl_data_file_path();

// Opens `name` with `mode`; for a read-only mode, when the file is not on
// disk, the database entry `name` (lower-cased in place) through
// this run's VL_TEMP_FILE. Null when neither can be opened.
FILE* vl_fopen(char* name, const char* mode);

// Makes `target` exist: 1 when it was on disk already or entry `name` has just
// been extracted into it, 0 when there is no such entry.
int vl_take_file(char* name, const char* target);

// A name to open for `name`: `name` itself when it is on disk, this run's
// VL_DATA_FILE holding the database entry, or "" when it is nowhere. Removes
// the previous one first.
const char* vl_data_file_name(char* name);

// For a caller that only loads a file and then lets it go (a palette, the
// effect pack, the music driver's files): the name to load `name` from.
// That is `name` itself when it is on disk (`taken` false); else the
// database entry of that name taken out into a file of this run's own
// (`taken` true: the caller removes it once loaded); "" when it is nowhere.
std::string vl_take_for_load(char* name, bool& taken);

// How many database entries this run could not extract whole (each said so
// on standard error; the file it left reads as short). A tool that must not
// go on from a short file asks after loading.
int vl_extract_failures();

// Removes this run's VL_TEMP_FILE and VL_DATA_FILE (the end of every run).
void vl_remove_temp_files();
