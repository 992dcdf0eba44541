// vldb.cpp -- the VL database: open, list, find, extract, the data-file
// layer, and the two rewrites (append and delete), after each of which every
// other entry must read back byte for byte as it did before.
#include "fuzz/fuzz.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

#include <array>
#include <vector>

namespace {

constexpr char DB[] = "db.ndb";
constexpr uint16_t MOST_CHECKED = 64; // entries read whole per input

struct Snapshot {
    std::string name;
    uint8_t kind = 0;
    std::vector<uint8_t> data;
    std::string description;
};

bool take(uint16_t i, Snapshot& s) {
    s.name = vl_entry_name(i);
    s.kind = vl_entry_kind(i);
    // A size past the end of the file cannot be read; the buffer is not made.
    if (vl_entry_size(i) > static_cast<uint64_t>(vl_container.file_size)) return false;
    s.data.assign(vl_entry_size(i), 0);
    if (vl_read_data(i, s.data.data()) == nullptr) return false;
    std::array<char, 256> text{};
    if (vl_read_description(i, text.data()) == nullptr) return false;
    s.description = text.data();
    return true;
}

void check_same(uint16_t i, const Snapshot& before) {
    Snapshot now;
    FUZZ_CHECK(take(i, now));
    FUZZ_CHECK(now.name == before.name);
    FUZZ_CHECK(now.kind == before.kind);
    FUZZ_CHECK(now.data == before.data);
    FUZZ_CHECK(now.description == before.description);
}

// Every entry read before a rewrite, or false when one cannot be read (the
// rewrite must then refuse).
bool take_all(std::vector<Snapshot>& all) {
    all.assign(vl_count(), Snapshot{});
    for (uint16_t i = 0; i < vl_count(); ++i)
        if (!take(i, all[i])) return false;
    return true;
}

void read_side() {
    uint16_t count = vl_count();
    for (uint16_t i = 0; i < count && i < MOST_CHECKED; ++i) {
        Snapshot s;
        if (!take(i, s)) continue;
        if (vl_extract(i, "out.bin") == 2) {
            FILE* fp = std::fopen("out.bin", "rb");
            FUZZ_CHECK(fp != nullptr);
            std::vector<uint8_t> got(s.data.size() + 1);
            size_t n = std::fread(got.data(), 1, got.size(), fp);
            std::fclose(fp);
            FUZZ_CHECK(n == s.data.size() && std::memcmp(got.data(), s.data.data(), n) == 0);
        }
    }
    if (count == 0) return;
    // A name without capitals is found at its first entry.
    std::string first = vl_entry_name(0);
    bool plain = first.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    std::vector<char> name(first.begin(), first.end());
    name.push_back(0);
    if (plain) FUZZ_CHECK(vl_find(name.data()) == 0);
    // The data-file layer serves entries by name when no file has it. Names
    // that reach outside the working folder are left alone.
    if (first.empty() || first.find_first_of("/\\:") != std::string::npos || first == "." ||
        first == "..")
        return;
    if (FILE* fp = vl_fopen(name.data(), "rb")) std::fclose(fp);
    name.assign(first.begin(), first.end());
    name.push_back(0);
    vl_take_file(name.data(), "taken.bin");
    name.assign(first.begin(), first.end());
    name.push_back(0);
    vl_data_file_name(name.data());
    vl_remove_temp_files();
    std::remove("taken.bin");
}

void rewrites() {
    std::vector<Snapshot> before;
    bool readable = take_all(before);
    static constexpr uint8_t ADDED[] = {1, 2, 3, 0xC0, 0};
    if (vl_add_buffer(7, "added.bin", "fuzz", ADDED, sizeof ADDED) != 1) return;
    FUZZ_CHECK(readable);
    FUZZ_CHECK(vl_count() == before.size() + 1);
    for (uint16_t i = 0; i < before.size(); ++i) check_same(i, before[i]);
    Snapshot added;
    FUZZ_CHECK(take(static_cast<uint16_t>(before.size()), added));
    FUZZ_CHECK(added.name == "added.bin" && added.kind == 7 && added.description == "fuzz");
    FUZZ_CHECK(added.data == std::vector<uint8_t>(std::begin(ADDED), std::end(ADDED)));
    before.push_back(added);

    FUZZ_CHECK(vl_delete(0) == 1);
    FUZZ_CHECK(vl_count() == before.size() - 1);
    for (uint16_t i = 1; i < before.size(); ++i)
        check_same(static_cast<uint16_t>(i - 1), before[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    vl_close();
    fuzz_write_file(DB, {data, size});
    fuzz_run([] {
        vl_open(DB);
        read_side();
        rewrites();
    });
    vl_close();
    return 0;
}
