// e2e_test.cpp -- the map views in the real program, headless, on the data
// set the build generates: opened by their keys, the strip's navigator and
// the File menu, and left back into the editor, which still takes keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/support.h"
#include "tests/views/pcx_bytes.h"

namespace {

using v3test::IndexedImage;

// Copies the generated data set (database, configuration, game folder) into
// dir, leaving out whatever a run elsewhere may be writing there meanwhile.
void copy_data(const std::string& dir) {
    namespace fs = std::filesystem;
    const std::string data = v3test::build_dir() + "/data";
    fs::copy(data + "/v3maped.ndb", dir);
    fs::copy(data + "/v3maped.cfg", dir);
    fs::copy(data + "/game", dir + "/game", fs::copy_options::recursive);
}

struct ViewsRun {
    v3test::TempDir dir, shots;
    v3test::RunResult result;
    explicit ViewsRun(const std::string& script, std::vector<std::string> args = {}) {
        copy_data(dir.path);
        args.insert(args.begin(), "-skip");
        result = v3test::run_script(dir, shots.path, script, args);
    }
    IndexedImage shot(const std::string& name) const { return v3test::read_shot(shots / name); }
};

bool have_data() {
    return v3test::file_exists(v3test::build_dir() + "/data/v3maped.ndb");
}

// How many pixels of the rectangle (corners included) the two pictures share.
double same_share(const IndexedImage& a, const IndexedImage& b, int x0, int y0, int x1, int y1) {
    int same = 0, all = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x, ++all) same += a.at(x, y) == b.at(x, y);
    return static_cast<double>(same) / all;
}

TEST(ViewsEndToEnd, FlyByFliesOverTheMapAndGivesTheKeysBack) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    ViewsRun run("@f40 shot before.png\n@f40 key f\n@f45 hold up\n@f52 release up\n"
                 "@f60 shot fly.png\n@f61 key esc\n@f110 shot back.png\n@f111 key ctrl-q\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const IndexedImage before = run.shot("before.png"), fly = run.shot("fly.png");
    // The flight draws columns 40..279 only; the sides keep the editor.
    EXPECT_EQ(same_share(before, fly, 0, 0, 39, 199), 1.0);
    EXPECT_EQ(same_share(before, fly, 280, 0, 319, 199), 1.0);
    EXPECT_LT(same_share(before, fly, 40, 0, 279, 199), 0.5);
    // Back in the editor: its picture over the whole screen again.
    EXPECT_LT(same_share(fly, run.shot("back.png"), 40, 0, 279, 199), 0.5);
}

// Keys pressed in the frame the flight ends in were pressed for it: the
// editor never receives them (three - would shrink its view, g open the
// globe).
TEST(ViewsEndToEnd, KeysLeftWhenTheFlightEndsAreDropped) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    const std::string flight = "@f40 key f\n@f50 key esc\n";
    const std::string after = "@f100 shot after.png\n@f101 key ctrl-q\n";
    ViewsRun plain(flight + after);
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    for (const char* keys : {"@f50 key -\n@f50 key -\n@f50 key -\n", "@f50 key g\n"}) {
        SCOPED_TRACE(keys);
        ViewsRun run(flight + keys + after);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(same_share(plain.shot("after.png"), run.shot("after.png"), 0, 0, 319, 199), 1.0);
    }
}

TEST(ViewsEndToEnd, ClosingTheWindowDuringAFlightEndsInOrder) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    ViewsRun run("@f40 key f\n@f50 quit\n");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
}

TEST(ViewsEndToEnd, StandardInputFliesToo) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    // No script: f starts the flight, = speeds up, Esc ends it, Ctrl-Q quits.
    v3test::TempDir dir;
    copy_data(dir.path);
    auto r = v3test::run(v3test::build_dir() + "/v3maped", {"--headless", "-skip"}, dir.path,
                         "f===\x1b\x11");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ViewsEndToEnd, GlobeAndGemMapOverTheEditor) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    ViewsRun run("@f40 shot before.png\n@f40 key g\n@f45 shot globe.png\n@f46 key x\n"
                 "@f60 key v\n@f100 shot gem.png\n@f101 key x\n@f150 shot after.png\n"
                 "@f151 key ctrl-q\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const IndexedImage before = run.shot("before.png"), globe = run.shot("globe.png");
    // The disc covers the middle and leaves the corners of its square to the
    // editor's frame, the menu bar above it whole.
    EXPECT_LT(same_share(before, globe, 120, 60, 200, 140), 0.5);
    EXPECT_EQ(same_share(before, globe, 0, 0, 319, 7), 1.0);
    // The gem map fills the screen, menu bar and strip included.
    const IndexedImage gem = run.shot("gem.png");
    EXPECT_LT(same_share(before, gem, 0, 0, 319, 7), 0.5);
    EXPECT_LT(same_share(before, gem, 288, 8, 319, 199), 0.5);
    EXPECT_EQ(same_share(before, run.shot("after.png"), 0, 0, 319, 7), 1.0);
}

