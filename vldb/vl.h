// vl.h -- the VL database ("Dorvan VL Database"): one file of named entries,
// each with a kind byte, its data and a description. One database is open at
// a time, in the process-wide `vl_container`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// File layout: a 13-byte header ("DorvanLib", major, minor, 16-bit count),
// `count` directory records of 27 bytes, then each entry's data followed by
// its zero-terminated description. Numbers are little-endian; stored offsets
// are file positions plus one.
inline constexpr int VL_HEADER_SIZE = 13;
inline constexpr int VL_ENTRY_SIZE = 27;
inline constexpr int VL_NAME_MAX = 12;         // characters in an entry name
inline constexpr int VL_DESCRIPTION_MAX = 254; // characters in a description
inline constexpr uint16_t VL_NOT_FOUND = 0xFFFE;
inline constexpr uint16_t VL_MAX_ENTRIES = 65534;
inline constexpr char VL_SIGNATURE[] = "DorvanLib"; // 9 characters, stored unterminated
// The rewrite's new file, made beside the database and renamed over it.
inline constexpr char VL_REWRITE_FILE[] = "DVLBTEMP.$$$";

// One directory record, unpacked.
struct VlEntry {
    char name[VL_NAME_MAX + 2] = {}; // 13 stored bytes and a terminator of our own
    uint8_t kind = 0;
    uint32_t data_offset = 0; // as stored: file position + 1
    uint32_t size = 0;
    uint32_t desc_offset = 0; // as stored: file position + 1
    uint8_t desc_length = 0;  // text and its zero byte
};

// The one open database.
struct ContainerFile {
    bool open = false;
    FILE* fp = nullptr;    // read handle, open from a successful open until close
    std::string file_name; // as given to vl_create / vl_open
    long file_size = 0;    // bytes, taken at each open
    uint8_t version_major = 0;
    uint8_t version_minor = 0;
    uint16_t count = 0;
    VlEntry entry;        // the current entry
    int current = -1;     // its index, or -1 for none
    long record_end = -1; // where the read handle stands after a record read, or -1
};
extern ContainerFile vl_container;

// The end for a broken database: text mode, "FATAL ERROR (Corrupted
// Database)" and "File Error: code, message", sound off, the data-file
// layer's temporary files removed, exit status -1 (made in vl_files.cpp,
// beside the temporary files it removes).
[[noreturn]] void vl_fatal(int code, const char* message);

// Opens the database, first creating an empty one when the file does not
// exist; nothing when one is open. Fatal 1 when it cannot be made or read.
void vl_create(const char* name);
// Opens an existing database; nothing when one is open. Fatal 1 when it is
// missing, 2 when it is not a database (or version 0), 8 when its count is
// 65535 (more than the format holds) or its directory runs past its end.
void vl_open(const char* name);
// Closes the database; returns 1.
int vl_close();

uint16_t vl_count();        // entries in the open database
uint8_t vl_version_major(); // version bytes read at open
uint8_t vl_version_minor();
const char* vl_file_name(); // the database's name as it was opened

// Makes entry i current, reading its record unless it is current already.
// An index past the count gives an empty record.
void vl_load_entry(uint16_t i);

// Fields of entry i (offsets as stored, one-based); i below the count.
const char* vl_entry_name(uint16_t i);
uint8_t vl_entry_kind(uint16_t i);
uint32_t vl_entry_data_offset(uint16_t i);
uint32_t vl_entry_size(uint16_t i);
uint32_t vl_entry_desc_offset(uint16_t i);
uint8_t vl_entry_desc_length(uint16_t i);

// Lower-cases `name` in place and returns the index of the first entry stored
// under it, or VL_NOT_FOUND (also when no database is open).
uint16_t vl_find(char* name);

// Reads entry i's data into buf (at least its size); buf, or null when no
// database is open, i is not below the count or the file ends early.
void* vl_read_data(uint16_t i, void* buf);
// Reads entry i's description and its zero byte into buf (at least 255
// bytes); buf, or null when no database is open or the file ends early.
char* vl_read_description(uint16_t i, char* buf);

// Copies entry i's data into a new file `out`, through a save (an old file of
// that name stays whole until the entry is all there; a link at the name is
// replaced, never written through): 0 when no database is open or i is not
// below the count (nothing created), 1 when the output cannot be written
// (errno says why) or the database ends early (errno 0), 2 when done.
int vl_extract(uint16_t i, const char* out);
// The same into an open stream (flushed): 0 when no database is open, i is
// not below the count or out is null, 1 when the stream could not take it
// all or the database ends early, 2 when done.
int vl_extract_to(uint16_t i, FILE* out);

// Appends an entry from memory, rewriting the database: 1 when added, 0 when
// no database is open, the name is over 12 characters, the description over
// 254, or the database is full. Fatal 4 when the rewrite cannot be written,
// 8 when the database is damaged or cannot be reopened.
int vl_add_buffer(uint8_t kind, const char* name, const char* description, const void* data,
                  uint32_t size);
// As vl_add_buffer with the data of file `path`; 0 with nothing changed also
// when that file cannot be read whole.
int vl_add_file(uint8_t kind, const char* name, const char* description, const char* path);

// Deletes entry i and packs the file: 1 when deleted, 0 when no database is
// open, it is empty or i is not below the count. Fatal as vl_add_buffer.
int vl_delete(uint16_t i);

// The append and the delete rewrite only a packed database: one whose
// entries' data and descriptions follow one another in directory order from
// the end of the directory (bytes after the last description are allowed).
// On any other they end with fatal 8 and leave the file as it was.
// 1 when the open database is packed, 0 when not or none is open; fatal 8
// when its directory points past its end.
int vl_is_packed();
// Rewrites the open database packed, every entry's name, kind, data and
// description kept, in place through a save that leaves the old file whole
// when it fails: 1 when done, 0 when no database is open. Fatal as
// vl_add_buffer.
int vl_repack();
// Deletes entry i and appends the data of file `path` as a new entry, in one
// rewrite of the open database (the old file whole until it is done): 1 when done, 0 with nothing
// changed when no database is open, i is not below the count, the name or description does not fit
// or `path` cannot be read whole. Fatal as vl_add_buffer, 8 also when the database is not packed.
int vl_replace_file(uint16_t i, uint8_t kind, const char* name, const char* description,
                    const char* path);
