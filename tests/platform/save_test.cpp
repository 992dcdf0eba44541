// save_test.cpp -- the save guard: a save that is never committed leaves the
// old file whole and nothing beside it.
#include "platform/core.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <new>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = v3test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SaveGuard, AnUncommittedSaveLeavesTheOldFileWhole) {
    v3test::TempDir dir;
    const std::string path = dir / "map.vrw";
    v3test::write_text(path, "old contents");
    {
        HostSaveFile save;
        ASSERT_TRUE(host_save_begin(path.c_str(), save));
        std::fputs("new contents that never land", save.fp);
        // Leaving the scope without host_save_commit: an error path.
    }
    EXPECT_EQ(read_text(path), "old contents");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1); // the temporary file is gone too

    HostSaveFile save;
    ASSERT_TRUE(host_save_begin(path.c_str(), save));
    std::fputs("saved", save.fp);
    ASSERT_TRUE(host_save_commit(save));
    EXPECT_EQ(read_text(path), "saved"); // a committed save stays
}

} // namespace

namespace {

namespace fs = std::filesystem;

// A save through a symbolic link writes into the file the link names; the
// link stays a link, and a link in a folder of its own (a relative one too)
// is followed there.
TEST(SaveLinks, SavesWriteIntoTheFileALinkNames) {
    v3test::TempDir dir;
    fs::create_directory(dir / "real");
    v3test::write_text(dir / "real/tiles.v00", "old tiles");
    fs::create_symlink("real/tiles.v00", dir / "surface.v00");
    fs::create_symlink(dir / "surface.v00", dir / "again.v00"); // a link to a link

    const uint8_t first[] = {'n', 'e', 'w'};
    ASSERT_TRUE(host_save_bytes((dir / "surface.v00").c_str(), first));
    EXPECT_TRUE(fs::is_symlink(dir / "surface.v00"));
    EXPECT_EQ(read_text(dir / "real/tiles.v00"), "new");
    const uint8_t second[] = {'2'};
    ASSERT_TRUE(host_save_bytes((dir / "again.v00").c_str(), second));
    EXPECT_TRUE(fs::is_symlink(dir / "again.v00"));
    EXPECT_EQ(read_text(dir / "real/tiles.v00"), "2");

    // A fixed rewrite name goes beside the file the link names.
    {
        HostSaveFile save;
        ASSERT_TRUE(host_save_begin_named((dir / "surface.v00").c_str(),
                                          (dir / "REWRITE.$$$").c_str(), save));
        EXPECT_EQ(save.temp_path, dir / "real/REWRITE.$$$");
        std::fputs("rewritten", save.fp);
        ASSERT_TRUE(host_save_commit(save));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "surface.v00"));
    EXPECT_EQ(read_text(dir / "real/tiles.v00"), "rewritten");
    EXPECT_FALSE(fs::exists(dir / "real/REWRITE.$$$"));
}

// Temporary files of fixed names are made afresh: a stale one or a link of
// that name is removed, never written through.
TEST(SaveLinks, FixedTemporaryNamesNeverWriteThroughALink) {
    v3test::TempDir dir;
    v3test::write_text(dir / "victim", "precious");
    v3test::write_text(dir / "db.ndb", "old");
    fs::create_symlink(dir / "victim", dir / "TEMP.$$$");
    {
        HostSaveFile save;
        ASSERT_TRUE(
            host_save_begin_named((dir / "db.ndb").c_str(), (dir / "TEMP.$$$").c_str(), save));
        std::fputs("new", save.fp);
        ASSERT_TRUE(host_save_commit(save));
    }
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    EXPECT_EQ(read_text(dir / "db.ndb"), "new");

    fs::create_symlink(dir / "victim", dir / "$v3TEMP$.TMP");
    FILE* fp = host_create_temp((dir / "$v3TEMP$.TMP").c_str());
    ASSERT_NE(fp, nullptr);
    std::fputs("temporary", fp);
    std::fclose(fp);
    EXPECT_FALSE(fs::is_symlink(dir / "$v3TEMP$.TMP"));
    EXPECT_EQ(read_text(dir / "$v3TEMP$.TMP"), "temporary");
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    // A stale file of that name is replaced, not appended to.
    fp = host_create_temp((dir / "$v3TEMP$.TMP").c_str());
    ASSERT_NE(fp, nullptr);
    std::fputs("x", fp);
    std::fclose(fp);
    EXPECT_EQ(read_text(dir / "$v3TEMP$.TMP"), "x");
}

} // namespace

namespace {

// The exit does not destroy the save records under way; it removes their
// temporary files itself, so no exit path leaves one behind.
TEST(SaveGuardDeathTest, AnExitDuringASaveLeavesNoTemporaryFile) {
    v3test::TempDir dir;
    const std::string path = dir / "tiles.v00";
    v3test::write_text(path, "old");
    EXPECT_EXIT(
        {
            // Never destroyed, like a record on the stack at the exit.
            alignas(HostSaveFile) static unsigned char storage[sizeof(HostSaveFile)];
            HostSaveFile* save = new (storage) HostSaveFile;
            if (!host_save_begin(path.c_str(), *save)) std::_Exit(9);
            std::fputs("half", save->fp);
            host_exit(1);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text(path), "old");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1);
}

} // namespace

namespace {

// A save keeps what the file was: its mode, its owner and group, and every
// hard link to it (all see the new contents); a save that cannot be made
// leaves every name with the old contents and says why in errno.
TEST(SaveKeeps, ModeOwnerAndHardLinks) {
    v3test::TempDir dir;
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool linked;
    };
    for (const Case& c : {Case{"one name", false}, Case{"two hard links", true}}) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "map.vrw", other = dir / "copy.vrw";
        fs::remove(path);
        fs::remove(other);
        v3test::write_text(path, "old contents");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
        }
        if (c.linked) {
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        const uint8_t bytes[] = {'n', 'e', 'w'};
        ASSERT_TRUE(host_save_bytes(path.c_str(), bytes));
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(read_text(path), "new");
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(after.st_uid, 1234u);
            EXPECT_EQ(after.st_gid, 2345u);
        }
        if (c.linked) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(read_text(other), "new");
        }
        // Nothing stays beside it: no temporary file, no copy of the old.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}),
                  c.linked ? 2 : 1);
    }
}

TEST(SaveKeeps, AFailedSaveSaysWhy) {
    v3test::TempDir dir;
    const std::string path = dir / "gone/map.vrw";
    errno = 0;
    const uint8_t bytes[] = {1};
    EXPECT_FALSE(host_save_bytes(path.c_str(), bytes));
    EXPECT_EQ(errno, ENOENT);
    // A pipe (like a device) is no file to put a saved file in the place of.
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_FALSE(host_save_bytes(pipe.c_str(), bytes));
    EXPECT_EQ(errno, EINVAL);
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(host_error_short(ENOSPC), "disk full");
    EXPECT_EQ(host_error_text(ENOSPC), std::strerror(ENOSPC));
}

} // namespace
