// tool_test.cpp -- the vldb command end to end: each subcommand, usage
// errors, refused names, and the fatal lines and status for broken databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/support.h"

using v3test::file_exists;
using v3test::read_file;
using v3test::RunResult;
using v3test::TempDir;
using v3test::write_file;
using v3test::write_text;

namespace {

using Bytes = std::vector<uint8_t>;

// Resolves the tool inside the build directory, so the tests run the freshly built program and not
// one found on the search path.
std::string vldb_program() {
    return v3test::build_dir() + "/vldb";
}

// Runs the tool with `dir` as its current folder and waits for it. Arguments such as "db.ndb" or
// "out1" can therefore be relative, and each test's files stay in its own temporary folder.
RunResult vldb(const TempDir& dir, const std::vector<std::string>& args) {
    return v3test::run(vldb_program(), args, dir.path);
}

// Starts `vldb db.ndb add NAME FILE` in `dir` without waiting for it, its
// output to nowhere.
pid_t start_add(const TempDir& dir, const char* name, const char* file) {
    // The caller gets the child's pid and must wait for it. Since exec keeps the pid, that number
    // is also the tool's own, which lets a test work out the name of its rewrite file.
    pid_t pid = fork();
    if (pid == 0) {
        // The folder changes in the child only; the test program's own current folder stays as it
        // was. The child leaves through _exit on failure, so it neither flushes buffers copied
        // from the parent nor runs the parent's exit handlers.
        if (::chdir(dir.path.c_str()) != 0) _exit(126);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // execl returns only when it fails, so reaching the next line means the program could not
        // be started. Status 127 then shows up in the caller's waitpid and cannot pass for a good
        // add.
        execl(vldb_program().c_str(), "vldb", "db.ndb", "add", name, file, nullptr);
        _exit(127);
    }
    return pid;
}

// Builds the string from the whole byte range, so a zero byte in the file does not end it early.
std::string text_of(const std::string& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Gives the exact two lines expected for a fatal error, the number first and then its text. For 8
// the second line reads "File Error: 8, Database has been corrupted". Callers compare it whole,
// with stdout normally and with stderr when the entry itself goes to stdout.
std::string fatal_lines(int code, const std::string& message) {
    return "FATAL ERROR (Corrupted Database)\nFile Error: " + std::to_string(code) + ", " +
           message + "\n";
}

// Stores `v` lowest byte first, as the database's 32-bit fields are laid out: 100000 is 0x186A0
// and becomes A0 86 01 00. It overwrites in place, so `b` must already hold four bytes from `at`
// on.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// Takes one database through its whole life, each step relying on the entries left by the one
// before. The order of the commands therefore matters: the indexes and offsets expected below
// follow from it.
TEST(VldbTool, EverySubcommand) {
    TempDir dir;
    write_text(dir / "names.txt", "grass\nwater\n");
    write_text(dir / "Font.V01", "font bytes");

    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "create"}).status, 0);
    // An empty database is the bare header: nine bytes of signature, two of version and two of
    // entry count.
    EXPECT_EQ(read_file(dir / "v3maped.ndb").size(), 13u);
    EXPECT_EQ(
        vldb(dir, {"v3maped.ndb", "add", "TileName.dvn", "names.txt", "3", "Tile names"}).status,
        0);
    // Both the database and the source file are spelled in another case than on disk, so this add
    // succeeds only if file names are matched without regard to case.
    EXPECT_EQ(vldb(dir, {"V3MAPED.NDB", "add", "font.v01", "font.v01"}).status, 0);
    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "add", "copy.dvn", "names.txt", "255"}).status, 0);

    RunResult list = vldb(dir, {"v3maped.ndb", "list"});
    EXPECT_EQ(list.status, 0);
    // The columns are index, name, kind, data offset, data size, description offset and
    // description length. Offsets count from one: three 27-byte records end at 13 + 81 = 94, so
    // the first data is at 95. Its 12 bytes put the description at 107, and "Tile names" with its
    // closing zero takes 11, which leads to 118 for the next entry. An empty description still
    // takes one byte.
    EXPECT_EQ(list.out, "0\ttilename.dvn\t3\t95\t12\t107\t11\tTile names\n"
                        "1\tfont.v01\t0\t118\t10\t128\t1\t\n"
                        "2\tcopy.dvn\t255\t129\t12\t141\t1\t\n");

    RunResult find = vldb(dir, {"v3maped.ndb", "find", "FONT.V01"});
    EXPECT_EQ(find.status, 0);
    EXPECT_EQ(find.out, "1\n");
    // A name that is not found is an ordinary failure with status 1 and nothing on stdout, so a
    // script reading the index never gets a false one.
    find = vldb(dir, {"v3maped.ndb", "find", "nothing"});
    EXPECT_EQ(find.status, 1);
    EXPECT_EQ(find.out, "");
    EXPECT_EQ(find.err, "vldb: no entry nothing in v3maped.ndb\n");

    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "extract", "TILENAME.DVN", "out1"}).status, 0);
    EXPECT_EQ(text_of(dir / "out1"), "grass\nwater\n");
    // A leading # selects by index instead of by name; 1 is font.v01 in the listing above.
    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "extract", "#1", "out2"}).status, 0);
    EXPECT_EQ(text_of(dir / "out2"), "font bytes");

    // With three entries the indexes run from 0 to 2, so #3 is the first one out of range. The
    // output file must not be made when the look-up fails.
    RunResult bad = vldb(dir, {"v3maped.ndb", "extract", "#3", "out3"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "vldb: no entry #3 in v3maped.ndb\n");
    EXPECT_FALSE(file_exists(dir / "out3"));
    bad = vldb(dir, {"v3maped.ndb", "extract", "font.v01", "no/such/dir/out"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no/such/dir/out could not be written: No such file or directory"),
              std::string::npos)
        << bad.err;
    bad = vldb(dir, {"v3maped.ndb", "extract", "missing", "out4"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "vldb: no entry missing in v3maped.ndb\n");
    EXPECT_FALSE(file_exists(dir / "out4"));
    bad = vldb(dir, {"v3maped.ndb", "add", "x", "no-such-file"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no-such-file"), std::string::npos) << bad.err;

    // Deleting #0 renumbers the rest, so copy.dvn moves from 2 to 1; the next delete goes by name
    // and does not depend on that. The repeat then fails because the entry is gone.
    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "delete", "#0"}).status, 0);
    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "delete", "COPY.DVN"}).status, 0);
    EXPECT_EQ(vldb(dir, {"v3maped.ndb", "delete", "copy.dvn"}).status, 1);
    list = vldb(dir, {"v3maped.ndb", "list"});
    // With one record left the data starts at 13 + 27 + 1 = 41, and its ten bytes put the
    // description at 51. The file ends there too: 40 bytes of header and directory, 10 of data and
    // 1 of description.
    EXPECT_EQ(list.out, "0\tfont.v01\t0\t41\t10\t51\t1\t\n");
    EXPECT_EQ(read_file(dir / "v3maped.ndb").size(), 40u + 10 + 1);
    EXPECT_FALSE(file_exists(dir / "DVLBTEMP.$$$"));

    RunResult help = vldb(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("extract NAME|#INDEX OUTFILE"), std::string::npos);
}

