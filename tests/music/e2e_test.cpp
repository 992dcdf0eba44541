// e2e_test.cpp -- the real program headless on the generated data set with
// music chosen: the INT 66h calls of start-up, of a map or music menu choice
// and of shutdown, the music in the --audio-out WAV for each kind of device,
// the same bytes on every run, a resident driver, and damaged files or a
// missing MIDI port leaving music off with one line on standard error while
// the editor runs on.
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using v3test::RunResult;
using v3test::TempDir;

struct Outcome {
    RunResult result;
    std::vector<std::string> trace;
    std::vector<int16_t> samples; // interleaved stereo
};

// A copy of the data set whose configuration names `driver`, run with -skip
// until the script quits at 4 s.
class MusicRun : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        fs::copy(v3test::build_dir() + "/data", dir.path, fs::copy_options::recursive);
        ASSERT_TRUE(v3test::write_text(dir / "quit.txt", "@4 key ctrl-q\n"));
    }
    void configure(const std::string& driver) {
        ASSERT_TRUE(v3test::write_text(dir / "v3maped.cfg", "game\\\nnope\n" + driver + "\n10\n"));
    }
    Outcome run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--headless", "--script=quit.txt",
                                         "--music-trace=trace.txt", "--audio-out=out.wav"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("-skip");
        Outcome r;
        r.result = v3test::run(v3test::build_dir() + "/v3maped", args, dir.path);
        std::vector<uint8_t> t = v3test::read_file(dir / "trace.txt");
        std::istringstream lines(std::string(t.begin(), t.end()));
        for (std::string line; std::getline(lines, line);) r.trace.push_back(line);
        std::vector<uint8_t> wav = v3test::read_file(dir / "out.wav");
        for (size_t i = 44; i + 1 < wav.size(); i += 2)
            r.samples.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
        return r;
    }
};

