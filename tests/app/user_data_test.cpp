// user_data_test.cpp -- the user's data folder that ./run works in
// (tools/user_data.sh): made from the generated data set with music on, and
// kept through rebuilds that generate a newer data set.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using v3test::RunResult;
using v3test::TempDir;

std::string text_of(const std::string& path) {
    std::vector<uint8_t> bytes = v3test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// tools/user_data.sh with a home of its own and the environment given.
RunResult user_data(const TempDir& home, std::vector<std::string> settings,
                    std::vector<std::string> args) {
    std::vector<std::string> all = {"-u", "V3MAPED_DATA", "-u", "XDG_DATA_HOME",
                                    "HOME=" + home.path};
    all.insert(all.end(), settings.begin(), settings.end());
    all.push_back(v3test::source_dir() + "/tools/user_data.sh");
    all.insert(all.end(), args.begin(), args.end());
    return v3test::run("/usr/bin/env", all);
}

TEST(UserData, EditsSurviveANewerDataSetAndAResetKeepsThemAside) {
    const std::string built = v3test::build_dir() + "/data";
    if (!v3test::file_exists(built + "/v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    TempDir home, generated;
    fs::copy(built + "/v3maped.ndb", generated.path);
    fs::copy(built + "/v3maped.cfg", generated.path);
    fs::copy(built + "/game", generated / "game", fs::copy_options::recursive);
    const std::string xdg = home / "xdg";
    const std::string user = xdg + "/v3maped";
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + xdg};

    // The first run makes the folder and says which it is.
    RunResult r = user_data(home, env, {generated.path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, user + "\n");
    EXPECT_NE(r.err.find("data folder: " + user), std::string::npos) << r.err;
    EXPECT_EQ(v3test::read_file(user + "/v3maped.ndb"), v3test::read_file(built + "/v3maped.ndb"));
    EXPECT_EQ(v3test::read_file(user + "/game/hgt.vrw"),
              v3test::read_file(built + "/game/hgt.vrw"));
    // Music on for the user; the generated set keeps its own.
    EXPECT_EQ(text_of(user + "/v3maped.cfg"), "game\\\nyes\ngenmidi.adv\n10\n");
    EXPECT_EQ(text_of(generated / "v3maped.cfg"), text_of(built + "/v3maped.cfg"));

    // The user edits a map and saves a tile set; a rebuild generates newer
    // versions of that map and of another.
    v3test::write_text(user + "/game/aldmere.vrw", "the user's map");
    v3test::write_text(user + "/surface.v00", "the user's tiles");
    v3test::write_text(generated / "game/aldmere.vrw", "a newer world");
    v3test::write_text(generated / "game/hgt.vrw", "a newer town");
    r = user_data(home, env, {generated.path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(user + "/game/aldmere.vrw"), "the user's map");
    EXPECT_EQ(text_of(user + "/surface.v00"), "the user's tiles");
    EXPECT_EQ(text_of(user + "/game/hgt.vrw"), "a newer town");
    EXPECT_NE(r.err.find("kept your own version of: game/aldmere.vrw"), std::string::npos) << r.err;
    // Said once: the next run has nothing new to say about it.
    r = user_data(home, env, {generated.path});
    EXPECT_EQ(r.err.find("kept"), std::string::npos) << r.err;
    EXPECT_EQ(text_of(user + "/game/aldmere.vrw"), "the user's map");

    // A reset moves the folder aside, whole, and starts afresh.
    r = user_data(home, env, {"--reset", generated.path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(user + "/game/aldmere.vrw"), "a newer world");
    EXPECT_FALSE(v3test::file_exists(user + "/surface.v00"));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(xdg)) {
        if (entry.path().string() == user) continue;
        ++aside;
        EXPECT_EQ(text_of(entry.path() / "game/aldmere.vrw"), "the user's map");
        EXPECT_EQ(text_of(entry.path() / "surface.v00"), "the user's tiles");
    }
    EXPECT_EQ(aside, 1);

    // V3MAPED_DATA names another folder; without XDG_DATA_HOME the default
    // is under the home folder.
    r = user_data(home, {"V3MAPED_DATA=" + (home / "mine")}, {generated.path});
    EXPECT_EQ(r.out, home / "mine\n");
    r = user_data(home, {}, {generated.path});
    EXPECT_EQ(r.out, home / ".local/share/v3maped\n");
}

} // namespace
