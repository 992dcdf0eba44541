// files_test.cpp -- DOS names on the host file system: case-insensitive
// matching for reading and replacing, backslashes, drive letters, and saves
// that leave the old file whole when they fail.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/host.h"
#include "tests/support/support.h"

using v3test::file_exists;
using v3test::read_file;
using v3test::TempDir;
using v3test::write_text;

namespace {

std::string slurp(const std::string& path) {
    auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string read_via_host(const std::string& dos_name) {
    FILE* fp = host_fopen(dos_name.c_str(), "rb");
    if (fp == nullptr) return "<none>";
    std::string text;
    int c;
    while ((c = std::fgetc(fp)) != EOF) text += static_cast<char>(c);
    std::fclose(fp);
    return text;
}

// While it lives, files of the process cannot grow past `bytes` (writes past
// it fail instead of raising SIGXFSZ).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved{};
};

int count_entries(const std::string& folder) {
    auto r = v3test::run("/bin/sh", {"-c", "ls -A '" + folder + "' | wc -l"});
    return std::stoi(r.out);
}

} // namespace

TEST(HostFiles, NamesMatchWithoutRegardToCaseThroughFolders) {
    TempDir dir;
    ::mkdir((dir / "Game").c_str(), 0755);
    ::mkdir((dir / "Game/MAPS").c_str(), 0755);
    write_text(dir / "Game/MAPS/SURFACE.V00", "tiles");

    struct Case {
        std::string name;
        std::string expect;
    };
    const Case cases[] = {
        {dir / "Game/MAPS/SURFACE.V00", "tiles"},
        {dir / "game/maps/surface.v00", "tiles"},
        {dir.path + "\\GAME\\Maps\\Surface.v00", "tiles"},
        {dir.path + "\\game\\\\maps\\surface.v00", "tiles"}, // doubled separator
        {dir / "game/maps/../MAPS/surface.v00", "tiles"},
        {dir / "game/maps/surface.v01", "<none>"},
        {dir / "game/nowhere/surface.v00", "<none>"},
        {dir / "game/maps", "<none>"}, // a folder is not a file
        {"Q:\\surface.v00", "<none>"}, // a drive that is not mounted
    };
    for (const Case& c : cases) EXPECT_EQ(read_via_host(c.name), c.expect) << c.name;

    EXPECT_EQ(host_path((dir.path + "\\GAME\\maps\\surface.V00").c_str()),
              dir / "Game/MAPS/SURFACE.V00");
    EXPECT_TRUE(host_file_exists((dir / "GAME/maps/surface.v00").c_str()));
    EXPECT_FALSE(host_file_exists((dir / "GAME/maps/surface.v01").c_str()));
    EXPECT_EQ(host_file_size((dir / "game/MAPS/surface.v00").c_str()), 5);
    EXPECT_EQ(host_file_size((dir / "game/MAPS/none").c_str()), -1);
    EXPECT_EQ(host_file_size((dir / "game/MAPS").c_str()), -1);
    EXPECT_EQ(host_path("Q:\\x"), "");
}

