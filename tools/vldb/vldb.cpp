// vldb.cpp -- the command for map makers that makes, lists and changes VL
// databases (v3maped.ndb), on the editor's own database code.
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/host.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

namespace {

// Runs one command per call on an entry database, working through the vl_ functions on a single
// open database that they hold between calls. main sorts the words and picks the command; the
// command checks what it can from the words alone, opens the database, turns a name or #INDEX into
// an entry index, and then reads or rewrites. Trouble ends the process on the spot through usage
// or failed, so code after such a call can rely on the check having passed. Commands that finish
// return a status, which main passes on after closing the database.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "usage: vldb DB create | list | add [--replace] NAME FILE [KIND [DESCRIPTION]] |\n"
    "            add [--replace] --files FILE... | extract NAME|#INDEX OUTFILE|- |\n"
    "            extract --all DIR | delete NAME|#INDEX | find NAME | repack\n";

// The limits 12, 254 and 255 and the exit statuses are written out by hand here, so a change to
// VL_NAME_MAX, VL_DESCRIPTION_MAX, the kind range or the EXIT_ values must be made in this text
// too.
constexpr char HELP[] =
    "vldb -- makes, lists and changes the editor's VL databases (v3maped.ndb)\n"
    "\n"
    "  vldb DB create                  make an empty database DB (an existing one is kept)\n"
    "  vldb DB list                    one line per entry, separated by tabs: index, name,\n"
    "                                  kind, data offset, size, description offset,\n"
    "                                  description length, description (offsets as\n"
    "                                  stored: file position plus one)\n"
    "  vldb DB add [--replace] NAME FILE [KIND [DESCRIPTION]]\n"
    "                                  append FILE as entry NAME (at most 12 characters,\n"
    "                                  stored in lower case) with a kind byte 0..255\n"
    "                                  (default 0) and a description of at most 254\n"
    "                                  characters (default empty); a NAME that is there\n"
    "                                  already is refused, unless --replace: then that\n"
    "                                  entry goes and the new one is appended, in one\n"
    "                                  rewrite\n"
    "  vldb DB add [--replace] --files FILE...\n"
    "                                  append each FILE as an entry named as the file\n"
    "                                  is (the last part of its path), kind 0, no\n"
    "                                  description; every name and file is checked\n"
    "                                  before the first is added, then they are added\n"
    "                                  one after another\n"
    "  vldb DB extract NAME|#INDEX OUTFILE\n"
    "                                  write an entry's data to OUTFILE (- for standard\n"
    "                                  output); OUTFILE may not be the database itself\n"
    "  vldb DB extract --all DIR       write every entry to the file of its name in the\n"
    "                                  folder DIR, replacing what is there (an entry\n"
    "                                  whose name is a later copy of an earlier one's,\n"
    "                                  or names no plain file, is left out and named)\n"
    "  vldb DB delete NAME|#INDEX      remove an entry and pack the file\n"
    "  vldb DB find NAME               print the index of the first entry named NAME\n"
    "  vldb DB repack                  rewrite DB with its entries packed in directory\n"
    "                                  order; add and delete refuse a database that is\n"
    "                                  not packed (fatal error 8), repack mends it\n"
    "\n"
    "Names are found without regard to case; #INDEX is an entry's number as list\n"
    "shows it (# and decimal digits: anything else is a usage error). Messages go to\n"
    "standard error. Exit status: 0 done; 1 failed (no such database, no entry NAME\n"
    "in DB, a file that cannot be read or written, a NAME that is there already); 2\n"
    "usage error; 255 a broken database (the editor's fatal error lines are printed).\n";

// The database as named on the command line, for messages.
const char* database = "";

// Leaves without calling vl_close, which is why commands test the form of their words before they
// call open_database.
[[noreturn]] void usage() {
    host_print_error(USAGE);
    host_exit(EXIT_USAGE);
}

// Formats into a fixed buffer, so a message is cut at 1023 characters. The text is built before
// vl_close, while anything the arguments point to is still there. It is also reached before a
// database has been opened, from check_name for one, so vl_close has to cope with that.
[[noreturn]] __attribute__((format(printf, 1, 2))) void failed(const char* format, ...) {
    std::array<char, 1024> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    host_print_error("vldb: ");
    host_print_error(text.data());
    host_print_error("\n");
    vl_close();
    host_exit(EXIT_FAILED);
}

// A whole decimal number in 0..limit, or -1.
long parse_number(const char* text, long limit) {
    // Without this test an empty word would count as 0, and a bare "#" would name the first entry.
    if (text[0] == 0) return -1;
    long value = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps value small enough that the next multiplication cannot
        // overflow, however long the text is. With a limit of 255, "300" goes 3, 30, 300 and is
        // refused at the third digit.
        if (value > limit) return -1;
    }
    return value;
}

