// settings_test.cpp -- the program's random generator, the command line and
// the configuration file, applied in-process.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_rand.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "platform/host.h"
#include "tests/support/support.h"
#include "vldb/vl.h"

namespace {

// This run's copy of the MIDI driver file (the program's name with the run's
// mark).
std::string midi_copy() {
    return host_run_name(MIDI_COPY_FILE);
}

using v3test::file_exists;
using v3test::read_file;
using v3test::TempDir;
using v3test::write_text;

TEST(AppRand, IsTheClassicLinearCongruence) {
    app_srand(1);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(app_rand());
    EXPECT_EQ(got, (std::vector<int>{16838, 5758, 10113, 17515, 31051}));

    // The headless clock's default start, as editor_init seeds it.
    app_srand(826804800u);
    got.clear();
    for (int i = 0; i < 3; ++i) got.push_back(app_rand());
    EXPECT_EQ(got, (std::vector<int>{7244, 23826, 26554}));
}

// Every test starts from the settings of a fresh run, inside its own folder
// with an open (empty) database.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path);
        vl_create("test.ndb");
        reset();
    }
    void TearDown() override {
        vl_close();
        std::filesystem::current_path(old_dir_);
    }
    // The settings as a fresh run has them.
    static void reset() {
        game_dir.clear();
        sound_on = 1;
        music_on = 0;
        skip_title = 0;
        config_path = DEFAULT_CONFIG_PATH;
        midi_driver.clear();
        editor = EditorState{};
    }
    static void parse(std::vector<std::string> args) {
        args.insert(args.begin(), "v3maped");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        app_parse_command_line(static_cast<int>(argv.size()), argv.data());
    }

    TempDir dir_;
    std::filesystem::path old_dir_;
};

struct CommandLineCase {
    std::vector<std::string> args;
    int view_x, view_y, fl;
    std::string config;
    int sound, music, skip;
};

TEST_F(Settings, CommandLineOptionsAndValues) {
    const CommandLineCase cases[] = {
        {{}, 36, 13, 10, "v3maped.cfg", 1, 0, 0},
        {{"-sx", "10", "-sy", "20"}, 10, 20, 10, "v3maped.cfg", 1, 0, 0},
        // Start positions are brought into the map's 0..63.
        {{"-SX", "70", "-Sy", "-1"}, 6, 63, 10, "v3maped.cfg", 1, 0, 0},
        {{"-sx", "-129"}, 63, 13, 10, "v3maped.cfg", 1, 0, 0},
        // Values are lower-cased; a value is never taken as an option.
        {{"-C", "Other.CFG"}, 36, 13, 10, "other.cfg", 1, 0, 0},
        {{"-sx", "-ns"}, 0, 13, 10, "v3maped.cfg", 1, 0, 0},
        // -c: is no option; its "value" is an unknown word too.
        {{"-c:", "x.cfg"}, 36, 13, 10, "v3maped.cfg", 1, 0, 0},
        // The numeric prefix, 0 when there is none; FL has no upper bound.
        {{"-f", "30"}, 36, 13, 30, "v3maped.cfg", 1, 0, 0},
        {{"-f", " 12z"}, 36, 13, 12, "v3maped.cfg", 1, 0, 0},
        {{"-f", "abc"}, 36, 13, 0, "v3maped.cfg", 1, 0, 0},
        // An option that wants a value and comes last does nothing.
        {{"-f"}, 36, 13, 10, "v3maped.cfg", 1, 0, 0},
        {{"-SKIP"}, 36, 13, 10, "v3maped.cfg", 1, 0, 1},
        {{"-Skip", "-ns"}, 36, 13, 10, "v3maped.cfg", 0, 0, 1},
        {{"-bogus", "/x", "-na"}, 36, 13, 10, "v3maped.cfg", 0, 0, 0},
    };
    for (const CommandLineCase& c : cases) {
        reset();
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        parse(c.args);
        EXPECT_EQ(editor.view_x, c.view_x);
        EXPECT_EQ(editor.view_y, c.view_y);
        EXPECT_EQ(editor.frame_limiter, c.fl);
        EXPECT_EQ(config_path, c.config);
        EXPECT_EQ(sound_on, c.sound);
        EXPECT_EQ(music_on, c.music);
        EXPECT_EQ(skip_title, c.skip);
    }
}

TEST_F(Settings, LongConfigPathOpensThatFile) {
    std::string folder = std::string(120, 'c');
    std::filesystem::create_directory(folder);
    std::string path = folder + "\\my.cfg";
    write_text(folder + "/my.cfg", "far\\\nyes\nnone\n3\n");
    parse({"-c", path});
    EXPECT_EQ(config_path, path);
    app_read_config();
    EXPECT_EQ(game_dir, "far\\");
    EXPECT_EQ(editor.frame_limiter, 3);
}

