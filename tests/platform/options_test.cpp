// options_test.cpp -- the host options taken out of the command line.
#include "platform/host_options.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs host_parse_options on made-up command lines and checks what it takes, what it leaves and
// what it refuses. Each test goes through parse, which builds an argv as main would receive it and
// gathers the result, the filled options, the words left over and the error text.
struct Parsed {
    HostParse result;
    HostOptions options;
    std::vector<std::string> rest;
    std::string error;
};

Parsed parse(std::vector<std::string> words) {
    // The program name goes in before any pointers are taken, because inserting moves the strings
    // and would leave earlier pointers wrong.
    words.insert(words.begin(), "v3maped");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    Parsed p;
    // The parser shortens argc and argv in place, so the loop below sees only the words it left,
    // starting after the program name.
    p.result = host_parse_options(argc, argv.data(), p.options, p.error);
    for (int i = 1; i < argc; i++) p.rest.push_back(argv[i]);
    // The list must still end in a null pointer at its new, shorter length, as C promises for
    // main.
    EXPECT_EQ(argv[argc], nullptr);
    return p;
}

TEST(HostOptions, HostWordsAreTakenOutAndEditorWordsKeepTheirOrder) {
    std::vector<std::string> words({"-sx", "--headless", "10", "--script=in.txt", "-skip",
                                    "--fps=35", "--record=out.txt", "--shots=caps", "--scale=3",
                                    "--fullscreen", "--no-aspect", "--sb=none", "--dsp=3.01",
                                    "--audio-out=a.wav", "--midi-out=128:0", "--mount=c=/data/v3",
                                    "--mount=D=/tmp", "--time=100", "--resident-music"});
    // A build without ALSA refuses --midi-out (below).
    if (!v3test::HAS_ALSA) std::erase(words, "--midi-out=128:0");
    Parsed p = parse(words);
    ASSERT_EQ(p.result, HostParse::OK) << p.error;
    // "10" stays although it follows --headless: a host option takes its value only after an
    // equals sign, never from the next word.
    EXPECT_EQ(p.rest, (std::vector<std::string>{"-sx", "10", "-skip"}));
    const HostOptions& o = p.options;
    EXPECT_TRUE(o.headless && o.fullscreen && o.no_aspect && o.resident_music && o.time_given);
    EXPECT_EQ(o.script_path, "in.txt");
    EXPECT_EQ(o.record_path, "out.txt");
    EXPECT_EQ(o.shots_dir, "caps");
    EXPECT_EQ(o.fps, 35);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.sb, "none");
    EXPECT_EQ(o.dsp, "3.01");
    EXPECT_EQ(o.audio_out, "a.wav");
    EXPECT_EQ(o.midi_out, v3test::HAS_ALSA ? "128:0" : "");
    // Mounts are indexed by drive letter from A = 0, in either case, so "c" lands in 2 and "D" in
    // 3. Only the first equals sign after the letter separates it from the path.
    EXPECT_EQ(o.mounts[2], "/data/v3");
    EXPECT_EQ(o.mounts[3], "/tmp");
    EXPECT_EQ(o.start_time, 100);
}

TEST(HostOptions, TheMusicTraceNamesItsFile) {
    Parsed p = parse({"--music-trace=calls.txt", "-skip"});
    ASSERT_EQ(p.result, HostParse::OK) << p.error;
    EXPECT_EQ(p.options.music_trace, "calls.txt");
    EXPECT_EQ(p.rest, (std::vector<std::string>{"-skip"}));
    EXPECT_EQ(parse({"--music-trace"}).result, HostParse::ERROR); // a value is wanted
}

TEST(HostOptions, DefaultsWithoutHostWords) {
    Parsed p = parse({"-s"});
    ASSERT_EQ(p.result, HostParse::OK);
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.fps, 70);
    EXPECT_EQ(p.options.shots_dir, ".");
    EXPECT_EQ(p.options.sb, "A220 I7 D1 H5");
    // Tells a run with no --time apart from one that gave a time.
    EXPECT_FALSE(p.options.time_given);
    EXPECT_EQ(p.rest, (std::vector<std::string>{"-s"}));
}

TEST(HostOptions, HelpAndBadWords) {
    EXPECT_EQ(parse({"--help"}).result, HostParse::HELP);
    struct Case {
        const char* word;
        const char* message_part;
    };
    // Each word is parsed alone, and its message must contain the given part. A bare "--" is an
    // unknown option, not an end-of-options mark, and "--script=" counts as having no value. A
    // mount needs a letter for its drive, so "1" fails.
    const Case cases[] = {
        {"--bogus", "unknown option --bogus"},
        {"--", "unknown option"},
        {"--headless=1", "takes no value"},
        {"--script", "needs a value"},
        {"--script=", "needs a value"},
        {"--fps=-1", "--fps"},
        {"--fps=fast", "--fps"},
        {"--scale=0", "--scale"},
        {"--time=soon", "--time"},
        {"--dsp=4", "--dsp"},
        {"--dsp=5.00", "--dsp"},
        {"--sb=bogus", "--sb"},
        {"--sb=A220 I7", "--sb"},
        {"--sb=A330 I7 D1", "--sb"},
        {"--sb=A220 I7 D2", "--sb"},
        {"--sb=A220 I7 D1 H4", "--sb"},
        {"--sb=A220 I7 D1 X9", "--sb"},
        {"--sb=A22G I7 D1", "--sb"},
        {"--mount=C", "--mount"},
        {"--mount=1=/x", "--mount"},
        {"--midi-out=128:0", "this build has no ALSA MIDI"},
    };
    for (const auto& c : cases) {
        // With ALSA built in, this option is valid and would parse without an error.
        if (v3test::HAS_ALSA && std::string_view(c.word).starts_with("--midi-out")) continue;
        Parsed p = parse({c.word});
        EXPECT_EQ(p.result, HostParse::ERROR) << c.word;
        EXPECT_NE(p.error.find(c.message_part), std::string::npos) << c.word << ": " << p.error;
    }
}

} // namespace
