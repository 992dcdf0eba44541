// vl.cpp -- the VL database: opening, the directory, finding, reading and
// extracting entries, and the rewrites that append and delete.
#include "vldb/vl.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/host.h"

ContainerFile vl_container;

namespace {

// Copy buffer of the extraction and the rewrites.
std::array<uint8_t, 64 * 1024> copy_buffer;

void unpack(const uint8_t* record, VlEntry& entry) {
    entry = VlEntry{};
    std::memcpy(entry.name, record, VL_NAME_MAX + 1);
    entry.kind = record[13];
    entry.data_offset = le_get32(record + 14);
    entry.size = le_get32(record + 18);
    entry.desc_offset = le_get32(record + 22);
    entry.desc_length = record[26];
}

void pack(const VlEntry& entry, uint8_t* record) {
    std::memcpy(record, entry.name, VL_NAME_MAX + 1);
    record[13] = entry.kind;
    le_put32(record + 14, entry.data_offset);
    le_put32(record + 18, entry.size);
    le_put32(record + 22, entry.desc_offset);
    record[26] = entry.desc_length;
}

// The rewrite being written, discarded when a fatal error ends the program
// in the middle of it (an exit does not unwind to its owner).
HostSaveFile* rewrite_in_progress = nullptr;

// Every fatal condition closes the read handle first.
[[noreturn]] void fail(int code, const char* message) {
    if (rewrite_in_progress) host_save_abort(*rewrite_in_progress);
    rewrite_in_progress = nullptr;
    vl_close();
    vl_fatal(code, message);
}

// Every move of the read handle but a directory read forgets where the
// last record ended (see vl_load_entry).
long size_of(FILE* fp) {
    vl_container.record_end = -1;
    if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
    return std::ftell(fp);
}

// Copies `count` bytes from `from` (at its position) to `to`; false when
// `from` ends first. Write errors stay in `to`'s error flag for its closing.
bool copy_bytes(FILE* from, FILE* to, uint64_t count) {
    while (count > 0) {
        size_t want = count < copy_buffer.size() ? static_cast<size_t>(count) : copy_buffer.size();
        size_t got = std::fread(copy_buffer.data(), 1, want, from);
        std::fwrite(copy_buffer.data(), 1, got, to);
        if (got != want) return false;
        count -= got;
    }
    return true;
}

bool seek_stored(FILE* fp, uint32_t stored_offset) {
    vl_container.record_end = -1;
    return stored_offset != 0 &&
           std::fseek(fp, static_cast<long>(stored_offset) - 1, SEEK_SET) == 0;
}

void open_database(const char* name, bool create) {
    ContainerFile& db = vl_container;
    if (db.open) return;
    db.file_name = name != nullptr ? name : "";

    if (create) {
        // Only a file that is not there is made anew: one that exists but
        // cannot be read is reported below, never emptied.
        if (!host_file_exists(db.file_name.c_str())) {
            std::array<uint8_t, VL_HEADER_SIZE> header{};
            std::memcpy(header.data(), VL_SIGNATURE, 9);
            header[9] = 1;
            header[10] = 0;
            if (!host_save_bytes(db.file_name.c_str(), header))
                vl_fatal(1, "Error Creating Database");
        }
    }

    db.fp = host_fopen(db.file_name.c_str(), "rb");
    if (db.fp == nullptr)
        vl_fatal(1, create ? "Error Reading Database" : "Database does not exist...");

    std::array<uint8_t, VL_HEADER_SIZE> header{};
    size_t got = std::fread(header.data(), 1, header.size(), db.fp);
    if (got < 9 || std::memcmp(header.data(), VL_SIGNATURE, 9) != 0)
        fail(2, "Not a Dorvan VL Database file");
    if (got >= 10 && header[9] == 0) fail(2, "DB Version is too old");
    // A header cut short, or a directory that runs past the end of the file,
    // leaves nothing that can be read safely.
    if (got < header.size()) fail(8, "Database has been corrupted");
    db.version_major = header[9];
    db.version_minor = header[10];
    db.count = le_get16(header.data() + 11);
    // 65535 is no count the format can hold: it is VL_NOT_FOUND's neighbour
    // and beyond VL_MAX_ENTRIES, and look-ups by name break on it.
    if (db.count > VL_MAX_ENTRIES) fail(8, "Database has been corrupted");
    db.file_size = size_of(db.fp);
    if (db.file_size < VL_HEADER_SIZE + static_cast<long>(VL_ENTRY_SIZE) * db.count)
        fail(8, "Database has been corrupted");
    db.current = -1;
    db.entry = VlEntry{};
    db.open = true;
}

// The whole directory of the open database, checked against the file: a
// rewrite built on offsets that point past the end would write a broken file.
std::vector<VlEntry> read_directory() {
    ContainerFile& db = vl_container;
    std::vector<VlEntry> entries(db.count);
    for (uint16_t i = 0; i < db.count; ++i) {
        vl_load_entry(i);
        const VlEntry& e = db.entry;
        uint64_t end = static_cast<uint64_t>(db.file_size) + 1;
        if (db.current != i || e.data_offset == 0 ||
            static_cast<uint64_t>(e.data_offset) + e.size > end || e.desc_offset == 0 ||
            static_cast<uint64_t>(e.desc_offset) + e.desc_length > end)
            fail(8, "Database has been corrupted");
        entries[i] = e;
    }
    return entries;
}

// The first data byte after a directory of `count` records, as stored.
uint32_t data_start_of(uint16_t count) {
    return static_cast<uint32_t>(VL_HEADER_SIZE + VL_ENTRY_SIZE * count + 1);
}

// True when each entry's data and description follow one another in
// directory order from the end of the directory, as the rewrites write them.
// The append and delete move the data area as one block and shift offsets by
// fixed amounts, which is only right for such a file.
bool packed(const std::vector<VlEntry>& entries) {
    uint32_t at = data_start_of(static_cast<uint16_t>(entries.size()));
    for (const VlEntry& e : entries) {
        if (e.data_offset != at || e.desc_offset != static_cast<uint64_t>(at) + e.size)
            return false;
        at = e.desc_offset + e.desc_length;
    }
    return true;
}

// The directory of a database that is about to be rewritten: fatal 8, with
// nothing written, when it is not packed (vl_repack mends such a file).
std::vector<VlEntry> read_packed_directory() {
    std::vector<VlEntry> entries = read_directory();
    if (!packed(entries)) fail(8, "Database has been corrupted");
    return entries;
}

// Starts a rewrite: the new file beside the database, with its first 11
// bytes (signature and version) and the new count.
void begin_rewrite(HostSaveFile& save, uint16_t new_count) {
    ContainerFile& db = vl_container;
    // The rewrite file lies in the database's own folder, so that putting it
    // in place is one rename on one file system.
    size_t cut = db.file_name.find_last_of("\\/:");
    std::string temp = host_run_name(
        ((cut == std::string::npos ? std::string() : db.file_name.substr(0, cut + 1)) +
         VL_REWRITE_FILE)
            .c_str());
    if (!host_save_begin_named(db.file_name.c_str(), temp.c_str(), save))
        fail(4, "Error Updating Database");
    rewrite_in_progress = &save;
    std::array<uint8_t, VL_HEADER_SIZE> header{};
    db.record_end = -1;
    if (std::fseek(db.fp, 0, SEEK_SET) != 0 || std::fread(header.data(), 1, 11, db.fp) != 11)
        fail(8, "Database has been corrupted");

    le_put16(header.data() + 11, new_count);
    std::fwrite(header.data(), 1, header.size(), save.fp);
}

void write_record(const VlEntry& entry, FILE* fp) {
    std::array<uint8_t, VL_ENTRY_SIZE> record{};
    pack(entry, record.data());
    std::fwrite(record.data(), 1, record.size(), fp);
}

// Puts the finished rewrite in place of the database (one rename) and opens
// it again. A write that failed leaves the old database as it was.
void finish_rewrite(HostSaveFile& save, uint16_t new_count) {
    ContainerFile& db = vl_container;
    rewrite_in_progress = nullptr;
    if (!host_save_commit(save)) fail(4, "Error Updating Database");
    HostFile(db.fp).close();
    db.fp = host_fopen(db.file_name.c_str(), "rb");
    if (db.fp == nullptr) {
        db.open = false;
        db.count = 0;
        vl_fatal(8, "Database has been corrupted");
    }
    db.file_size = size_of(db.fp);
    db.count = new_count;
    db.current = -1;
    db.entry = VlEntry{};
}

// How long a rewrite waits for another program's rewrite of the same
// database to finish.
constexpr int REWRITE_WAIT_MS = 30 * 1000;

// Takes the database's lock for a rewrite and reads the database afresh
// under it: another program may have rewritten it since it was opened, and
// a rewrite built on the old directory would drop what that one added.
// `index`, when given, names an entry of the old directory; it is found
// again by name (false when it is gone). Fatal 4 when the lock cannot be
// had.
bool lock_for_rewrite(HostFileLock& lock, uint16_t* index = nullptr) {
    ContainerFile& db = vl_container;
    std::string name;
    if (index != nullptr) name = vl_entry_name(*index);
    if (!host_lock_file(db.file_name.c_str(), lock, REWRITE_WAIT_MS)) {
        if (errno == EWOULDBLOCK) {
            std::string text =
                "v3maped: " + db.file_name + ": another program is still changing the database\n";
            host_print_error(text.c_str());
        }
        fail(4, "Error Updating Database");
    }
    const std::string file_name = db.file_name;
    vl_close();
    open_database(file_name.c_str(), false);
    if (index == nullptr) return true;
    if (*index < db.count && name == vl_entry_name(*index)) return true;
    uint16_t found = vl_find(name.data());
    if (found == VL_NOT_FOUND) return false;
    *index = found;
    return true;
}

// Where the data is read from by an append: memory or a file.
struct AddSource {
    const void* data = nullptr;
    FILE* file = nullptr;
    uint32_t size = 0;
};

// A new entry for a rewrite: its record (offsets are set by the writer),
// its description and where its data comes from.
struct NewEntry {
    VlEntry entry;
    std::string description;
    AddSource source;
};

// Fills the record of a new entry: false when the name or the description
// does not fit its field.
bool make_new_entry(uint8_t kind, const char* name, const char* description, NewEntry& added) {
    if (name == nullptr) name = "";
    if (description == nullptr) description = "";
    size_t name_length = std::strlen(name);
    size_t desc_length = std::strlen(description);
    if (name_length > VL_NAME_MAX || desc_length > VL_DESCRIPTION_MAX) return false;
    for (size_t i = 0; i < name_length; ++i) added.entry.name[i] = ascii_lower(name[i]);
    added.entry.kind = kind;
    added.entry.desc_length = static_cast<uint8_t>(desc_length + 1);
    added.description = description;
    return true;
}

// Writes the database anew with the entries `keep` (records of the open
// file, each entry's data and description copied from where they are) and
// then `added` when there is one, packed in that order: 1 when done, 0 with
// nothing changed when the new file would pass 4 GB or the added entry's
// source ends early. Fatal as vl_add_buffer.
int rewrite_packed(const std::vector<VlEntry>& keep, const NewEntry* added) {
    ContainerFile& db = vl_container;
    size_t count = keep.size() + (added ? 1 : 0);
    if (count > VL_MAX_ENTRIES) return 0;
    std::vector<VlEntry> records = keep;
    if (added) records.push_back(added->entry);
    uint64_t at = data_start_of(static_cast<uint16_t>(count));
    for (VlEntry& e : records) {
        if (at + e.size + e.desc_length > UINT32_MAX) return 0; // offsets are 32-bit
        e.data_offset = static_cast<uint32_t>(at);
        e.desc_offset = static_cast<uint32_t>(at + e.size);
        at += static_cast<uint64_t>(e.size) + e.desc_length;
    }
    HostSaveFile save;
    begin_rewrite(save, static_cast<uint16_t>(count));
    for (const VlEntry& e : records) write_record(e, save.fp);
    for (const VlEntry& e : keep) {
        if (!seek_stored(db.fp, e.data_offset) || !copy_bytes(db.fp, save.fp, e.size) ||
            !seek_stored(db.fp, e.desc_offset) || !copy_bytes(db.fp, save.fp, e.desc_length))
            fail(8, "Database has been corrupted");
    }
    if (added) {
        if (added->source.file != nullptr) {
            // The unfinished rewrite is discarded as `save` goes.
            if (!copy_bytes(added->source.file, save.fp, added->source.size)) {
                rewrite_in_progress = nullptr;
                return 0;
            }
        } else if (added->source.size > 0) {
            std::fwrite(added->source.data, 1, added->source.size, save.fp);
        }
        std::fwrite(added->description.c_str(), 1, added->description.size() + 1, save.fp);
    }
    finish_rewrite(save, static_cast<uint16_t>(count));
    return 1;
}

int add_entry(uint8_t kind, const char* name, const char* description, const AddSource& source) {
    ContainerFile& db = vl_container;
    if (!db.open) return 0;
    // Longer names or descriptions do not fit their fields: storing them cut
    // would make a different name.
    NewEntry added;
    if (!make_new_entry(kind, name, description, added)) return 0;
    HostFileLock lock;
    lock_for_rewrite(lock);
    if (db.count >= VL_MAX_ENTRIES) return 0;
    added.source = source;
    added.entry.size = source.size;
    return rewrite_packed(read_packed_directory(), &added);
}

// Opens file `path` as the source of a new entry: false when it cannot be
// read or passes 4 GB.
bool open_source(const char* path, HostFile& in, AddSource& source) {
    long size = host_file_size(path);
    if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX) return false;
    in.fp = host_fopen(path, "rb");
    if (in.fp == nullptr) return false;
    source.file = in.fp;
    source.size = static_cast<uint32_t>(size);
    return true;
}