TEST(HostFiles, WritingReplacesTheExistingSpellingAndNewFilesKeepTheirs) {
    TempDir dir;
    write_text(dir / "SURFACE.V00", "old");

    FILE* fp = host_fopen((dir / "surface.v00").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fputs("new", fp);
    std::fclose(fp);
    EXPECT_EQ(slurp(dir / "SURFACE.V00"), "new");
    EXPECT_FALSE(file_exists(dir / "surface.v00"));
    EXPECT_EQ(count_entries(dir.path), 1);

    fp = host_fopen((dir.path + "\\NewFile.Txt").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    EXPECT_TRUE(file_exists(dir / "NewFile.Txt"));

    // Remove and rename find their files the same way; rename replaces.
    write_text(dir / "A.TMP", "a");
    EXPECT_EQ(host_rename((dir / "a.tmp").c_str(), (dir / "surface.V00").c_str()), 0);
    EXPECT_EQ(slurp(dir / "SURFACE.V00"), "a");
    EXPECT_FALSE(file_exists(dir / "A.TMP"));
    EXPECT_EQ(host_remove((dir / "newfile.txt").c_str()), 0);
    EXPECT_FALSE(file_exists(dir / "NewFile.Txt"));
    EXPECT_EQ(host_remove((dir / "newfile.txt").c_str()), -1);
    EXPECT_EQ(host_rename((dir / "gone").c_str(), (dir / "x").c_str()), -1);
}

TEST(HostFiles, MountedDriveLettersNameHostFolders) {
    TempDir dir;
    ::mkdir((dir / "Varrow3").c_str(), 0755);
    write_text(dir / "Varrow3/HGT.VRW", "map");
    host_set_mount('c', dir.path.c_str());
    EXPECT_EQ(read_via_host("C:\\VARROW3\\hgt.vrw"), "map");
    EXPECT_EQ(read_via_host("c:varrow3\\HGT.vrw"), "map");
    host_set_mount('C', "");
    EXPECT_EQ(read_via_host("C:\\VARROW3\\hgt.vrw"), "<none>");
}

TEST(HostFiles, MountOptionNamesADrive) {
    TempDir dir;
    write_text(dir / "SHAPES.VRW", "cga");
    std::string mount = "--mount=d=" + dir.path;
    char program[] = "test_vldb", headless[] = "--headless";
    std::vector<char> option(mount.begin(), mount.end());
    option.push_back(0);
    char* argv[] = {program, headless, option.data(), nullptr};
    int argc = 3;
    host_start(argc, argv);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(read_via_host("D:\\shapes.vrw"), "cga");
    EXPECT_EQ(read_via_host("E:\\shapes.vrw"), "<none>");
}

TEST(HostFiles, SaveCommitReplacesInOneStepAndAbortLeavesTheOldFile) {
    TempDir dir;
    write_text(dir / "MAP.VRW", "old contents");
    ::chmod((dir / "MAP.VRW").c_str(), 0640);

    HostSaveFile save;
    ASSERT_TRUE(host_save_begin((dir / "map.vrw").c_str(), save));
    std::fputs("half", save.fp);
    // Until the commit the old file is untouched; the temporary is beside it.
    EXPECT_EQ(slurp(dir / "MAP.VRW"), "old contents");
    EXPECT_EQ(save.temp_path.rfind(dir.path + "/", 0), 0u);
    host_save_abort(save);
    EXPECT_EQ(slurp(dir / "MAP.VRW"), "old contents");
    EXPECT_EQ(count_entries(dir.path), 1);

    ASSERT_TRUE(host_save_begin((dir / "map.vrw").c_str(), save));
    std::fputs("new contents", save.fp);
    ASSERT_TRUE(host_save_commit(save));
    EXPECT_EQ(slurp(dir / "MAP.VRW"), "new contents");
    EXPECT_EQ(count_entries(dir.path), 1);
    struct stat st;
    ASSERT_EQ(::stat((dir / "MAP.VRW").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A new file is created by a save under the given spelling.
    ASSERT_TRUE(host_save_begin((dir / "Fresh.Dat").c_str(), save));
    ASSERT_TRUE(host_save_commit(save));
    EXPECT_TRUE(file_exists(dir / "Fresh.Dat"));
}

TEST(HostFiles, FailedSaveLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string old(5000, 'o');
    write_text(dir / "MAP.VRW", old);

    // A file-size limit makes the write fail part-way, as a full disk would.
    HostSaveFile save;
    ASSERT_TRUE(host_save_begin((dir / "map.vrw").c_str(), save));
    {
        FileSizeLimit limit(1000);
        std::fputs(std::string(4000, 'n').c_str(), save.fp);
        EXPECT_FALSE(host_save_commit(save));
    }
    EXPECT_EQ(slurp(dir / "MAP.VRW"), old);
    EXPECT_EQ(count_entries(dir.path), 1);

    // No folder to write into: nothing starts.
    EXPECT_FALSE(host_save_begin((dir / "nowhere/map.vrw").c_str(), save));
    EXPECT_EQ(save.fp, nullptr);
    EXPECT_FALSE(host_save_begin(dir.path.c_str(), save)); // a folder
}

// A save never renames over a file its user may not write. Run as an ordinary
// user (a root test drops to "nobody" in a child) so the permission counts.
TEST(HostFiles, ReadOnlyFileIsNotSavedOver) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0777);
    std::string name = dir / "map.vrw";
    write_text(name, "old");
    ::chmod(name.c_str(), 0444);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        HostSaveFile save;
        if (!host_save_begin(name.c_str(), save)) ::_exit(0);
        std::fputs("new", save.fp);
        ::_exit(host_save_commit(save) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the read-only file was saved over";
    EXPECT_EQ(read_file(name), std::vector<uint8_t>({'o', 'l', 'd'}));
}
