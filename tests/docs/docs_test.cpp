// docs_test.cpp -- the editor's pictures in docs/editor are what the build
// captures now from the scripts beside them (build/docs/editor), and the
// paint example of docs/host.md does what the page says.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

TEST(EditorDocs, CommittedPicturesMatchTheScriptedRuns) {
    const fs::path committed = fs::path(v3test::source_dir()) / "docs/editor";
    const fs::path made = fs::path(v3test::build_dir()) / "docs/editor";
    if (!fs::exists(fs::path(v3test::build_dir()) / "data/v3maped.ndb"))
        GTEST_SKIP() << "no generated data set";
    int scripts = 0;
    for (const auto& e : fs::directory_iterator(committed)) {
        if (e.path().extension() != ".txt") continue;
        ++scripts;
        // Each script captures the picture of its own name.
        std::string picture = e.path().stem().string() + ".png";
        ASSERT_TRUE(fs::exists(made / picture)) << picture << " was not captured";
        const char* refresh =
            " is out of date: refresh it with tools/editor_docs.sh build/v3maped build/data "
            "docs/editor docs/editor";
        if (v3test::HAS_PNG) {
            EXPECT_EQ(v3test::read_file((committed / picture).string()),
                      v3test::read_file((made / picture).string()))
                << "docs/editor/" << picture << refresh;
            continue;
        }
        // Without libpng the captures are stored uncompressed: the same
        // pixels and palette in other bytes.
        v3test::IndexedImage want = v3test::read_shot((committed / picture).string());
        v3test::IndexedImage got = v3test::read_shot((made / picture).string());
        EXPECT_TRUE(want.width == got.width && want.height == got.height &&
                    want.pixels == got.pixels && want.palette == got.palette)
            << "docs/editor/" << picture << refresh;
    }
    EXPECT_GE(scripts, 5);
}

// The indented lines of docs/host.md's example from "# paint.txt" to the
// first blank line, unindented.
std::string paint_example() {
    std::vector<uint8_t> page = v3test::read_file(v3test::source_dir() + "/docs/host.md");
    std::istringstream in(std::string(page.begin(), page.end()));
    std::string line, script;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "    # paint.txt") inside = true;
        if (!inside) continue;
        if (line.empty()) break;
        script += line.substr(4) + "\n";
    }
    return script;
}

TEST(HostDocs, PaintExamplePaintsAndSaves) {
    const fs::path data = fs::path(v3test::build_dir()) / "data";
    if (!fs::exists(data / "v3maped.ndb")) GTEST_SKIP() << "no generated data set";
    std::string script = paint_example();
    ASSERT_NE(script.find("@f60 key ctrl-q"), std::string::npos) << script;
    v3test::TempDir dir, scratch;
    fs::copy(data, dir.path, fs::copy_options::recursive);
    v3test::write_text(dir / "paint.txt", script);
    std::vector<uint8_t> before = v3test::read_file(dir / "game/aldmere.vrw");
    v3test::RunResult r =
        v3test::run(v3test::build_dir() + "/v3maped",
                    {"--headless", "--script=paint.txt", "--shots=out", "-skip"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The file holds tile 0 in cells 43..45 of row 18 and nothing else new.
    std::vector<uint8_t> after = v3test::read_file(dir / "game/aldmere.vrw");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        bool painted = i == 18 * 64 + 43 || i == 18 * 64 + 44 || i == 18 * 64 + 45;
        EXPECT_EQ(after[i], painted ? 0 : before[i]) << "byte " << i;
    }
    EXPECT_NE(before[18 * 64 + 44], 0) << "the example paints over another tile";

    // The shot shows cell 44 (screen 128..143, 88..103) as the flowing water
    // tile: tile 0's rows, turned down by some number of flow steps.
    std::string tiles_file = scratch / "surface.v00";
    v3test::RunResult x =
        v3test::run(v3test::build_dir() + "/vldb",
                    {(dir / "v3maped.ndb"), "extract", "surface.v00", tiles_file});
    ASSERT_EQ(x.status, 0) << x.err;
    std::vector<uint8_t> tiles = v3test::read_file(tiles_file);
    v3test::IndexedImage img;
    ASSERT_TRUE(v3test::read_indexed_png(dir / "out/painted.png", img));
    bool water = false;
    for (int turn = 0; turn < 16 && !water; ++turn) {
        water = true;
        for (int y = 0; y < 16 && water; ++y)
            for (int xx = 0; xx < 16 && water; ++xx)
                water = img.at(128 + xx, 88 + y) == tiles[((y + 16 - turn) % 16) * 16 + xx];
    }
    EXPECT_TRUE(water);
}

} // namespace
