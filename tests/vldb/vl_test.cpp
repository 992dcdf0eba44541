// vl_test.cpp -- the VL database in the process: layout after appends and
// deletes, finding, reading and extracting, limits, damaged files, and the
// data-file layer that serves entries through temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/support.h"
#include "vldb/vl.h"
#include "vldb/vl_files.h"

using v3test::file_exists;
using v3test::read_file;
using v3test::TempDir;
using v3test::write_file;
using v3test::write_text;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string text_of(const std::string& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A database file built by hand, entry by entry, as other software might
// write it (names taken as given, capitals included).
struct RawEntry {
    std::string name;
    uint8_t kind;
    std::string data;
    std::string description;
};
Bytes raw_database(const std::vector<RawEntry>& entries, uint8_t major = 1, uint8_t minor = 0) {
    Bytes b = bytes_of("DorvanLib");
    b.push_back(major);
    b.push_back(minor);
    b.push_back(static_cast<uint8_t>(entries.size()));
    b.push_back(static_cast<uint8_t>(entries.size() >> 8));
    uint32_t at = 13 + 27 * static_cast<uint32_t>(entries.size()) + 1;
    for (const RawEntry& e : entries) {
        size_t r = b.size();
        b.resize(r + 27, 0);
        std::memcpy(&b[r], e.name.data(), e.name.size());
        b[r + 13] = e.kind;
        put32(b, r + 14, at);
        put32(b, r + 18, static_cast<uint32_t>(e.data.size()));
        put32(b, r + 22, at + static_cast<uint32_t>(e.data.size()));
        b[r + 26] = static_cast<uint8_t>(e.description.size() + 1);
        at += static_cast<uint32_t>(e.data.size() + e.description.size() + 1);
    }
    for (const RawEntry& e : entries) {
        b.insert(b.end(), e.data.begin(), e.data.end());
        b.insert(b.end(), e.description.begin(), e.description.end());
        b.push_back(0);
    }
    return b;
}

// Each test works in a fresh current folder (the layer's temporary files
// live there) with no database open.
class VlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vl_close();
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        old_cwd = buf;
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        vl_close();
        ASSERT_EQ(::chdir(old_cwd.c_str()), 0);
    }
    TempDir dir;
    std::string old_cwd;
};

// What the database should hold: checks the count, every record, the data and
// descriptions, and the layout rules (no gaps, one-based offsets, the file
// ending with the last description).
void expect_holds(const std::vector<RawEntry>& model, const std::string& file) {
    ASSERT_EQ(vl_count(), model.size());
    uint32_t at = 13 + 27 * static_cast<uint32_t>(model.size()) + 1;
    for (uint16_t i = 0; i < model.size(); ++i) {
        const RawEntry& e = model[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_STREQ(vl_entry_name(i), e.name.c_str());
        EXPECT_EQ(vl_entry_kind(i), e.kind);
        EXPECT_EQ(vl_entry_data_offset(i), at);
        EXPECT_EQ(vl_entry_size(i), e.data.size());
        EXPECT_EQ(vl_entry_desc_offset(i), at + e.data.size());
        EXPECT_EQ(vl_entry_desc_length(i), e.description.size() + 1);
        std::string data(e.data.size() + 1, '\x55');
        EXPECT_NE(vl_read_data(i, data.data()), nullptr);
        EXPECT_EQ(data.substr(0, e.data.size()), e.data);
        char description[255];
        EXPECT_NE(vl_read_description(i, description), nullptr);
        EXPECT_EQ(std::string(description), e.description);
        at += static_cast<uint32_t>(e.data.size() + e.description.size() + 1);
    }
    EXPECT_EQ(read_file(file).size(), at - 1);
}

} // namespace

