// save_test.cpp -- the save guard: a save that is never committed leaves the
// old file whole and nothing beside it.
#include "platform/core.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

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
