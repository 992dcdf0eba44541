// sound_e2e_test.cpp -- the real program, headless, with the sound card: the
// card line for each card, a card that is not there, no card at all, bad
// card options, a missing effect pack, and what --audio-out records.
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using v3test::run;
using v3test::RunResult;
using v3test::TempDir;

namespace {

// Runs the built program headless in a scratch copy of the data folder and checks its exit status,
// its printed lines and the WAV file it records. SoundRun prepares the folder and a default quit
// script, and start() turns a test's options into one finished run. A test that needs other input
// rewrites quit.txt first, and one that depends on BLASTER creates a Blaster first, because the
// child takes its environment when it starts. Recordings go through read_wav into Wav, whose
// peak() lets a test ask for sound or silence in a time window.
std::string program() {
    return v3test::build_dir() + "/v3maped";
}

// Sets BLASTER (or with nullptr removes it) for the programs started while it lives.
struct Blaster {
    std::string saved;
    // Tells a BLASTER that was unset from one that was set but empty, so the destructor puts back
    // the right one of the two.
    bool had = false;
    explicit Blaster(const char* value) {
        // The value is copied at once, since the pointer from getenv may not survive the setenv or
        // unsetenv that follows.
        if (const char* v = std::getenv("BLASTER")) saved = v, had = true;
        if (value)
            setenv("BLASTER", value, 1);
        else
            unsetenv("BLASTER");
    }
    ~Blaster() {
        if (had)
            setenv("BLASTER", saved.c_str(), 1);
        else
            unsetenv("BLASTER");
    }
};

// GoogleTest builds a new fixture for each test, so each gets its own folder and may add, replace
// or lose files without touching the build's data.
class SoundRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so nothing below needs to check
        // for the data again.
        if (!v3test::file_exists(v3test::build_dir() + "/data/v3maped.ndb"))
            GTEST_SKIP() << "no data set built";
        // The target folder already exists, so the contents of data land directly in it, which is
        // the working folder start() gives the program.
        fs::copy(v3test::build_dir() + "/data", dir.path, fs::copy_options::recursive);
        v3test::write_text(dir / "quit.txt", "@0.5 quit\n");
    }
    // The test's options go between the script option and the closing -skip. The call returns only
    // when the program has ended or run's default timeout has killed it, so the output and any
    // recording can be examined right away.
    RunResult start(std::vector<std::string> options) {
        std::vector<std::string> args = {"--headless", "--script=" + (dir / "quit.txt")};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("-skip");
        return run(program(), args, dir.path);
    }
    TempDir dir;
};

TEST_F(SoundRun, TheCardLineNamesTheCardAsSetUp) {
    Blaster none(nullptr);
    struct Case {
        const char* sb;
        const char* dsp;
        const char* line;
    };
    // The expected lines pin down the boundaries: H5 gives b16 with 4.05 and 4.13, while 4.00
    // stays b8 even with H7. A missing H is shown as dh0, and the ending changes from Sc at 2.00
    // to Ai at 2.01.
    const Case cases[] = {
        {"A220 I7 D1 H5", "4.05", "Z3Irariv:io220-irq7-dl1-dh5-dsp4.05-b16-Ai\n"},
        {"A220 I5 D1 H5", "4.13", "Z3Irariv:io220-irq5-dl1-dh5-dsp4.13-b16-Ai\n"},
        {"A220 I7 D1", "3.02", "Z3Irariv:io220-irq7-dl1-dh0-dsp3.02-b8-Ai\n"},
        {"A240 I10 D3 H7", "4.00", "Z3Irariv:io240-irq10-dl3-dh7-dsp4.00-b8-Ai\n"},
        {"A220 I5 D1", "2.00", "Z3Irariv:io220-irq5-dl1-dh0-dsp2.00-b8-Sc\n"},
        {"A220 I5 D1", "2.01", "Z3Irariv:io220-irq5-dl1-dh0-dsp2.01-b8-Ai\n"},
    };
    for (const Case& c : cases) {
        RunResult r = start({std::string("--sb=") + c.sb, std::string("--dsp=") + c.dsp});
        EXPECT_EQ(r.status, 0) << c.sb << r.err;
        // Both lines are searched for as one string, so the success line has to follow the card
        // line with nothing between them.
        EXPECT_NE(r.out.find(std::string(c.line) + "Sound initialization successful...\n"),
                  std::string::npos)
            << c.sb << " " << c.dsp << "\n"
            << r.out;
    }
}

// The card sits at 220 with IRQ 7 while BLASTER says 240 and IRQ 5. The diagnostics must repeat
// BLASTER's values, not those of --sb.
TEST_F(SoundRun, ABlasterNamingAnAbsentCardEndsWithTheDiagnostics) {
    Blaster elsewhere("A240 I5 D1 H5");
    RunResult r = start({"--sb=A220 I7 D1 H5"});
    // An exit status keeps only its low eight bits, so a program ending with -1 is seen here as
    // 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("--==> Error initializing sound card!\n"
                         "Will exit:  Please check sound settings: (From BLASTER settings)\n"
                         "Apparantly a Sound Blaster or Sound Blaster Pro\n"
                         "Sound Blaster IO Port (Default is usually 220): 240\n"
                         "Sound Blaster IRQ (Usually 5 or 7): 5\n"
                         "Sound Blaster DMA (Usually 1): 1\n"
                         "Sound Blaster DMAhi SB16 only: 5\n"
                         "Digital Signal Processor Version 0.00-\n"),
              std::string::npos)
        << r.out;
}