// What runs that were killed left of their temporary files beside the
// database goes as it is opened.
void remove_orphans() {
    const std::string& name = vl_container.file_name;
    size_t cut = name.find_last_of("\\/:");
    host_remove_orphan_temps(cut == std::string::npos ? "" : name.substr(0, cut + 1).c_str());
}

} // namespace

void vl_create(const char* name) {
    if (vl_container.open) return;
    open_database(name, true);
    remove_orphans();
}

void vl_open(const char* name) {
    if (vl_container.open) return;
    open_database(name, false);
    remove_orphans();
}

int vl_close() {
    ContainerFile& db = vl_container;
    HostFile(db.fp).close(); // the host's record closes the read handle
    db.fp = nullptr;
    db.count = 0;
    db.open = false;
    db.current = -1;
    db.record_end = -1;
    return 1;
}

uint16_t vl_count() {
    return vl_container.count;
}
uint8_t vl_version_major() {
    return vl_container.version_major;
}
uint8_t vl_version_minor() {
    return vl_container.version_minor;
}
const char* vl_file_name() {
    return vl_container.file_name.c_str();
}

void vl_load_entry(uint16_t i) {
    ContainerFile& db = vl_container;
    if (db.current == i) return;
    db.current = -1;
    db.entry = VlEntry{};
    if (!db.open || i >= db.count) return;
    std::array<uint8_t, VL_ENTRY_SIZE> record{};
    long at = VL_HEADER_SIZE + static_cast<long>(VL_ENTRY_SIZE) * i;
    // A search reads the records one after another; the handle then stands
    // at the next one already, and a seek would only empty its buffer.
    bool placed = db.record_end == at || std::fseek(db.fp, at, SEEK_SET) == 0;
    db.record_end = -1;
    if (!placed || std::fread(record.data(), 1, record.size(), db.fp) != record.size()) return;
    db.record_end = at + VL_ENTRY_SIZE;
    unpack(record.data(), db.entry);
    db.current = i;
}

