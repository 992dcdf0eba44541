// vldb.cpp -- the command for map makers that makes, lists and changes VL
// databases (v3maped.ndb), on the editor's own database code.
#include <array>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "usage: vldb DB create | list | add NAME FILE [KIND [DESCRIPTION]] |\n"
    "            extract NAME|#INDEX OUTFILE | delete NAME|#INDEX | find NAME\n";

constexpr char HELP[] =
    "vldb -- makes, lists and changes the editor's VL databases (v3maped.ndb)\n"
    "\n"
    "  vldb DB create                  make an empty database DB (an existing one is kept)\n"
    "  vldb DB list                    one line per entry, separated by tabs: index, name,\n"
    "                                  kind, data offset, size, description offset,\n"
    "                                  description length, description (offsets as\n"
    "                                  stored: file position plus one)\n"
    "  vldb DB add NAME FILE [KIND [DESCRIPTION]]\n"
    "                                  append FILE as entry NAME (at most 12 characters,\n"
    "                                  stored in lower case) with a kind byte 0..255\n"
    "                                  (default 0) and a description of at most 254\n"
    "                                  characters (default empty)\n"
    "  vldb DB extract NAME|#INDEX OUTFILE\n"
    "                                  write an entry's data to OUTFILE\n"
    "  vldb DB delete NAME|#INDEX      remove an entry and pack the file\n"
    "  vldb DB find NAME               print the index of the first entry named NAME\n"
    "\n"
    "Names are found without regard to case. Exit status: 0 done, 1 failed, 2 usage\n"
    "error, 255 a broken database (the editor's fatal error lines are printed).\n";

[[noreturn]] void usage() {
    host_print(USAGE);
    host_exit(EXIT_USAGE);
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void failed(const char* format, ...) {
    host_print("vldb: ");
    va_list args;
    va_start(args, format);
    host_vprintf(format, args);
    va_end(args);
    host_print("\n");
    host_exit(EXIT_FAILED);
}

// A whole decimal number in 0..limit, or -1.
long parse_number(const char* text, long limit) {
    if (text[0] == 0) return -1;
    long value = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > limit) return -1;
    }
    return value;
}

// The index an argument names: "#N", or the first entry of that name.
uint16_t entry_index(const char* argument) {
    if (argument[0] == '#') {
        long index = parse_number(argument + 1, 0xFFFF);
        if (index < 0) usage();
        if (index >= vl_count()) failed("no entry #%s", argument + 1);
        return static_cast<uint16_t>(index);
    }
    std::vector<char> name(argument, argument + std::strlen(argument) + 1);
    uint16_t index = vl_find(name.data());
    if (index == VL_NOT_FOUND) failed("no entry named \"%s\"", argument);
    return index;
}

void check_name(const char* name) {
    if (std::strlen(name) > VL_NAME_MAX)
        failed("entry name \"%s\" is longer than 12 characters (a DOS 8.3 name)", name);
    if (name[0] == 0) failed("the entry name is empty");
}

int list() {
    std::array<char, VL_DESCRIPTION_MAX + 1> description{};
    for (uint16_t i = 0; i < vl_count(); ++i) {
        if (vl_read_description(i, description.data()) == nullptr) description[0] = 0;
        host_printf("%u\t%s\t%u\t%lu\t%lu\t%lu\t%u\t%s\n", static_cast<unsigned>(i),
                    vl_entry_name(i), static_cast<unsigned>(vl_entry_kind(i)),
                    static_cast<unsigned long>(vl_entry_data_offset(i)),
                    static_cast<unsigned long>(vl_entry_size(i)),
                    static_cast<unsigned long>(vl_entry_desc_offset(i)),
                    static_cast<unsigned>(vl_entry_desc_length(i)), description.data());
    }
    return EXIT_OK;
}

int add(int argc, char** argv) {
    if (argc < 5 || argc > 7) usage();
    const char* name = argv[3];
    const char* file = argv[4];
    long kind = argc > 5 ? parse_number(argv[5], 255) : 0;
    if (kind < 0) usage();
    const char* description = argc > 6 ? argv[6] : "";
    check_name(name);
    if (std::strlen(description) > VL_DESCRIPTION_MAX)
        failed("the description is longer than 254 characters");
    vl_open(argv[1]);
    if (vl_count() >= VL_MAX_ENTRIES)
        failed("the database is full (%u entries)", static_cast<unsigned>(VL_MAX_ENTRIES));
    if (vl_add_file(static_cast<uint8_t>(kind), name, description, file) != 1)
        failed("cannot read \"%s\"", file);
    return EXIT_OK;
}

int extract(int argc, char** argv) {
    if (argc != 5) usage();
    vl_open(argv[1]);
    // Every request goes to vl_extract, so that each failure names its
    // result: an index past the count or a name not found (VL_NOT_FOUND is
    // never below the count) gives 0.
    const char* argument = argv[3];
    uint16_t index;
    if (argument[0] == '#') {
        long number = parse_number(argument + 1, 0xFFFF);
        if (number < 0) usage();
        index = static_cast<uint16_t>(number);
    } else {
        std::vector<char> name(argument, argument + std::strlen(argument) + 1);
        index = vl_find(name.data());
    }
    int result = vl_extract(index, argv[4]);
    if (result == 2) return EXIT_OK;
    if (result == 0) {
        if (argument[0] == '#') failed("vl_extract returned 0: no entry #%s", argument + 1);
        failed("vl_extract returned 0: no entry named \"%s\"", argument);
    }
    failed("vl_extract returned 1: \"%s\" could not be written whole, or the database ends "
           "before the entry's data",
           argv[4]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        host_print(HELP);
        host_exit(EXIT_OK);
    }
    if (argc < 3) usage();
    const std::string command = argv[2];
    int status = EXIT_OK;
    if (command == "create") {
        if (argc != 3) usage();
        vl_create(argv[1]);
    } else if (command == "list") {
        if (argc != 3) usage();
        vl_open(argv[1]);
        status = list();
    } else if (command == "add") {
        status = add(argc, argv);
    } else if (command == "extract") {
        status = extract(argc, argv);
    } else if (command == "delete") {
        if (argc != 4) usage();
        vl_open(argv[1]);
        if (vl_delete(entry_index(argv[3])) != 1) failed("cannot delete \"%s\"", argv[3]);
    } else if (command == "find") {
        if (argc != 4) usage();
        vl_open(argv[1]);
        std::vector<char> name(argv[3], argv[3] + std::strlen(argv[3]) + 1);
        uint16_t index = vl_find(name.data());
        if (index == VL_NOT_FOUND)
            status = EXIT_FAILED;
        else
            host_printf("%u\n", static_cast<unsigned>(index));
    } else {
        usage();
    }
    vl_close();
    host_exit(status);
}