// Two ways to the same message: no card and no variable, then a variable that lacks its D part.
// Each block ends its Blaster before the next one starts, so the changes to the environment do not
// nest.
TEST_F(SoundRun, WithoutACardOrAUsableBlasterTheEditorRunsSilent) {
    const char* message =
        "No BLASTER environment variable found (or invalid) No Audio being used.\n";
    {
        Blaster none(nullptr);
        RunResult r = start({"--sb=none"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    }
    {
        Blaster bad("A220 I5"); // no D
        RunResult r = start({});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Z3Irariv"), std::string::npos);
    }
}

// A refused option must end the run with status 2 and put the usage line on the error stream,
// which is why err is searched and not out.
TEST_F(SoundRun, BadCardOptionsGiveTheUsageLine) {
    for (const char* option : {"--sb=bogus", "--dsp=9.99"}) {
        RunResult r = start({option});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find("usage: v3maped"), std::string::npos) << option << r.err;
    }
}

TEST_F(SoundRun, AnUnreadablePackLeavesTheEditorSilentAndRunning) {
    Blaster none(nullptr);
    v3test::write_file(dir / "v3maped.dat", {0x06, 0x00, 'C'}); // wins over the database's
    RunResult r = start({"--audio-out=" + (dir / "a.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Cannot read the sound effects from v3maped.dat"), std::string::npos)
        << r.out;
    // Status 0 alone would not show that sound is off; the absent success line does.
    EXPECT_EQ(r.out.find("Sound initialization successful"), std::string::npos);
    EXPECT_TRUE(v3test::file_exists(dir / "v3maped.dat")) << "a pack on disk is not removed";
}

TEST_F(SoundRun, ThePackTakenFromTheDatabaseIsRemovedAgain) {
    Blaster none(nullptr);
    RunResult r = start({});
    EXPECT_EQ(r.status, 0) << r.err;
    // A pack that was on disk before the run is kept, as the test above checks, so this one relies
    // on the data folder not bringing a v3maped.dat of its own.
    EXPECT_FALSE(v3test::file_exists(dir / "v3maped.dat"));
}

// A 16-bit stereo WAV file as --audio-out writes it.
struct Wav {
    int rate = 0;
    std::vector<int16_t> samples; // interleaved left, right
    // The loudest sample between two times (seconds).
    int peak(double from, double to) const {
        int best = 0;
        // Times become frame numbers before the doubling for two channels, so a window starts on a
        // left sample. At 44100, peak(2.0, 2.5) covers indices 176400 up to but not including
        // 220500.
        size_t a = static_cast<size_t>(from * rate) * 2, b = static_cast<size_t>(to * rate) * 2;
        // The window is cut at the end of the recording, and one wholly past the end gives 0, just
        // as silence does. Samples are widened to int so that the magnitude of -32768 fits.
        for (size_t i = a; i < b && i < samples.size(); i++)
            best = std::max(best, std::abs(int{samples[i]}));
        return best;
    }
    double seconds() const { return rate ? static_cast<double>(samples.size()) / 2 / rate : 0; }
};

// Reads a little-endian number: bytes 44 AC 00 00 (hex) give 44100. The top byte is cast first so
// that its shift cannot reach an int's sign bit. The caller makes sure that at + 3 is inside b.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// False when the file is not a whole 16-bit stereo PCM WAV file.
bool read_wav(const std::string& path, Wav& wav) {
    std::vector<uint8_t> b = v3test::read_file(path);
    // The size test comes first because the others index into the header; it also catches a
    // missing file, which reads as empty. Only the plain 44-byte header passes: both length fields
    // must agree with the real file size, so extra chunks or lengths left unfilled are refused.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || u32(b, 4) != b.size() - 8 ||
        b[20] != 1 || b[22] != 2 || b[34] != 16 || u32(b, 40) != b.size() - 44)
        return false;
    wav.rate = static_cast<int>(u32(b, 24));
    wav.samples.resize((b.size() - 44) / 2);
    // Each sample is joined low byte first and then narrowed to get its sign: FF FF becomes 65535
    // and then -1.
    for (size_t i = 0; i < wav.samples.size(); i++)
        wav.samples[i] = static_cast<int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
    return true;
}

TEST_F(SoundRun, TheAudioFileHoldsTheRunsSoundAndComesOutTheSameEveryRun) {
    Blaster none(nullptr);
    v3test::write_text(dir / "quit.txt", "@2 quit\n");
    RunResult r1 = start({"--audio-out=" + (dir / "a.wav")});
    RunResult r2 = start({"--audio-out=" + (dir / "b.wav")});
    ASSERT_EQ(r1.status, 0) << r1.err;
    Wav wav;
    ASSERT_TRUE(read_wav(dir / "a.wav", wav));
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_NEAR(wav.seconds(), 2.0, 0.1);
    EXPECT_GT(wav.peak(0, 0.5), 1000) << "the start-up ZOOM";
    // The window stops at 1.9 because the length check above allows a recording that is 0.1
    // seconds short.
    EXPECT_EQ(wav.peak(1.0, 1.9), 0) << "silence once it has ended";
    // a.wav has been parsed by now, so a b.wav that was never written reads as empty and fails
    // this comparison.
    EXPECT_EQ(v3test::read_file(dir / "a.wav"), v3test::read_file(dir / "b.wav"));
}

TEST_F(SoundRun, AMenuClicksWhenItOpensAndNotBefore) {
    Blaster none(nullptr);
    // The File menu opens two seconds in, long after the start-up sounds.
    v3test::write_text(dir / "quit.txt", "@2 mouse 10 3\n@2 click left\n@2.5 key esc\n@3 quit\n");
    RunResult r = start({"--audio-out=" + (dir / "menu.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav wav;
    ASSERT_TRUE(read_wav(dir / "menu.wav", wav));
    // This window ends where the next begins, at the click, so a leftover start-up sound cannot
    // pass for the menu's.
    EXPECT_EQ(wav.peak(1.2, 2.0), 0) << "silence before the menu opens";
    EXPECT_GT(wav.peak(2.0, 2.15), 1000) << "the CLICK of the menu";
}

TEST_F(SoundRun, EditorActionsSoundAndTheKeysPlayLoopAndStopEffects) {
    Blaster none(nullptr);
    struct Case {
        const char* what;
        const char* script;            // from two seconds in; quits at 4
        double silent_from, silent_to; // no sound expected there (0, 0: none)
    };
    // Where a key stops a loop at 3.2, silence is expected from 3.4, which leaves 0.2 seconds to
    // fade. The re-painting case starts its silent window at 3.0, the moment of the second stroke
    // on the same cell.
    const Case cases[] = {
        {"painting a cell drops", "@2 mouse 120 90\n@2 down right\n@2.05 up right\n", 0, 0},
        {"p3 plays WELCOME", "@2 type p3\n", 3.0, 3.9},
        {"r4 loops WATER until @", "@2 type r4\n@3.2 type @\n", 3.4, 3.9},
        // F6 arrives as 0 and then the code of @, which stops the effects.
        {"r4 loops WATER until F6", "@2 type r4\n@3.2 key f6\n", 3.4, 3.9},
        // Painting a cell with the tile it already holds changes nothing and
        // is not heard.
        {"re-painting an equal cell is silent",
         "@2 mouse 120 90\n@2 down right\n@2.05 up right\n@3 down right\n@3.05 up right\n", 3.0,
         3.9},
    };
    for (const Case& c : cases) {
        v3test::write_text(dir / "quit.txt", std::string(c.script) + "@4 quit\n" +
                                                 // a painted map asks first
                                                 "@4.1 key n\n");
        RunResult r = start({"--audio-out=" + (dir / "act.wav")});
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        Wav wav;
        ASSERT_TRUE(read_wav(dir / "act.wav", wav)) << c.what;
        EXPECT_EQ(wav.peak(1.2, 2.0), 0) << c.what << ": silence before";
        EXPECT_GT(wav.peak(2.0, 2.3), 1000) << c.what;
        // The label decides this check: a case whose text contains "loops" must also be heard
        // around 3.0, so rewording a label can change what is tested.
        if (std::string(c.what).find("loops") != std::string::npos) {
            // Heard, whichever resampler the build has (the linear one peaks lower).
            EXPECT_GT(wav.peak(2.9, 3.1), 500) << c.what << ": still playing after its second";
        }
        if (c.silent_to > 0) {
            EXPECT_EQ(wav.peak(c.silent_from, c.silent_to), 0) << c.what;
        }
    }
}

TEST_F(SoundRun, QuitBoomsBeforeTheSoundGoesOff) {
    Blaster none(nullptr);
    // The script has no quit step, so the key itself must end the program; otherwise run's timeout
    // kills it and the status is -1.
    v3test::write_text(dir / "quit.txt", "@2 key ctrl-q\n");
    RunResult r = start({"--audio-out=" + (dir / "quit.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav wav;
    ASSERT_TRUE(read_wav(dir / "quit.wav", wav));
    EXPECT_EQ(wav.peak(1.2, 2.0), 0);
    EXPECT_GT(wav.peak(2.0, 2.5), 1000) << "SFTBOOM";
    EXPECT_LT(wav.seconds(), 3.2) << "the wait for it is bounded";
}

TEST_F(SoundRun, AnAudioFileThatCannotBeWrittenStopsTheStart) {
    RunResult r = start({"--audio-out=" + (dir / "no/such/folder/a.wav")});
    // Refused card options also end with 2, so the message below is what identifies this failure.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write the audio file"), std::string::npos) << r.err;
}

} // namespace