const char* vl_entry_name(uint16_t i) {
    vl_load_entry(i);
    return vl_container.entry.name;
}
uint8_t vl_entry_kind(uint16_t i) {
    vl_load_entry(i);
    return vl_container.entry.kind;
}
uint32_t vl_entry_data_offset(uint16_t i) {
    vl_load_entry(i);
    return vl_container.entry.data_offset;
}
uint32_t vl_entry_size(uint16_t i) {
    vl_load_entry(i);
    return vl_container.entry.size;
}
uint32_t vl_entry_desc_offset(uint16_t i) {
    vl_load_entry(i);
    return vl_container.entry.desc_offset;
}
uint8_t vl_entry_desc_length(uint16_t i) {
    vl_load_entry(i);
    return vl_container.entry.desc_length;
}

uint16_t vl_find(char* name) {
    if (name == nullptr) return VL_NOT_FOUND;
    for (char* p = name; *p != 0; ++p) *p = ascii_lower(*p);
    ContainerFile& db = vl_container;
    if (!db.open) return VL_NOT_FOUND;
    for (uint16_t i = 0; i < db.count; ++i) {
        vl_load_entry(i);
        if (std::strcmp(db.entry.name, name) == 0) return i;
    }
    return VL_NOT_FOUND;
}

void* vl_read_data(uint16_t i, void* buf) {
    ContainerFile& db = vl_container;
    if (!db.open || i >= db.count) return nullptr;
    vl_load_entry(i);
    const VlEntry& e = db.entry;
    if (!seek_stored(db.fp, e.data_offset) || std::fread(buf, 1, e.size, db.fp) != e.size)
        return nullptr;
    return buf;
}