// Opens the database named on the command line; one that is not there is
// reported by its name rather than with the editor's fatal lines.
void open_database() {
    if (!host_file_exists(database)) failed("cannot open %s: no such file", database);
    vl_open(database);
}

// The first entry of that name, or VL_NOT_FOUND.
uint16_t find_name(const char* name) {
    // vl_find is given a writable copy, ending zero included, so the caller's text stays untouched
    // whether it comes from the command line or from a std::string.
    std::vector<char> copy(name, name + std::strlen(name) + 1);
    return vl_find(copy.data());
}

// The index an argument names: "#N", or the first entry of that name.
uint16_t entry_index(const char* argument) {
    // The "#" is tested first, so a name that itself begins with "#" cannot be given here; such an
    // entry is reached by its number.
    if (argument[0] == '#') {
        long index = parse_number(argument + 1, 0xFFFF);
        if (index < 0) usage();
        // Indexes start at 0: with three entries #0 to #2 pass and #3 fails, and an empty database
        // refuses any number. A number that is well formed but too high is a failure, not a usage
        // error.
        if (index >= vl_count()) failed("no entry %s in %s", argument, database);
        return static_cast<uint16_t>(index);
    }
    uint16_t index = find_name(argument);
    if (index == VL_NOT_FOUND) failed("no entry %s in %s", argument, database);
    return index;
}

// Needs no open database, so both ways of adding call it before they open one.
void check_name(const char* name) {
    if (std::strlen(name) > VL_NAME_MAX)
        failed("entry name \"%s\" is longer than 12 characters (a DOS 8.3 name)", name);
    if (name[0] == 0) failed("the entry name is empty");
}