// Command lines that cannot be understood end with status 2 and the usage text, apart from status
// 1 for a well-formed command that fails.
TEST(VldbTool, UsageErrorsExitWithTwo) {
    TempDir dir;
    // The database and the file `f` really exist, so a case such as a kind of 256 is refused for
    // its arguments and not for something missing on disk.
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
    write_text(dir / "f", "x");
    // The kinds tried lie just outside the range 0 to 255 or carry trailing letters, and "#x" and
    // "#" are index forms without a usable number. Others have one argument too few or too many.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"db.ndb"},
        {"db.ndb", "frobnicate"},
        {"db.ndb", "create", "extra"},
        {"db.ndb", "add", "--files"},
        {"db.ndb", "extract", "--all"},
        {"db.ndb", "extract", "--all", "out", "extra"},
        {"db.ndb", "list", "extra"},
        {"db.ndb", "add", "name"},
        {"db.ndb", "add", "name", "f", "256"},
        {"db.ndb", "add", "name", "f", "-1"},
        {"db.ndb", "add", "name", "f", "1x"},
        {"db.ndb", "add", "name", "f", "1", "desc", "extra"},
        {"db.ndb", "extract", "name"},
        {"db.ndb", "extract", "#x", "out"},
        {"db.ndb", "delete"},
        {"db.ndb", "delete", "#"},
        {"db.ndb", "find"},
    };
    for (const auto& args : cases) {
        RunResult r = vldb(dir, args);
        // The joined arguments are printed on failure, since the loop alone would not tell which
        // command line went wrong.
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_NE(r.err.find("usage: vldb"), std::string::npos) << joined << r.err;
    }
    // Still the bare header: none of the refused commands added an entry before its arguments were
    // found wrong.
    EXPECT_EQ(read_file(dir / "db.ndb").size(), 13u);
}