char* vl_read_description(uint16_t i, char* buf) {
    ContainerFile& db = vl_container;
    if (!db.open || i >= db.count) return nullptr;
    vl_load_entry(i);
    const VlEntry& e = db.entry;
    if (!seek_stored(db.fp, e.desc_offset) ||
        std::fread(buf, 1, e.desc_length, db.fp) != e.desc_length)
        return nullptr;
    // A damaged description may lack its zero byte; the text ends inside
    // the buffer all the same.
    buf[e.desc_length > 0 ? e.desc_length - 1 : 0] = 0;
    return buf;
}

int vl_extract(uint16_t i, const char* out) {
    ContainerFile& db = vl_container;
    if (!db.open || i >= db.count) return 0;
    // Through a save: an old file of that name stays whole until the entry
    // is all there, and a link at the name is replaced, never written
    // through.
    HostSaveFile target;
    if (!host_save_begin_replacing(out, target)) return 1;
    errno = 0; // from here on a reason is the copy's; none when the database ends early
    if (vl_extract_to(i, target.fp) != 2) return 1;
    return host_save_commit(target) ? 2 : 1;
}

int vl_add_buffer(uint8_t kind, const char* name, const char* description, const void* data,
                  uint32_t size) {
    AddSource source;
    source.data = data;
    source.size = data != nullptr ? size : 0;
    return add_entry(kind, name, description, source);
}