TEST(ViewsEndToEnd, TheNavigatorMovesTheView) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    // The navigator's icon at the foot of the strip; then a click at
    // (100, 40): cell (20, 10).
    ViewsRun moved("@f40 mouse 315 190\n@f41 click left\n@f45 mouse 100 40\n@f50 click left\n"
                   "@f52 mouse 100 190\n@f60 shot moved.png\n@f61 key ctrl-q\n");
    ASSERT_EQ(moved.result.status, 0) << moved.result.err;
    ViewsRun there("@f40 mouse 100 190\n@f60 shot there.png\n@f61 key ctrl-q\n",
                   {"-sx", "20", "-sy", "10"});
    ViewsRun home("@f40 mouse 100 190\n@f60 shot home.png\n@f61 key ctrl-q\n");
    const IndexedImage a = moved.shot("moved.png");
    // The map view (x 0..287, y 8..180), animated tiles aside.
    EXPECT_GT(same_share(a, there.shot("there.png"), 0, 8, 287, 180), 0.9);
    EXPECT_LT(same_share(a, home.shot("home.png"), 0, 8, 287, 180), 0.5);
}

TEST(ViewsEndToEnd, SavePcxMapAsksAndWritesThePicture) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    // File menu, fourth item; the answers come once the text screen is up.
    ViewsRun run("@f40 mouse 10 3\n@f41 click left\n@f44 mouse 20 40\n@f46 click left\n"
                 "@1.5 type world.pcx\\n\n@1.6 type   +100abc\\n\n@1.7 type 60\\n\n"
                 "@f60 key ctrl-q\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_NE(run.result.out.find("Enter filename for MAP PCX:"), std::string::npos);
    EXPECT_NE(run.result.out.find("Saved!"), std::string::npos) << run.result.out;
    const auto pcx = viewstest::pcx_decode(v3test::read_file(run.dir / "world.pcx"));
    ASSERT_TRUE(pcx.ok);
    EXPECT_EQ(pcx.width, 100);
    EXPECT_EQ(pcx.height, 60);
}

// The answers that end the export without a picture: an empty name and a
// size of 0 are the way to cancel and say nothing; a size the picture cannot
// have cancels too, and a file that cannot be written is not "Saved!": both
// say so on standard error.
TEST(ViewsEndToEnd, SavePcxMapAnswersThatWriteNoPicture) {
    if (!have_data()) GTEST_SKIP() << "no data set built";
    struct Case {
        const char* name;
        const char* answers; // typed one after another
        std::string err;
    };
    const Case cases[] = {
        {"empty name", "\\n", ""},
        {"width 0", "out.pcx\\n0\\n", ""},
        {"width in letters", "out.pcx\\nwide\\n", ""},
        {"width 2000", "out.pcx\\n2000\\n",
         "v3maped: size 2000 is outside 1-1024; no picture written\n"},
        {"height -5", "out.pcx\\n10\\n-5\\n",
         "v3maped: size -5 is outside 1-1024; no picture written\n"},
        {"a folder that is not there", "no/out.pcx\\n10\\n10\\n",
         "v3maped: Map picture not saved: no/out.pcx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewsRun run(std::string("@f40 mouse 10 3\n@f41 click left\n@f44 mouse 20 40\n"
                                 "@f46 click left\n@1.5 type ") +
                     c.answers + "\n@f60 key ctrl-q\n");
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.result.err, c.err);
        EXPECT_EQ(run.result.out.find("Saved!"), std::string::npos);
        EXPECT_FALSE(v3test::file_exists(run.dir / "out.pcx"));
    }
}

} // namespace