int list() {
    std::array<char, VL_DESCRIPTION_MAX + 1> description{};
    for (uint16_t i = 0; i < vl_count(); ++i) {
        // The buffer is shared by all rows, so an unreadable description must be blanked or the
        // row would show the text of an earlier entry.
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

int add(const std::vector<char*>& args, bool replace) {
    // Counts the program, database and command words too: NAME and FILE make 5, KIND 6 and
    // DESCRIPTION 7. main has already taken --replace out.
    if (args.size() < 5 || args.size() > 7) usage();
    const char* name = args[3];
    const char* file = args[4];
    // A KIND such as "256" or "x" comes back as -1 and ends as a usage error, so the later cast to
    // uint8_t loses nothing.
    long kind = args.size() > 5 ? parse_number(args[5], 255) : 0;
    if (kind < 0) usage();
    const char* description = args.size() > 6 ? args[6] : "";
    check_name(name);
    if (std::strlen(description) > VL_DESCRIPTION_MAX)
        failed("the description is longer than 254 characters");
    open_database();
    uint16_t existing = find_name(name);
    if (existing != VL_NOT_FOUND) {
        if (!replace) failed("%s is in %s already (--replace replaces it)", name, database);
        // Only the first entry of that name is replaced; a later one with the same name stays.
        if (vl_replace_file(existing, static_cast<uint8_t>(kind), name, description, file) != 1)
            failed("cannot read \"%s\"", file);
        return EXIT_OK;
    }
    // Tested after the replace branch, because replacing swaps one entry for another and so still
    // works when the database is full.
    if (vl_count() >= VL_MAX_ENTRIES)
        failed("the database is full (%u entries)", static_cast<unsigned>(VL_MAX_ENTRIES));
    if (vl_add_file(static_cast<uint8_t>(kind), name, description, file) != 1)
        failed("cannot read \"%s\"", file);
    return EXIT_OK;
}

// The entry name a file is added under: the last part of its path.
std::string name_of_file(const std::string& path) {
    // Both kinds of slash count on every platform: "maps\old/b.pcx" gives "b.pcx". A path that
    // ends in a slash gives an empty name, which check_name then refuses.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int add_files(const std::vector<char*>& files, bool replace) {
    if (files.empty()) usage();
    // Everything that can be seen before writing is checked first, so a
    // refused list changes nothing.
    std::vector<std::string> names;
    // names is filled in step with files, so the same index means the same file in the adding loop
    // below.
    for (const char* file : files) {
        std::string name = name_of_file(file);
        check_name(name.c_str());
        // Compared in lower case because lookups ignore case: "x/A.PCX" and "y/a.pcx" would
        // otherwise both pass, and the second would collide with the first once that was added.
        for (const std::string& other : names)
            if (ascii_lower(other.c_str()) == ascii_lower(name.c_str()))
                failed("%s is named twice in the files to add", name.c_str());
        if (host_file_size(file) < 0) failed("cannot read \"%s\"", file);
        names.push_back(name);
    }
    open_database();
    // Counts only the names that are new, since a replaced entry takes no extra place. Three files
    // of which one is already there need two free places.
    size_t added = 0;
    for (const std::string& name : names)
        if (find_name(name.c_str()) == VL_NOT_FOUND)
            ++added;
        else if (!replace)
            failed("%s is in %s already (--replace replaces it)", name.c_str(), database);
    if (vl_count() + added > VL_MAX_ENTRIES)
        failed("the database would be over full (%u entries at most)",
               static_cast<unsigned>(VL_MAX_ENTRIES));
    for (size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        // Looked up afresh each time, because a replacement removes an entry and appends the new
        // one, which shifts the indexes. With a, b, c stored, replacing a moves b from 1 to 0.
        const uint16_t existing = find_name(name);
        // A replaced entry does not keep its old kind or description: it gets kind 0 and an empty
        // one, like a new entry.
        const int done = existing != VL_NOT_FOUND ? vl_replace_file(existing, 0, name, "", files[i])
                                                  : vl_add_file(0, name, "", files[i]);
        if (done == 1) continue;
        // Files before this one are already stored and stay so; i is their number, and the message
        // mentions it only when there are some.
        if (i == 0) failed("cannot read \"%s\"", files[i]);
        failed("cannot read \"%s\" (the %zu before it are added)", files[i], i);
    }
    return EXIT_OK;
}

// Why an entry's name cannot be a file's name in a folder ("" when it can).
const char* unsafe_file_name(const char* name) {
    // The caller tests the first character of the result, so a reason must never be an empty text.
    if (name[0] == 0) return "it is empty";
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return "it names a folder";
    // With a separator, a name like "../x" would land outside the chosen folder; on DOS and
    // Windows a colon can name a drive.
    if (std::strpbrk(name, "/\\:") != nullptr) return "it holds a path separator or a colon";
    return "";
}

// Every entry into DIR/NAME, each through a save that leaves an old file of
// that name whole when it fails.
int extract_all(const char* folder) {
    // A folder exists but has no size.
    if (!host_file_exists(folder) || host_file_size(folder) >= 0)
        failed("%s is not a folder", folder);
    open_database();
    // An entry that is left out turns this to failed but does not stop the loop, so the remaining
    // entries are still written.
    int status = EXIT_OK;
    for (uint16_t i = 0; i < vl_count(); ++i) {
        const std::string name = vl_entry_name(i);
        const char* why = unsafe_file_name(name.c_str());
        if (why[0] != 0) {
            host_print_error(
                ("vldb: #" + std::to_string(i) + " \"" + name + "\" is left out: " + why + "\n")
                    .c_str());
            status = EXIT_FAILED;
            continue;
        }
        // The lookup gives the first entry of a name, so any other index means an earlier entry
        // owns the file. With "a.pcx" at 0 and 2, entry 2 is left out instead of overwriting what
        // entry 0 wrote.
        const uint16_t first = find_name(name.c_str());
        if (first != i) {
            host_print_error(("vldb: #" + std::to_string(i) + " " + name + " is left out: #" +
                              std::to_string(first) + " has its name\n")
                                 .c_str());
            status = EXIT_FAILED;
            continue;
        }
        const std::string out = std::string(folder) + "/" + name;
        // Can happen when the database lies in the folder and holds an entry of its own file name.
        // This stops the command, and files already written remain.
        if (host_same_file(out.c_str(), database)) failed("%s is the database itself", out.c_str());
        HostSaveFile save;
        // The order matters: the commit is reached only when vl_extract_to has returned 2, its
        // value for success, so a short or failed write never replaces the old file.
        if (!host_save_begin_replacing(out.c_str(), save) || vl_extract_to(i, save.fp) != 2 ||
            !host_save_commit(save))
            failed("%s could not be written whole, or %s ends before the entry's data", out.c_str(),
                   database);
    }
    return status;
}

int extract(const std::vector<char*>& args) {
    // Tested first because both forms have five words; "--all" is therefore never taken as an
    // entry name.
    if (args.size() == 5 && std::strcmp(args[3], "--all") == 0) return extract_all(args[4]);
    if (args.size() != 5) usage();
    const char* argument = args[3];
    const char* out = args[4];
    // entry_index makes the same test, but only once the database is open; here a malformed number
    // is a usage error even if the database does not exist.
    if (argument[0] == '#' && parse_number(argument + 1, 0xFFFF) < 0) usage();
    // With "-" standard output carries the data: every message, the fatal
    // lines of a damaged database included, goes to standard error.
    const bool to_stdout = std::strcmp(out, "-") == 0;
    FILE* data = nullptr;
    if (to_stdout) {
        // Done before open_database, since opening a damaged database can already print messages,
        // and these must not mix with the data.
        data = host_standard_output();
        host_console_to_stderr();
    }
    open_database();
    uint16_t index = entry_index(argument);
    if (to_stdout) {
        if (vl_extract_to(index, data) != 2)
            failed("the entry could not be written whole to standard output, or %s ends "
                   "before its data",
                   database);
        return EXIT_OK;
    }
    // Writing the entry over the database it is being read from would
    // destroy both.
    if (host_same_file(out, database)) failed("%s is the database itself", out);
    // Cleared so that a value found after a failure stems from this extraction and not from an
    // earlier call. If it is still 0, no system error explains the failure and the more general
    // message is used.
    errno = 0;
    if (vl_extract(index, out) != 2) {
        if (errno != 0) failed("%s could not be written: %s", out, host_error_text(errno).c_str());
        failed("%s could not be written whole, or %s ends before the entry's data", out, database);
    }
    return EXIT_OK;
}

} // namespace

int main(int argc, char** argv) {
    // A rewrite of a large database takes a while: a signal during it ends
    // the tool without leaving the half-made rewrite file behind.
    host_end_on_signals();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        host_print(HELP);
        host_exit(EXIT_OK);
    }
    // --replace may stand anywhere after the command word; every other word
    // keeps its place.
    std::vector<char*> args;
    bool replace = false;
    for (int i = 0; i < argc; ++i) {
        // Starts at 3, so the program, database and command words are kept whatever they say.
        // "vldb DB add a.pcx --replace f.pcx" leaves a.pcx and f.pcx as words 3 and 4, where add
        // expects them.
        if (i >= 3 && std::strcmp(argv[i], "--replace") == 0)
            replace = true;
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 3) usage();
    database = args[1];
    const std::string command = args[2];
    if (replace && command != "add") usage();
    int status = EXIT_OK;
    if (command == "create") {
        if (args.size() != 3) usage();
        // Does not go through open_database, which would refuse a file that does not exist yet.
        vl_create(database);
    } else if (command == "list") {
        if (args.size() != 3) usage();
        open_database();
        status = list();
    } else if (command == "add" && args.size() > 3 && std::strcmp(args[3], "--files") == 0) {
        // This branch has to stand before the plain add, which would take "--files" as the entry
        // name. The size test in its condition makes the step past four words valid, and an empty
        // list is refused by add_files.
        status = add_files(std::vector<char*>(args.begin() + 4, args.end()), replace);
    } else if (command == "add") {
        status = add(args, replace);
    } else if (command == "extract") {
        status = extract(args);
    } else if (command == "delete") {
        if (args.size() != 4) usage();
        if (args[3][0] == '#' && parse_number(args[3] + 1, 0xFFFF) < 0) usage();
        open_database();
        if (vl_delete(entry_index(args[3])) != 1) failed("cannot delete %s", args[3]);
    } else if (command == "find") {
        if (args.size() != 4) usage();
        open_database();
        // Uses find_name and not entry_index, so "#3" is looked up here as a name and not as a
        // number.
        uint16_t index = find_name(args[3]);
        if (index == VL_NOT_FOUND) failed("no entry %s in %s", args[3], database);
        host_printf("%u\n", static_cast<unsigned>(index));
    } else if (command == "repack") {
        if (args.size() != 3) usage();
        open_database();
        vl_repack();
    } else {
        host_print_error(("vldb: unknown command \"" + command + "\"\n").c_str());
        usage();
    }
    vl_close();
    host_exit(status);
}