TEST_F(Settings, MidOptionCopiesTheDriverFile) {
    write_text("drv.adv", "driver bytes");
    parse({"-MID", "DRV.ADV"});
    EXPECT_EQ(midi_driver, "drv.adv");
    EXPECT_EQ(read_file(midi_copy()), read_file("drv.adv"));
    EXPECT_FALSE(file_exists("midi1.dat")); // the name itself is never written

    // The copy is the program's own: a link of its name is replaced, never
    // written through.
    std::filesystem::remove(midi_copy());
    write_text("victim", "precious");
    std::filesystem::create_symlink("victim", midi_copy());
    parse({"-mid", "drv.adv"});
    EXPECT_FALSE(std::filesystem::is_symlink(midi_copy()));
    EXPECT_EQ(read_file(midi_copy()), read_file("drv.adv"));
    EXPECT_EQ(read_file("victim"), std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));

    // A driver that is nowhere: nothing happens and nothing is shown.
    std::filesystem::remove(midi_copy());
    parse({"-mid", "missing.adv"});
    EXPECT_FALSE(file_exists(midi_copy()));
}

struct ConfigCase {
    const char* name;
    std::string text;
    std::string game_dir;
    int sound, music, fl;
};

TEST_F(Settings, ConfigurationLines) {
    const ConfigCase cases[] = {
        {"complete", "c:\\games\\v3\\\nyes\nnone\n4\n", "c:\\games\\v3\\", 1, 0, 4},
        {"answers are compared in lower case", "g\\\nYES\nnone\n7\n", "g\\", 1, 0, 7},
        {"any other answer is no sound", "g\\\nnope\nnone\n7\n", "g\\", 0, 0, 7},
        {"line 4 not a number keeps FL", "g\\\nyes\nnone\nfast\n", "g\\", 1, 0, 10},
        {"line 4 numeric prefix", "g\\\nyes\nnone\n-3x\n", "g\\", 1, 0, -3},
        {"missing lines 2 to 4", "g\\\n", "g\\", 0, 0, 10},
        // The directory is the whole first line, as the setup wrote it, less
        // the line end and trailing blanks.
        {"blanks in the directory", "  my games\\v3\\ \nyes\nnone\n4\n", "  my games\\v3\\", 1, 0,
         4},
        {"carriage returns", "g\\\r\nyes\r\nnone\r\n12\r\n", "g\\", 1, 0, 12},
        // "NONE" is not the word none: it names a driver, and music is on.
        {"NONE names a driver", "g\\\nyes\nNONE\n4\n", "g\\", 1, 1, 4},
    };
    for (const ConfigCase& c : cases) {
        reset();
        SCOPED_TRACE(c.name);
        write_text("v3maped.cfg", c.text);
        app_read_config();
        EXPECT_EQ(game_dir, c.game_dir);
        EXPECT_EQ(sound_on, c.sound);
        EXPECT_EQ(music_on, c.music);
        EXPECT_EQ(editor.frame_limiter, c.fl);
    }
}

TEST_F(Settings, LongGameDirectoryIsKeptWhole) {
    std::string dir = std::string(400, 'd') + "\\";
    write_text("v3maped.cfg", dir + "\nyes\nnone\n1\n");
    app_read_config();
    EXPECT_EQ(game_dir, dir);
}

TEST_F(Settings, ConfiguredDriverIsCopiedToMidi1) {
    // On disk: copied, and the driver stays.
    write_text("adlib.adv", "adlib driver");
    write_text("v3maped.cfg", "g\\\nyes\nadlib.adv\n4\n");
    app_read_config();
    EXPECT_EQ(music_on, 1);
    EXPECT_EQ(read_file(midi_copy()), read_file("adlib.adv"));
    EXPECT_TRUE(file_exists("adlib.adv"));
}

TEST_F(Settings, DriverFromTheDatabaseIsCopiedAndRemoved) {
    write_text("source.bin", "driver from the database");
    ASSERT_EQ(vl_add_file(0, "genmidi.adv", "", "source.bin"), 1);
    write_text("v3maped.cfg", "g\\\nyes\ngenmidi.adv\n4\n");
    app_read_config();
    EXPECT_EQ(read_file(midi_copy()), read_file("source.bin"));
    EXPECT_FALSE(file_exists("genmidi.adv"));
}

TEST_F(Settings, CommandLineWinsOverTheFile) {
    // -nm after the file: the driver was copied between the passes, but music
    // stays off; -mid alone does not switch music on over "none".
    write_text("adlib.adv", "adlib driver");
    write_text("v3maped.cfg", "g\\\nyes\nadlib.adv\n4\n");
    parse({"-nm", "-f", "2"});
    app_read_config();
    parse({"-nm", "-f", "2"});
    EXPECT_TRUE(file_exists(midi_copy()));
    EXPECT_EQ(music_on, 0);
    EXPECT_EQ(sound_on, 1);
    EXPECT_EQ(editor.frame_limiter, 2);

    reset();
    write_text("drv.adv", "x");
    write_text("v3maped.cfg", "g\\\nyes\nnone\n4\n");
    parse({"-mid", "drv.adv"});
    app_read_config();
    parse({"-mid", "drv.adv"});
    EXPECT_EQ(music_on, 0);
}

} // namespace