TEST_F(VlTest, CreateMakesAnEmptyDatabaseAndKeepsAnExistingOne) {
    vl_create("new.ndb");
    EXPECT_EQ(read_file("new.ndb"),
              Bytes({'D', 'o', 'r', 'v', 'a', 'n', 'L', 'i', 'b', 1, 0, 0, 0}));
    EXPECT_EQ(vl_count(), 0);
    EXPECT_EQ(vl_version_major(), 1);
    EXPECT_STREQ(vl_file_name(), "new.ndb");
    // Opening again while one is open does nothing.
    vl_open("other.ndb");
    EXPECT_STREQ(vl_file_name(), "new.ndb");
    vl_close();

    write_file("old.ndb", raw_database({{"a.txt", 3, "abc", "first"}}, 2, 7));
    vl_create("OLD.NDB");
    EXPECT_EQ(vl_count(), 1);
    EXPECT_EQ(vl_version_major(), 2); // later versions are read as well
    EXPECT_EQ(vl_version_minor(), 7);
    EXPECT_EQ(read_file("old.ndb").size(), 13u + 27 + 3 + 6);
    EXPECT_EQ(vl_close(), 1);
    EXPECT_EQ(vl_count(), 0);
}

TEST_F(VlTest, AppendsAndDeletesKeepTheLayout) {
    const std::string long_text(254, 'd');
    struct Step {
        char op; // 'a' add, 'd' delete
        RawEntry entry;
        int index;
    };
    const Step steps[] = {
        {'a', {"tilename.dvn", 0, "hello", "tile names"}, 0},
        {'a', {"empty", 7, "", ""}, 0},
        {'a', {"big.dat", 255, std::string(70000, 'x') + "end", long_text}, 0},
        {'a', {"last", 1, "zz", "z"}, 0},
        {'d', {}, 1}, // from the middle
        {'d', {}, 2}, // the last
        {'d', {}, 0}, // the first
        {'a', {"again", 2, "q", "again"}, 0},
        {'d', {}, 0},
        {'d', {}, 0}, // the only one: back to the bare header
    };
    vl_create("v3maped.ndb");
    std::vector<RawEntry> model;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + " " + s.entry.name + " " + std::to_string(s.index));
        if (s.op == 'a') {
            ASSERT_EQ(vl_add_buffer(s.entry.kind, s.entry.name.c_str(), s.entry.description.c_str(),
                                    s.entry.data.data(),
                                    static_cast<uint32_t>(s.entry.data.size())),
                      1);
            model.push_back(s.entry);
        } else {
            ASSERT_EQ(vl_delete(static_cast<uint16_t>(s.index)), 1);
            model.erase(model.begin() + s.index);
        }
        expect_holds(model, "v3maped.ndb");
        EXPECT_FALSE(file_exists(VL_REWRITE_FILE));
    }
    EXPECT_EQ(read_file("v3maped.ndb").size(), 13u);
    EXPECT_EQ(vl_delete(0), 0); // nothing left to delete
}

TEST_F(VlTest, OffsetsOfTheFirstEntryAndOfADeleteInTheMiddle) {
    vl_create("db.ndb");
    ASSERT_EQ(vl_add_buffer(0, "A.TXT", "ab", "12345", 5), 1);
    EXPECT_STREQ(vl_entry_name(0), "a.txt"); // stored in lower case
    EXPECT_EQ(vl_entry_data_offset(0), 41u);
    EXPECT_EQ(vl_entry_desc_offset(0), 46u);
    EXPECT_EQ(read_file("db.ndb").size(), 40u + 5 + 3);

    ASSERT_EQ(vl_add_buffer(0, "b", "bbbb", "xyz", 3), 1);
    ASSERT_EQ(vl_add_buffer(0, "c", "", "0", 1), 1);
    // Adding shifted entry 0 by two records.
    EXPECT_EQ(vl_entry_data_offset(0), 41u + 54);
    uint32_t c_data = vl_entry_data_offset(2), c_desc = vl_entry_desc_offset(2);
    uint32_t a_data = vl_entry_data_offset(0), a_desc = vl_entry_desc_offset(0);
    ASSERT_EQ(vl_delete(1), 1);
    EXPECT_EQ(vl_entry_data_offset(0), a_data - 27);
    EXPECT_EQ(vl_entry_desc_offset(0), a_desc - 27);
    EXPECT_EQ(vl_entry_data_offset(1), c_data - (27 + 3 + 5));
    EXPECT_EQ(vl_entry_desc_offset(1), c_desc - (27 + 3 + 5));
}