// Tries both sides of the name limit, 12 characters accepted and 13 refused. An overlong name or
// description must be turned down whole, not cut to fit.
TEST(VldbTool, NamesAndDescriptionsTooLongAreRefused) {
    TempDir dir;
    write_text(dir / "f", "x");
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
    ASSERT_EQ(vldb(dir, {"db.ndb", "add", "twelve.chars", "f"}).status, 0);
    const Bytes before = read_file(dir / "db.ndb");

    RunResult r = vldb(dir, {"db.ndb", "add", "thirteen.char", "f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"thirteen.char\" is longer than 12 characters"), std::string::npos)
        << r.err;
    // The description length is kept in one byte and counts the closing zero, so 254 characters
    // give 255, the largest value that fits; 255 characters would need 256.
    r = vldb(dir, {"db.ndb", "add", "x", "f", "0", std::string(255, 'd')});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("longer than 254"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "db.ndb"), before);

    // A long name never finds a shorter entry it would have been cut into.
    EXPECT_EQ(vldb(dir, {"db.ndb", "find", "twelve.chars.x"}).status, 1);
}

// Builds one sound database and damages a copy of it for each case, so every failure comes from a
// single known change.
TEST(VldbTool, BrokenDatabasesEndWithTheFatalLines) {
    TempDir dir;
    write_text(dir / "f", "x");
    Bytes good = {'D', 'o', 'r', 'v', 'a', 'n', 'L', 'i', 'b', 1, 0, 1, 0};
    // One entry "a": data at 41, 1 byte, description at 42, 1 byte.
    Bytes record(27, 0);
    record[0] = 'a';
    // The record's fields are the data offset at 14, the data size at 18, the description offset
    // at 22 and the description length at 26. The whole file is 13 + 27 + 1 + 1 = 42 bytes.
    put32(record, 14, 41);
    put32(record, 18, 1);
    put32(record, 22, 42);
    record[26] = 1;
    good.insert(good.end(), record.begin(), record.end());
    good.push_back('z');
    good.push_back(0);

    Bytes version0 = good;
    // Byte 9 is the major version, directly after the nine-byte signature.
    version0[9] = 0;
    Bytes count_past_end = good;
    // Byte 11 is the low byte of the count. Three records would need 13 + 81 = 94 bytes, more than
    // the 42 there are.
    count_past_end[11] = 3;
    Bytes data_past_end = good;
    // Offset 13 + 18 is the size field of the first record. The directory itself stays whole, so
    // the damage shows only when the data's extent is checked against the file.
    put32(data_past_end, 13 + 18, 100000);
    // Eleven bytes hold the signature and the version but stop before the count. The signature is
    // right, so the error is 8 and not 2.
    Bytes header_only = Bytes(good.begin(), good.begin() + 11);

    struct Case {
        const char* what;
        bool present;
        Bytes file;
        std::vector<std::string> command;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"not a database",
         true,
         {'h', 'e', 'l', 'l', 'o'},
         {"list"},
         2,
         "Not a Dorvan VL Database file"},
        {"empty file", true, {}, {"find", "a"}, 2, "Not a Dorvan VL Database file"},
        {"version 0", true, version0, {"list"}, 2, "DB Version is too old"},
        {"header cut short", true, header_only, {"list"}, 8, "Database has been corrupted"},
        {"count past the end",
         true,
         count_past_end,
         {"find", "a"},
         8,
         "Database has been corrupted"},
        {"add to data past the end",
         true,
         data_past_end,
         {"add", "b", "f"},
         8,
         "Database has been corrupted"},
        {"delete with data past the end",
         true,
         data_past_end,
         {"delete", "a"},
         8,
         "Database has been corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case keeps files left by one from hiding a failure in the
        // next.
        TempDir work;
        if (c.present) write_file(work / "db.ndb", c.file);
        write_text(work / "f", "x");
        std::vector<std::string> args = {"db.ndb"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        RunResult r = vldb(work, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, fatal_lines(c.code, c.message));
        // Even the cases that ask for a rewrite must leave no temporary file behind, and the
        // damaged database must stay as it was, byte for byte.
        EXPECT_TRUE(v3test::run_files(work.path).empty());
        if (c.present)
            EXPECT_EQ(read_file(work / "db.ndb"), c.file);
        else
            EXPECT_FALSE(file_exists(work / "db.ndb"));
    }

    // A database that cannot be made: its folder does not exist.
    RunResult made = vldb(dir, {"no/such/folder/db.ndb", "create"});
    EXPECT_EQ(made.status, 255);
    EXPECT_EQ(made.out, fatal_lines(1, "Error Creating Database"));

    // A damaged entry that is only read reports its own failure.
    write_file(dir / "db.ndb", data_past_end);
    // The entry claims 100000 bytes, which the file does not have. Reading it is an ordinary
    // failure with status 1 and a message on stderr, while add and delete on the same bytes end
    // with the fatal lines.
    RunResult r = vldb(dir, {"db.ndb", "extract", "a", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out could not be written whole, or db.ndb ends before"),
              std::string::npos)
        << r.err;
}

// Makes a rewrite fail once at its start and once in the middle. Both times the database must be
// unchanged, so the old file may give way only after the new one is complete.
TEST(VldbTool, FailedRewritesLeaveTheOldDatabase) {
    TempDir dir;
    // The size is chosen for the second half: one entry makes 13 + 27 + 3000 + 1 = 3041 bytes,
    // under the 4096 limit, while two would need 13 + 54 + 2 * 3001 = 6069 and run into it.
    write_text(dir / "f", std::string(3000, 'f'));
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
    ASSERT_EQ(vldb(dir, {"db.ndb", "add", "first", "f"}).status, 0);
    const Bytes before = read_file(dir / "db.ndb");

    // The rewrite file cannot be made: a folder stands in its place (the
    // shell's process id is the tool's after exec).
    RunResult r =
        v3test::run("/bin/sh",
                    {"-c", "mkdir \"DVLBTEMP.\\$\\$\\$~v3-$$\" && exec \"$0\" db.ndb delete first",
                     vldb_program()},
                    dir.path);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.out, fatal_lines(4, "Error Updating Database"));
    EXPECT_EQ(read_file(dir / "db.ndb"), before);
    // Clears away the blocking folder, which would otherwise still be counted by the check for
    // leftovers at the end of the test.
    for (const std::string& name : v3test::run_files(dir.path)) ::rmdir((dir / name).c_str());

    // The disk fills up part-way through the rewrite (a file-size limit of
    // 4 KB stands in for it).
    r = v3test::run(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" db.ndb add second f", vldb_program()},
        dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, fatal_lines(4, "Error Updating Database"));
    EXPECT_EQ(read_file(dir / "db.ndb"), before);
    EXPECT_TRUE(v3test::run_files(dir.path).empty());
}