int vl_add_file(uint8_t kind, const char* name, const char* description, const char* path) {
    if (!vl_container.open) return 0;
    HostFile in(nullptr);
    AddSource source;
    if (!open_source(path, in, source)) return 0;
    return add_entry(kind, name, description, source);
}

int vl_delete(uint16_t i) {
    ContainerFile& db = vl_container;
    if (!db.open || db.count == 0 || i >= db.count) return 0;
    HostFileLock lock;
    if (!lock_for_rewrite(lock, &i)) return 0;
    std::vector<VlEntry> entries = read_packed_directory();
    entries.erase(entries.begin() + i);
    return rewrite_packed(entries, nullptr);
}

int vl_is_packed() {
    if (!vl_container.open) return 0;
    return packed(read_directory()) ? 1 : 0;
}

int vl_repack() {
    if (!vl_container.open) return 0;
    HostFileLock lock;
    lock_for_rewrite(lock);
    return rewrite_packed(read_directory(), nullptr);
}

int vl_replace_file(uint16_t i, uint8_t kind, const char* name, const char* description,
                    const char* path) {
    ContainerFile& db = vl_container;
    if (!db.open || i >= db.count) return 0;
    NewEntry added;
    if (!make_new_entry(kind, name, description, added)) return 0;
    HostFile in(nullptr);
    if (!open_source(path, in, added.source)) return 0;
    added.entry.size = added.source.size;
    HostFileLock lock;
    if (!lock_for_rewrite(lock, &i)) return 0;
    std::vector<VlEntry> entries = read_packed_directory();
    entries.erase(entries.begin() + i);
    return rewrite_packed(entries, &added);
}

int vl_extract_to(uint16_t i, FILE* out) {
    ContainerFile& db = vl_container;
    if (!db.open || i >= db.count || out == nullptr) return 0;
    vl_load_entry(i);
    bool copied = seek_stored(db.fp, db.entry.data_offset) &&
                  copy_bytes(db.fp, out, db.entry.size) && std::fflush(out) == 0 &&
                  std::ferror(out) == 0;
    return copied ? 2 : 1;
}