TEST_F(VlTest, AddFromAFileAndTheLimitsOfNamesAndDescriptions) {
    vl_create("db.ndb");
    write_text("Source.Bin", "file contents");
    EXPECT_EQ(vl_add_file(9, "source.bin", "from disk", "SOURCE.BIN"), 1);
    EXPECT_EQ(vl_add_file(9, "gone", "", "missing.bin"), 0);
    EXPECT_EQ(vl_add_file(9, "dir", "", "."), 0); // a folder is not a file
    const Bytes before = read_file("db.ndb");

    // Too long for the fields: refused whole, never stored cut.
    EXPECT_EQ(vl_add_buffer(0, "abcdefghijklm", "", "x", 1), 0);
    EXPECT_EQ(vl_add_file(0, "abcdefghi.txt", "", "Source.Bin"), 0);
    EXPECT_EQ(vl_add_buffer(0, "x", std::string(255, 'd').c_str(), "x", 1), 0);
    EXPECT_EQ(read_file("db.ndb"), before);

    EXPECT_EQ(vl_add_buffer(0, "abcdefgh.txt", std::string(254, 'd').c_str(), "x", 1), 1);
    EXPECT_EQ(vl_entry_desc_length(1), 255);
    expect_holds({{"source.bin", 9, "file contents", "from disk"},
                  {"abcdefgh.txt", 0, "x", std::string(254, 'd')}},
                 "db.ndb");

    vl_close();
    EXPECT_EQ(vl_add_buffer(0, "x", "", "x", 1), 0); // no database open
    EXPECT_EQ(vl_delete(0), 0);
}

TEST_F(VlTest, FindLowerCasesTheQueryAndTakesTheFirstOfTwo) {
    write_file("db.ndb", raw_database({{"one", 0, "1", ""},
                                       {"tilename.dvn", 0, "2", ""},
                                       {"Capital.txt", 0, "3", ""},
                                       {"tilename.dvn", 0, "4", ""}}));
    vl_open("db.ndb");
    struct Case {
        std::string query;
        uint16_t index;
    };
    const Case cases[] = {
        {"TILENAME.DVN", 1},
        {"tilename.dvn", 1},
        {"One", 0},
        {"Capital.txt", VL_NOT_FOUND}, // stored capitals are never matched
        {"capital.txt", VL_NOT_FOUND},
        {"game\\one", VL_NOT_FOUND},
        {"tilename.dvnx", VL_NOT_FOUND},
        {"", VL_NOT_FOUND},
    };
    for (const Case& c : cases) {
        std::string q = c.query;
        EXPECT_EQ(vl_find(q.data()), c.index) << c.query;
        for (char ch : q) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << q;
    }
    vl_close();
    std::string q = "one";
    EXPECT_EQ(vl_find(q.data()), VL_NOT_FOUND);
}