namespace {

// One entry "a.bin" of kind 0 holding "JAA" and an empty description, with
// `gap` stray bytes between the directory and the data.
Bytes one_entry_database(int gap) {
    Bytes b = {'D', 'o', 'r', 'v', 'a', 'n', 'L', 'i', 'b', 1, 0, 1, 0};
    Bytes record(27, 0);
    std::memcpy(record.data(), "a.bin", 5);
    // Without a gap the data is at 13 + 27 + 1 = 41 and the description three bytes later at 44.
    // `gap` moves both, so the offsets stay true to the file and only the packing is broken.
    put32(record, 14, 41 + gap);
    put32(record, 18, 3);
    put32(record, 22, 44 + gap);
    record[26] = 1;
    b.insert(b.end(), record.begin(), record.end());
    b.insert(b.end(), gap, 0);
    for (uint8_t c : {'J', 'A', 'A', '\0'}) b.push_back(c);
    return b;
}

} // namespace

// The rewrites move the data area as one block, which is only right when the
// entries are packed in directory order; any other file is refused whole and
// repack mends it.
TEST(VldbTool, RewritesRefuseDatabasesThatAreNotPackedAndRepackMendsThem) {
    TempDir dir;
    write_text(dir / "f", "new");
    const Bytes padded = one_entry_database(1);
    // 13 for the header, 27 for the record, 1 stray byte, 3 of data and 1 of description.
    ASSERT_EQ(padded.size(), 45u);
    write_file(dir / "db.ndb", padded);
    RunResult r = vldb(dir, {"db.ndb", "add", "b.bin", "f"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, fatal_lines(8, "Database has been corrupted"));
    EXPECT_EQ(read_file(dir / "db.ndb"), padded);

    // Two entries with one stray byte between them: deleting the first
    // would shift the second by the wrong amount.
    ASSERT_EQ(vldb(dir, {"two.ndb", "create"}).status, 0);
    ASSERT_EQ(vldb(dir, {"two.ndb", "add", "first", "f"}).status, 0);
    ASSERT_EQ(vldb(dir, {"two.ndb", "add", "second", "f", "0", "kept"}).status, 0);
    Bytes two = read_file(dir / "two.ndb");
    // The second entry's data and description one byte further on.
    const size_t second_data = 13 + 2 * 27 + 3 + 1;
    two.insert(two.begin() + static_cast<long>(second_data), 'x');
    // After the insertion the data sits at position 72, which is offset 73 counted from one, hence
    // the + 2. The description follows three bytes later, at 76. Both fields belong to the second
    // record, which starts at 13 + 27.
    put32(two, 13 + 27 + 14, static_cast<uint32_t>(second_data + 2));
    put32(two, 13 + 27 + 22, static_cast<uint32_t>(second_data + 2 + 3));
    write_file(dir / "two.ndb", two);
    r = vldb(dir, {"two.ndb", "delete", "first"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, fatal_lines(8, "Database has been corrupted"));
    EXPECT_EQ(read_file(dir / "two.ndb"), two);

    // Repacked, both keep every byte and take rewrites again.
    ASSERT_EQ(vldb(dir, {"db.ndb", "repack"}).status, 0);
    // Repacking must give exactly the file that would have been built without the stray byte.
    EXPECT_EQ(read_file(dir / "db.ndb"), one_entry_database(0));
    ASSERT_EQ(vldb(dir, {"db.ndb", "add", "b.bin", "f"}).status, 0);
    EXPECT_EQ(vldb(dir, {"db.ndb", "extract", "a.bin", "a.out"}).status, 0);
    EXPECT_EQ(text_of(dir / "a.out"), "JAA");
    ASSERT_EQ(vldb(dir, {"two.ndb", "repack"}).status, 0);
    // Only the one inserted byte goes; both entries and the description "kept" remain.
    EXPECT_EQ(read_file(dir / "two.ndb").size(), two.size() - 1);
    ASSERT_EQ(vldb(dir, {"two.ndb", "delete", "first"}).status, 0);
    RunResult list = vldb(dir, {"two.ndb", "list"});
    EXPECT_EQ(list.out, "0\tsecond\t0\t41\t3\t44\t5\tkept\n");
    EXPECT_FALSE(file_exists(dir / "DVLBTEMP.$$$"));
}

// 65535 entries is one more than the format holds; such a count is damage,
// not a database whose name look-up can be trusted.
TEST(VldbTool, ACountOf65535IsDamage) {
    TempDir dir;
    Bytes b = {'D', 'o', 'r', 'v', 'a', 'n', 'L', 'i', 'b', 1, 0, 0xFF, 0xFF};
    // The file is made long enough for a directory of 65535 records, so it cannot be refused for
    // being cut short. Only the count itself is left as the reason.
    b.resize(13 + 27 * 65535 + 1, 0);
    write_file(dir / "db.ndb", b);
    RunResult r = vldb(dir, {"db.ndb", "extract", "nosuch", "out"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, fatal_lines(8, "Database has been corrupted"));
    EXPECT_FALSE(file_exists(dir / "out"));
}

// Covers the habits a script relies on: missing databases, names already taken, entries sent to
// stdout, and an output that is the database itself.
TEST(VldbTool, BehavesAsArchiveToolsDo) {
    TempDir dir;
    write_text(dir / "one", "first data");
    write_text(dir / "two", "second data");
    write_text(dir / "three", "third");
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
    ASSERT_EQ(vldb(dir, {"db.ndb", "add", "a.txt", "one", "1", "A"}).status, 0);
    ASSERT_EQ(vldb(dir, {"db.ndb", "add", "b.txt", "three"}).status, 0);
    const Bytes before = read_file(dir / "db.ndb");

    // A database that is not there is named; nothing is made.
    RunResult r = vldb(dir, {"nosuch.ndb", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vldb: cannot open nosuch.ndb: no such file\n");
    EXPECT_FALSE(file_exists(dir / "nosuch.ndb"));

    // An existing name is refused unless --replace.
    r = vldb(dir, {"db.ndb", "add", "A.TXT", "two"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vldb: A.TXT is in db.ndb already (--replace replaces it)\n");
    EXPECT_EQ(read_file(dir / "db.ndb"), before);
    // Replacing removes the old entry and appends the new one, so b.txt moves up to index 0 and
    // a.txt becomes 1. The listing shows it: b.txt has its data at 13 + 54 + 1 = 68, and a.txt
    // follows at 74 with the 11 bytes of the other file.
    r = vldb(dir, {"db.ndb", "add", "--replace", "a.txt", "two", "2", "B"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vldb(dir, {"db.ndb", "list"}).out,
              "0\tb.txt\t0\t68\t5\t73\t1\t\n1\ta.txt\t2\t74\t11\t85\t2\tB\n");
    // The option is also accepted after the other arguments. a.txt is already last, so it keeps
    // index 1.
    r = vldb(dir, {"db.ndb", "add", "a.txt", "one", "--replace"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vldb(dir, {"db.ndb", "find", "a.txt"}).out, "1\n");
    EXPECT_EQ(vldb(dir, {"db.ndb", "list", "--replace"}).status, 2);

    // "-" is standard output, byte for byte; it carries nothing else, not
    // even the fatal lines of a damaged database.
    r = vldb(dir, {"db.ndb", "extract", "a.txt", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "first data");
    EXPECT_EQ(r.err, "");
    write_text(dir / "bad.ndb", "DorvanLib\x01"); // a header cut short
    // With "-" the fatal lines move to stderr, since on stdout they would be taken for the entry's
    // data.
    r = vldb(dir, {"bad.ndb", "extract", "a.txt", "-"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fatal_lines(8, "Database has been corrupted"));

    // The output may not be the database, in whatever spelling.
    const Bytes now = read_file(dir / "db.ndb");
    for (const char* out : {"db.ndb", "DB.NDB", "./Db.Ndb"}) {
        SCOPED_TRACE(out);
        r = vldb(dir, {"db.ndb", "extract", "b.txt", out});
        EXPECT_EQ(r.status, 1);
        // The message repeats the output name as it was typed, although it is matched to the
        // database despite other case or a leading "./".
        EXPECT_EQ(r.err, std::string("vldb: ") + out + " is the database itself\n");
        EXPECT_EQ(read_file(dir / "db.ndb"), now);
    }
    // A missing entry, by name or by number.
    r = vldb(dir, {"db.ndb", "delete", "#7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vldb: no entry #7 in db.ndb\n");
    r = vldb(dir, {"db.ndb", "extract", "#abc", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(vldb(dir, {"--help"}).out.find("--replace"), std::string::npos);
}

// The rewrite file is the run's own: a link at the fixed name is never
// written through, and a rewrite cut short by a signal leaves nothing.
TEST(VldbTool, TheRewriteFileIsMadeAfreshAndGoesWithASignal) {
    TempDir dir;
    write_text(dir / "victim", "precious");
    write_text(dir / "f", "data");
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "DVLBTEMP.$$$").c_str()), 0);
    EXPECT_EQ(vldb(dir, {"db.ndb", "add", "a", "f"}).status, 0);
    EXPECT_EQ(text_of(dir / "victim"), "precious");
    EXPECT_EQ(vldb(dir, {"db.ndb", "list"}).out, "0\ta\t0\t41\t4\t45\t1\t\n");
    // The link is still a link: the rewrite neither followed it into `victim` nor put its own file
    // in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "DVLBTEMP.$$$"));
    EXPECT_TRUE(v3test::run_files(dir.path).empty());

    // A gigabyte (sparse) to add: the signal comes while it is copied.
    {
        FILE* big = std::fopen((dir / "big").c_str(), "wb");
        ASSERT_NE(big, nullptr);
        // Setting the length alone makes a file that reads as a gigabyte of zeros without writing
        // them, so the test is quick to set up while the tool is kept busy copying.
        ASSERT_EQ(::ftruncate(fileno(big), 1L << 30), 0);
        std::fclose(big);
    }
    const Bytes before = read_file(dir / "db.ndb");
    const pid_t pid = start_add(dir, "big", "big");
    ASSERT_GT(pid, 0);
    // The suffix is the pid of the run, so the test can tell exactly which file to wait for.
    const std::string temp = dir / ("DVLBTEMP.$$$~v3-" + std::to_string(pid));
    // Polls every tenth of a millisecond, at most 20000 times or about two seconds. The signal is
    // sent only after the rewrite file is seen, as an earlier one would not test the cleaning up.
    for (int i = 0; i < 20000 && !file_exists(temp); ++i) ::usleep(100);
    EXPECT_TRUE(file_exists(temp));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The tool must end by exiting and not be killed outright: it handles the signal, removes its
    // file and returns 128 plus the signal number, 143 for SIGTERM.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_TRUE(v3test::run_files(dir.path).empty());
    EXPECT_EQ(read_file(dir / "db.ndb"), before);
}

// Two programs that add to one database at once: the second waits for the
// first's rewrite and builds on it, so neither entry is lost.
TEST(VldbTool, TwoAddsAtOnceKeepBothEntries) {
    TempDir dir;
    write_text(dir / "a", std::string(200000, 'a'));
    write_text(dir / "b", std::string(200000, 'b'));
    // A lost update depends on how the two runs happen to overlap, so one good trial would prove
    // little. Large entries make the rewrites last longer and overlap more often.
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        ::unlink((dir / "db.ndb").c_str());
        // The database of the trial before is removed first, because add refuses names that are
        // already there.
        ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
        pid_t first = start_add(dir, "first", "a");
        pid_t second = start_add(dir, "second", "b");
        for (pid_t pid : {first, second}) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_NE(vldb(dir, {"db.ndb", "find", "first"}).status, 1);
        RunResult a = vldb(dir, {"db.ndb", "extract", "first", "-"});
        RunResult b = vldb(dir, {"db.ndb", "extract", "second", "-"});
        // The whole contents are compared, so an entry that is listed but was damaged by the other
        // program's rewrite is caught too.
        EXPECT_EQ(a.out, std::string(200000, 'a'));
        EXPECT_EQ(b.out, std::string(200000, 'b'));
        EXPECT_TRUE(v3test::run_files(dir.path).empty());
    }
}

namespace {

// A packed database of the entries given, each with an empty description.
Bytes database_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    Bytes db = {
        'D', 'o', 'r', 'v', 'a', 'n', 'L', 'i', 'b', 1, 0, static_cast<uint8_t>(entries.size()), 0};
    // `at` is the position from zero of the next entry's data, and the records store it plus one.
    // For a.txt with "alpha" and one more entry it starts at 13 + 54 = 67, giving offsets 68 and
    // 73; the next entry's data is then at 74.
    uint32_t at = static_cast<uint32_t>(13 + 27 * entries.size());
    Bytes data;
    for (const auto& [name, bytes] : entries) {
        Bytes record(27, 0);
        std::copy(name.begin(), name.end(), record.begin());
        put32(record, 14, at + 1);
        put32(record, 18, static_cast<uint32_t>(bytes.size()));
        put32(record, 22, at + 1 + static_cast<uint32_t>(bytes.size()));
        record[26] = 1;
        db.insert(db.end(), record.begin(), record.end());
        data.insert(data.end(), bytes.begin(), bytes.end());
        data.push_back(0);
        at += static_cast<uint32_t>(bytes.size()) + 1;
    }
    db.insert(db.end(), data.begin(), data.end());
    return db;
}

} // namespace

TEST(VldbTool, TellsWhichCommandItDoesNotKnow) {
    TempDir dir;
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);
    RunResult r = vldb(dir, {"db.ndb", "frobnicate"});
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can match only at the very start, so the message has to
    // come first with the usage text right after it.
    EXPECT_EQ(r.err.rfind("vldb: unknown command \"frobnicate\"\nusage: vldb", 0), 0u) << r.err;
}

// Entry names come from the last part of each path, in lower case, so sub/Two.PCX is stored as
// two.pcx.
TEST(VldbTool, AddsSeveralFilesAtOnce) {
    TempDir dir;
    write_text(dir / "one.txt", "first");
    std::filesystem::create_directory(dir / "sub");
    write_text(dir / "sub/Two.PCX", "second");
    write_text(dir / "three", "third");
    ASSERT_EQ(vldb(dir, {"db.ndb", "create"}).status, 0);

    RunResult r = vldb(dir, {"db.ndb", "add", "--files", "one.txt", "sub/Two.PCX"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vldb(dir, {"db.ndb", "list"}).out,
              "0\tone.txt\t0\t68\t5\t73\t1\t\n1\ttwo.pcx\t0\t74\t6\t80\t1\t\n");

    // A list with anything wrong in it adds none of its files.
    const Bytes before = read_file(dir / "db.ndb");
    struct Refusal {
        std::vector<std::string> files;
        std::string message;
    };
    // Each list begins with "three", which could be added by itself. A database that is still
    // unchanged afterwards shows that the whole list is checked before anything is written.
    // "sub/../three" clashes because both paths end in the same entry name.
    const Refusal refusals[] = {
        {{"three", "one.txt"}, "vldb: one.txt is in db.ndb already (--replace replaces it)\n"},
        {{"three", "missing"}, "vldb: cannot read \"missing\"\n"},
        {{"three", "sub/four"}, "vldb: cannot read \"sub/four\"\n"},
        {{"three", "sub/../three"}, "vldb: three is named twice in the files to add\n"},
        {{"three", "sub/" + std::string(13, 'n')},
         "vldb: entry name \"" + std::string(13, 'n') +
             "\" is longer than 12 characters (a DOS 8.3 name)\n"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.files.back());
        std::vector<std::string> args = {"db.ndb", "add", "--files"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        r = vldb(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(read_file(dir / "db.ndb"), before);
    }

    // --replace takes the place of what is there and appends what is not.
    write_text(dir / "one.txt", "FIRST!");
    r = vldb(dir, {"db.ndb", "add", "--files", "--replace", "one.txt", "three"});
    ASSERT_EQ(r.status, 0) << r.err;
    // one.txt is taken out and appended again with its new 6 bytes, so two.pcx moves to index 0,
    // and the new name three comes last. The first data is at 13 + 81 + 1 = 95 with three records.
    EXPECT_EQ(vldb(dir, {"db.ndb", "list"}).out,
              "0\ttwo.pcx\t0\t95\t6\t101\t1\t\n1\tone.txt\t0\t102\t6\t108\t1\t\n"
              "2\tthree\t0\t109\t5\t114\t1\t\n");
}

TEST(VldbTool, ExtractsEveryEntryIntoAFolder) {
    TempDir dir;
    // The explicit length of 3 keeps the zero byte inside "b\0b"; without it the string would end
    // after the first letter.
    write_file(dir / "db.ndb",
               database_of({{"a.txt", "alpha"}, {"b.dat", std::string("b\0b", 3)}}));
    std::filesystem::create_directory(dir / "out");
    write_text(dir / "out/a.txt", "an older file, replaced");
    RunResult r = vldb(dir, {"db.ndb", "extract", "--all", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(text_of(dir / "out/a.txt"), "alpha");
    EXPECT_EQ(read_file(dir / "out/b.dat"), (Bytes{'b', 0, 'b'}));

    r = vldb(dir, {"db.ndb", "extract", "--all", "nothere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vldb: nothere is not a folder\n");
    r = vldb(dir, {"db.ndb", "extract", "--all", "db.ndb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vldb: db.ndb is not a folder\n");

    // Names that would reach outside the folder, or a second entry of a name
    // (the editor only ever sees the first), are left out and named; the
    // rest is written and the status says something was left out.
    TempDir other;
    // Four names that are not plain file names come first, so "keep" is written only if the tool
    // goes on after leaving entries out. KEEP shows that names count as equal regardless of case.
    write_file(other / "db.ndb", database_of({{"../escape", "x"},
                                              {"sub\\x", "x"},
                                              {"c:x", "x"},
                                              {"..", "x"},
                                              {"keep", "first"},
                                              {"KEEP", "second"}}));
    std::filesystem::create_directory(other / "out");
    r = vldb(other, {"db.ndb", "extract", "--all", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vldb: #0 \"../escape\" is left out: it holds a path separator or a colon\n"
                     "vldb: #1 \"sub\\x\" is left out: it holds a path separator or a colon\n"
                     "vldb: #2 \"c:x\" is left out: it holds a path separator or a colon\n"
                     "vldb: #3 \"..\" is left out: it names a folder\n"
                     "vldb: #5 KEEP is left out: #4 has its name\n");
    EXPECT_EQ(text_of(other / "out/keep"), "first");
    std::vector<std::string> written;
    // "../escape" written from `out` would land in this folder, so the folder is listed as well as
    // the output. The names are sorted because a directory is read in no fixed order.
    for (const auto& e : std::filesystem::directory_iterator(other.path))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"db.ndb", "out"}));
    // Exactly one file is in `out`. A KEEP written beside keep, or a file with a backslash or
    // colon in its name, would raise the number.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other / "out"),
                            std::filesystem::directory_iterator{}),
              1);
}