// Root mean square of the samples of seconds [from, to) at 44100 Hz stereo.
double rms(const std::vector<int16_t>& s, double from, double to) {
    size_t a = static_cast<size_t>(from * 44100) * 2, b = static_cast<size_t>(to * 44100) * 2;
    b = std::min(b, s.size());
    double sum = 0;
    for (size_t i = a; i < b; i++) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The device the runs choose: General MIDI, or in a build without FluidSynth
// the PC speaker, whose beeper needs no library.
const char* const PLAYING_DRIVER = v3test::HAS_FLUIDSYNTH ? "genmidi.adv" : "PCSPKR.adv";

int lines_of(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(MusicRun, StartUpPlaysTheTitleThenTheWorldMapTrackAndShutdownStopsAndUnregisters) {
    configure(PLAYING_DRIVER);
    Outcome r = run();
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_NE(r.result.out.find("Initializing MIDI support\nMIDI Initialization Successful\n"),
              std::string::npos);
    EXPECT_EQ(r.result.err, "");
    ASSERT_EQ(r.trace.size(), 9u);
    EXPECT_EQ(r.trace[0], "AX=0000 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0000");
    // Registered with the driver image's segment - 10h, unregistered with the same.
    EXPECT_EQ(r.trace[1].substr(0, 11), "AX=0301 BX=");
    EXPECT_EQ(r.trace[1].substr(16, 8), "CX=0200 ");
    EXPECT_EQ(r.trace[2].substr(0, 7), "AX=0710");
    EXPECT_EQ(r.trace[3].substr(0, 7), "AX=0704");
    EXPECT_EQ(r.trace[4], "AX=070F BX=0064 CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0000");
    EXPECT_EQ(r.trace[5], "AX=0702 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0000");
    EXPECT_EQ(r.trace[6], "AX=0702 BX=0007 CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0000");
    EXPECT_EQ(r.trace[7].substr(0, 7), "AX=0705");
    EXPECT_EQ(r.trace[8].substr(0, 16), r.trace[1].substr(0, 16));
    EXPECT_EQ(r.trace[8].substr(16, 8), "CX=0203 ");
    for (const std::string& line : r.trace) EXPECT_EQ(line.substr(line.size() - 4), "0000");
    // What was taken out of the database is gone again.
    for (const char* name : {"vector.com", "gmmusic.dat", "midi1.dat"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(v3test::run_files(dir.path).empty());
}

TEST_F(MusicRun, MapsAndTheMusicMenuChangeTheTrackOnlyWhileMusicIsOn) {
    // Frame counts as the editor's own tests use them: a title clicked, then
    // an item pressed and released; Maps items and Options items lie at
    // y = 9 + 8k, the music menu opens at the mouse (x - 15, y - 5).
    auto frame = [](int n) { return "@f" + std::to_string(n) + " "; };
    auto choice = [&](int title_x, int x, int y, int at) {
        return frame(at) + "mouse " + std::to_string(title_x) + " 3\n" + frame(at + 1) +
               "click left\n" + frame(at + 4) + "mouse " + std::to_string(x) + " " +
               std::to_string(y) + "\n" + frame(at + 6) + "down left\n" + frame(at + 8) +
               "up left\n";
    };
    const int play_music_y = 9 + 8 * 7, music_top = play_music_y - 5;
    struct Case {
        const char* what;
        std::string script;
        const char* track; // the last 0702h's BX
    };
    const Case cases[] = {
        {"Castle of Ruin", choice(130, 160, 9 + 8 * 6, 40), "0001"},
        {"Castle of the Regent", choice(130, 160, 9 + 8 * 5, 40), "0006"},
        {"Oscalun", choice(130, 160, 9 + 8 * 4, 40), "0007"},
        {"Lament from the music menu",
         choice(50, 60, play_music_y, 40) + frame(52) + "mouse 70 " +
             std::to_string(music_top + 8 * 12) + "\n" + frame(54) + "click left\n",
         "000B"},
        {"*No Music*",
         choice(50, 60, play_music_y, 40) + frame(52) + "mouse 70 " +
             std::to_string(music_top + 8 * 16) + "\n" + frame(54) + "click left\n",
         "000F"},
    };
    configure(PLAYING_DRIVER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(v3test::write_text(dir / "quit.txt", c.script + frame(70) + "key ctrl-q\n"));
        Outcome r = run();
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        ASSERT_EQ(r.trace.size(), 10u);
        EXPECT_EQ(r.trace[6].substr(0, 15), "AX=0702 BX=0007"); // the editor's start
        EXPECT_EQ(r.trace[7].substr(0, 15), std::string("AX=0702 BX=") + c.track);
        EXPECT_EQ(r.trace[8].substr(0, 7), "AX=0705");
        // With music off the same choice calls nothing.
        Outcome off = run({"-nm"});
        EXPECT_TRUE(off.trace.empty());
    }
}

TEST_F(MusicRun, EveryKindOfDeviceIsHeardInTheWavAndTheSameOnEveryRun) {
    std::vector<const char*> drivers = {"genmidi.adv", "adlib.adv", "PCSPKR.adv"};
    if (!v3test::HAS_FLUIDSYNTH) drivers = {"PCSPKR.adv"};
    for (const char* driver : drivers) {
        SCOPED_TRACE(driver);
        configure(driver);
        Outcome first = run();
        ASSERT_EQ(first.result.status, 0) << first.result.err;
        EXPECT_GT(first.samples.size(), 3u * 44100 * 2);
        EXPECT_GT(rms(first.samples, 0.5, 3.0), 300.0);
        Outcome second = run();
        EXPECT_EQ(second.samples, first.samples);
    }
}

TEST_F(MusicRun, WithoutMusicTheWavIsSilentAndNothingIsCalled) {
    configure("genmidi.adv");
    Outcome r = run({"-nm"});
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_TRUE(r.trace.empty());
    EXPECT_EQ(rms(r.samples, 0, 4), 0.0);
    EXPECT_EQ(r.result.out.find("Initializing MIDI"), std::string::npos);
}

TEST_F(MusicRun, AResidentDriverIsUsedWithoutLoadingOrUnregistering) {
    // A driver resident before start plays General MIDI whatever the setup says.
    if (!v3test::HAS_FLUIDSYNTH) GTEST_SKIP() << "no FluidSynth in this build";
    configure(PLAYING_DRIVER);
    Outcome r = run({"--resident-music"});
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_EQ(r.trace.size(), 5u);
    EXPECT_EQ(r.trace[0].substr(0, 7), "AX=0704");
    EXPECT_EQ(r.trace[1].substr(0, 7), "AX=070F");
    EXPECT_EQ(r.trace[2].substr(0, 15), "AX=0702 BX=0000");
    EXPECT_EQ(r.trace[3].substr(0, 15), "AX=0702 BX=0007");
    EXPECT_EQ(r.trace[4].substr(0, 7), "AX=0705");
    EXPECT_GT(rms(r.samples, 0.5, 3.0), 300.0);
}

TEST_F(MusicRun, DamagedFilesOrNoMidiPortLeaveMusicOffWithOneLine) {
    struct Case {
        const char* what;
        const char* file; // written on disk, where it wins over the database
                          // (MIDI2.DAT: put in the database in place of its entry)
        std::vector<uint8_t> bytes;
        std::vector<std::string> args;
        const char* message;
        const char* driver = PLAYING_DRIVER; // the configuration's MIDI driver
    };
    std::vector<uint8_t> music = {'V', '3', 'M', 'U', 1, 0, 15, 0, 0, 1, 0, 0};
    std::vector<uint8_t> device = {'V', '3', 'D', 'V', 1, 7, 16, 0};
    device.resize(32, 0);
    std::vector<uint8_t> driver = {0xEB, 0x1E, 0x90, 'M', 'I', 'D', 'P', 'A', 'K'};
    std::vector<uint8_t> unsigned_driver = {0xEB, 0x1E, 0x90, 'M', 'I', 'X',
                                            'P',  'A',  'K',  1,   0x66};
    unsigned_driver.resize(32, 0);
    const std::vector<Case> cases = {
        {"music data cut short", "gmmusic.dat", music, {}, "gmmusic.dat"},
        {"an unknown device", PLAYING_DRIVER, device, {}, "device driver"},
        // The driver image always comes from the database: a damaged entry.
        {"a driver image cut short", "MIDI2.DAT", driver, {}, "MIDI2.DAT"},
        {"no MIDI port", nullptr, {}, {"--midi-out=129:0"}, "ALSA"},
        {"a driver image without its signature",
         "MIDI2.DAT",
         unsigned_driver,
         {},
         "MIDI2.DAT is not a music driver image"},
        {"a MIDI driver file that is nowhere",
         nullptr,
         {},
         {},
         "midi1.dat (the MIDI driver file of the setup) is missing",
         "nosuch.adv"},
        {"an empty music loader", "vector.com", {}, {}, "vector.com is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!v3test::HAS_ALSA && !c.args.empty()) continue; // --midi-out is refused there
        configure(c.driver);
        const bool entry = c.file && std::string(c.file) == "MIDI2.DAT";
        if (entry) {
            ASSERT_TRUE(v3test::write_file(dir / "damaged", c.bytes));
            ASSERT_EQ(v3test::run(v3test::build_dir() + "/vldb",
                                  {"v3maped.ndb", "add", "--replace", "midi2.dat", "damaged"},
                                  dir.path)
                          .status,
                      0);
        } else if (c.file) {
            ASSERT_TRUE(v3test::write_file(dir / c.file, c.bytes));
        }
        Outcome r = run(c.args);
        EXPECT_EQ(r.result.status, 0);
        EXPECT_EQ(lines_of(r.result.err), 1) << r.result.err;
        EXPECT_NE(r.result.err.find("music off"), std::string::npos) << r.result.err;
        EXPECT_NE(r.result.err.find(c.message), std::string::npos) << r.result.err;
        EXPECT_EQ(rms(r.samples, 0, 4), 0.0);
        // The editor ran on to its Quit: the closing banner is there.
        EXPECT_GE(r.result.out.rfind("Varrow III: Map Editor"), 100u);
        if (entry) // the database as generated again
            fs::copy(v3test::build_dir() + "/data/v3maped.ndb", dir / "v3maped.ndb",
                     fs::copy_options::overwrite_existing);
        else if (c.file)
            fs::remove(dir / c.file);
    }
}

// A build without FluidSynth says so in the one line and runs on in silence.
TEST_F(MusicRun, WithoutFluidSynthGeneralMidiIsOffWithOneLine) {
    if (v3test::HAS_FLUIDSYNTH) GTEST_SKIP() << "this build has FluidSynth";
    configure("genmidi.adv");
    Outcome r = run();
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.result.err, "v3maped: music off: no FluidSynth in this build\n");
    EXPECT_EQ(rms(r.samples, 0, 4), 0.0);
    EXPECT_GE(r.result.out.rfind("Varrow III: Map Editor"), 100u);
}

} // namespace