TEST_F(VlTest, ExtractResults) {
    write_file("db.ndb",
               raw_database({{"a", 0, "alpha", "d"}, {"b", 0, std::string(100000, 'b'), ""}}));
    vl_open("db.ndb");
    EXPECT_EQ(vl_extract(0, "Out.A"), 2);
    EXPECT_EQ(text_of("Out.A"), "alpha");
    EXPECT_EQ(vl_extract(1, "out.b"), 2);
    EXPECT_EQ(read_file("out.b").size(), 100000u);
    EXPECT_EQ(vl_extract(2, "out.c"), 0); // index equal to the count
    EXPECT_FALSE(file_exists("out.c"));
    EXPECT_EQ(vl_extract(0, "nowhere/out.a"), 1); // the output cannot be created
    // A link at the output name is replaced by the entry, never written
    // through.
    write_text("victim", "precious");
    ASSERT_EQ(::symlink("victim", "link.a"), 0);
    EXPECT_EQ(vl_extract(0, "link.a"), 2);
    EXPECT_EQ(text_of("victim"), "precious");
    EXPECT_EQ(text_of("link.a"), "alpha");
    vl_close();
    EXPECT_EQ(vl_extract(0, "out.d"), 0);
    EXPECT_FALSE(file_exists("out.d"));

    // A database cut inside entry 1's data: the extraction fails and leaves
    // an old file of the name whole; reading it whole into memory fails.
    Bytes cut = raw_database({{"a", 0, "alpha", "d"}, {"b", 0, std::string(100000, 'b'), ""}});
    cut.resize(cut.size() - 50001);
    write_file("cut.ndb", cut);
    vl_open("cut.ndb");
    write_text("part.b", "old");
    EXPECT_EQ(vl_extract(1, "part.b"), 1);
    EXPECT_EQ(text_of("part.b"), "old");
    std::string buf(100000, 0);
    EXPECT_EQ(vl_read_data(1, buf.data()), nullptr);
    EXPECT_NE(vl_read_data(0, buf.data()), nullptr);
    EXPECT_EQ(vl_read_data(2, buf.data()), nullptr);
    EXPECT_EQ(vl_read_data(0x8000, buf.data()), nullptr);
}

TEST_F(VlTest, DiskWinsOverTheDatabase) {
    vl_create("v3maped.ndb");
    ASSERT_EQ(vl_add_buffer(0, "surface.v00", "", "from db", 7), 1);
    ASSERT_EQ(vl_add_buffer(0, "tilename.dvn", "", "names from db", 13), 1);
    write_text("SURFACE.V00", "from disk");

    char name[] = "surface.v00";
    FILE* fp = vl_fopen(name, "rb");
    ASSERT_NE(fp, nullptr);
    char buf[32] = {};
    std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    EXPECT_STREQ(buf, "from disk");
    EXPECT_FALSE(file_exists(vl_temp_file_name()));

    char upper[] = "TILENAME.DVN";
    fp = vl_fopen(upper, "r");
    ASSERT_NE(fp, nullptr);
    std::memset(buf, 0, sizeof buf);
    std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    EXPECT_STREQ(buf, "names from db");
    EXPECT_STREQ(upper, "tilename.dvn");
    EXPECT_EQ(text_of(vl_temp_file_name()), "names from db");

    char missing[] = "nothing.dat";
    EXPECT_EQ(vl_fopen(missing, "rb"), nullptr);

    // A file that cannot be written is not stood in for by the database copy.
    ::remove("SURFACE.V00");
    ::mkdir("surface.v00", 0755);
    char writing[] = "surface.v00";
    EXPECT_EQ(vl_fopen(writing, "wb"), nullptr);
    EXPECT_EQ(vl_fopen(writing, "r+b"), nullptr);

    vl_remove_temp_files();
    EXPECT_FALSE(file_exists(vl_temp_file_name()));
}

TEST_F(VlTest, TakeFileExtractsOnlyWhatIsNotOnDisk) {
    vl_create("v3maped.ndb");
    ASSERT_EQ(vl_add_buffer(0, "v3maped.pal", "", "palette", 7), 1);
    ASSERT_EQ(vl_add_buffer(0, "midi2.dat", "", "music", 5), 1);

    char pal[] = "V3MAPED.PAL";
    EXPECT_EQ(vl_take_file(pal, "v3maped.pal"), 1);
    EXPECT_EQ(text_of("v3maped.pal"), "palette");

    write_text("$TEMP2.$$$", "already here");
    char midi[] = "MIDI2.DAT";
    EXPECT_EQ(vl_take_file(midi, "$temp2.$$$"), 1);
    EXPECT_EQ(text_of("$TEMP2.$$$"), "already here");

    char none[] = "none.dat";
    EXPECT_EQ(vl_take_file(none, "none.dat"), 0);
    EXPECT_FALSE(file_exists("none.dat"));

    // Taken only to be loaded: a file on disk is used where it stands, an
    // entry comes out into a file of this run's own, never the name itself.
    bool taken = true;
    char on_disk[] = "V3MAPED.PAL";
    EXPECT_EQ(vl_take_for_load(on_disk, taken), "V3MAPED.PAL");
    EXPECT_FALSE(taken);
    char from_db[] = "midi2.dat";
    const std::string path = vl_take_for_load(from_db, taken);
    EXPECT_TRUE(taken);
    EXPECT_NE(path.find("~v3-"), std::string::npos) << path;
    EXPECT_EQ(text_of(path.c_str()), "music");
    EXPECT_FALSE(file_exists("midi2.dat"));
    EXPECT_EQ(vl_take_for_load(none, taken), "");
}

TEST_F(VlTest, DataFileNameServesOneEntryAtATime) {
    vl_create("v3maped.ndb");
    ASSERT_EQ(vl_add_buffer(0, "demoh.pcx", "", "height", 6), 1);
    ASSERT_EQ(vl_add_buffer(0, "clouds.pcx", "", "clouds", 6), 1);
    write_text("backgrnd.pcx", "on disk");

    char first[] = "DEMOH.PCX";
    EXPECT_STREQ(vl_data_file_name(first), vl_data_file_path());
    EXPECT_EQ(text_of(vl_data_file_path()), "height");
    char second[] = "clouds.pcx";
    EXPECT_STREQ(vl_data_file_name(second), vl_data_file_path());
    EXPECT_EQ(text_of(vl_data_file_path()), "clouds"); // the first copy is gone

    char disk[] = "BACKGRND.PCX";
    EXPECT_EQ(vl_data_file_name(disk), disk); // the name itself, unchanged
    EXPECT_STREQ(disk, "BACKGRND.PCX");
    EXPECT_FALSE(file_exists(vl_data_file_path()));

    vl_data_file_name(second);
    char nowhere[] = "morvath.pcx";
    EXPECT_STREQ(vl_data_file_name(nowhere), "");
    EXPECT_FALSE(file_exists(vl_data_file_path()));
}

TEST_F(VlTest, RewritesWorkBesideADatabaseInAnotherFolder) {
    ::mkdir("data", 0755);
    vl_create("data\\Game.ndb");
    ASSERT_EQ(vl_add_buffer(0, "x", "", "1", 1), 1);
    ASSERT_EQ(vl_add_buffer(0, "y", "", "2", 1), 1);
    ASSERT_EQ(vl_delete(0), 1);
    EXPECT_EQ(vl_count(), 1);
    EXPECT_STREQ(vl_entry_name(0), "y");
    EXPECT_FALSE(file_exists(VL_REWRITE_FILE));
    EXPECT_FALSE(file_exists(std::string("data/") + VL_REWRITE_FILE));
    EXPECT_TRUE(file_exists("data/Game.ndb"));
}

TEST_F(VlTest, TrailingBytesAfterTheLastEntryAreNotTakenIntoTheRewrite) {
    Bytes b = raw_database({{"a", 0, "alpha", ""}});
    b.insert(b.end(), {'j', 'u', 'n', 'k'});
    write_file("db.ndb", b);
    vl_open("db.ndb");
    ASSERT_EQ(vl_add_buffer(0, "b", "", "beta", 4), 1);
    expect_holds({{"a", 0, "alpha", ""}, {"b", 0, "beta", ""}}, "db.ndb");
}

// Making a database never empties a file that is there but cannot be read: the
// open fails as for any unreadable database. (As root, the child drops to
// "nobody" so the permission counts.)
TEST(VlCreate, UnreadableExistingFileIsReportedNotEmptied) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0777);
    std::string name = dir / "v3maped.ndb";
    write_text(name, "precious");
    ::chmod(name.c_str(), 0200);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        vl_create(name.c_str());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    ::chmod(name.c_str(), 0600);
    EXPECT_EQ(read_file(name), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}
