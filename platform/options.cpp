// options.cpp -- parsing of the host options (--headless, --script=FILE, ...).
#include "platform/host_options.h"
#include "platform/sb16.h"
#include "platform/synth.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Parses a whole decimal integer within [low, high].
bool parse_int(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    // strtoll turns empty text into 0 without reporting an error, so it has to be refused here.
    if (text.empty()) return false;
    // A string_view need not end in a null, which strtoll relies on; the copy adds one.
    std::string copy(text);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    long long v = std::strtoll(copy.c_str(), &end, 10);
    // The end check refuses trailing text: "70x" stops at the x. value is written only on success,
    // so the caller's variable keeps its content after a refusal.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// A FLAG is refused with an '=', a VALUE without one or with nothing after it; host_parse_options
// checks this before apply runs.
enum class Kind { FLAG, VALUE };

struct OptionInfo {
    const char* name;
    Kind kind;
};

// The names host_parse_options accepts. Each one but help also needs a branch in apply: a name
// listed here without one would be accepted and do nothing.
constexpr OptionInfo OPTIONS[] = {
    {"headless", Kind::FLAG},     {"script", Kind::VALUE},    {"record", Kind::VALUE},
    {"shots", Kind::VALUE},       {"fps", Kind::VALUE},       {"scale", Kind::VALUE},
    {"fullscreen", Kind::FLAG},   {"no-aspect", Kind::FLAG},  {"sb", Kind::VALUE},
    {"dsp", Kind::VALUE},         {"audio-out", Kind::VALUE}, {"midi-out", Kind::VALUE},
    {"mount", Kind::VALUE},       {"time", Kind::VALUE},      {"resident-music", Kind::FLAG},
    {"music-trace", Kind::VALUE}, {"help", Kind::FLAG},
};

// Applies one option; false with a message when its value is not acceptable.
bool apply(std::string_view name, std::string_view value, HostOptions& o, std::string& error) {
    int64_t n = 0;
    if (name == "headless")
        o.headless = true;
    else if (name == "fullscreen")
        o.fullscreen = true;
    else if (name == "no-aspect")
        o.no_aspect = true;
    else if (name == "resident-music")
        o.resident_music = true;
    else if (name == "script")
        o.script_path = value;
    else if (name == "record")
        o.record_path = value;
    else if (name == "shots")
        o.shots_dir = value;
    else if (name == "sb") {
        // The parsed card only serves to check the text; what the options keep is the text itself.
        SbSettings card;
        if (!sb_parse_settings(value, card)) {
            error = "--sb wants the card's settings like A220 I7 D1 H5 (port 210 to 280, IRQ 2 "
                    "to 15, DMA 0, 1 or 3, high DMA 5 to 7), or none";
            return false;
        }
        o.sb = value;
    } else if (name == "audio-out")
        o.audio_out = value;
    else if (name == "midi-out") {
        if (!synth_has_alsa()) {
            error = "--midi-out sends music to ALSA MIDI, and this build has no ALSA MIDI";
            return false;
        }
        o.midi_out = value;
    } else if (name == "music-trace")
        o.music_trace = value;
    else if (name == "fps") {
        if (!parse_int(value, 0, 1000, n)) {
            error = "--fps wants a whole number of frames per second from 0 to 1000";
            return false;
        }
        o.fps = static_cast<int>(n);
    } else if (name == "scale") {
        if (!parse_int(value, 1, 16, n)) {
            error = "--scale wants a whole number from 1 to 16";
            return false;
        }
        o.scale = static_cast<int>(n);
    } else if (name == "time") {
        // The upper bound keeps the seconds times 1,000,000 (microseconds) within half of
        // INT64_MAX, about 4.6e18, so that product cannot overflow and leaves as much room again
        // for time added to it.
        if (!parse_int(value, 0, INT64_MAX / 2000000, n)) {
            error = "--time wants whole seconds since 1970";
            return false;
        }
        // This needs a flag of its own, because 0 is a valid start time and cannot stand for "not
        // given".
        o.time_given = true;
        o.start_time = n;
    } else if (name == "dsp") {
        // X.YY: a major digit 1..4, a dot and two minor digits.
        SbSettings card;
        if (!sb_parse_version(value, card)) {
            error = "--dsp wants a version from 1.00 to 4.99, like 4.05";
            return false;
        }
        o.dsp = value;
    } else if (name == "mount") {
        // C=DIR
        if (value.size() < 3 || value[1] != '=' ||
            !std::isalpha(static_cast<unsigned char>(value[0]))) {
            error = "--mount wants a drive letter and a folder, like --mount=C=/home/me/v3";
            return false;
        }
        // The letter becomes an index counted from A = 0: "c=/tmp" puts "/tmp" into mounts[2]. A
        // later --mount of the same letter replaces the earlier one.
        int drive = std::toupper(static_cast<unsigned char>(value[0])) - 'A';
        o.mounts[drive] = value.substr(2);
    }
    return true;
}

} // namespace

// Goes through argv once, taking out the words that begin with "--" and moving the others down in
// their order, so that the editor's own options such as -? are left for it. argc changes only when
// the whole line has been accepted; after ERROR, options may already hold the values of the words
// before the bad one.
HostParse host_parse_options(int& argc, char** argv, HostOptions& options, std::string& error) {
    bool help = false;
    // The program's name in argv[0] stays where it is; with argc 0 there is none to keep.
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; i++) {
        std::string_view word = argv[i];
        // A lone "--" does not end the options: it goes on with an empty name and is refused as
        // unknown.
        if (word.size() < 2 || word.substr(0, 2) != "--") {
            // kept never gets ahead of i, so this overwrites only slots that have been read.
            argv[kept++] = argv[i];
            continue;
        }
        std::string_view body = word.substr(2);
        // Only the first '=' splits the word: "--mount=C=/tmp" gives the name mount and the value
        // "C=/tmp". Without one, eq is npos and the name is the whole body.
        size_t eq = body.find('=');
        std::string_view name = body.substr(0, eq);
        const OptionInfo* info = nullptr;
        for (const auto& opt : OPTIONS)
            if (name == opt.name) info = &opt;
        if (!info) {
            error = "unknown option " + std::string(word);
            return HostParse::ERROR;
        }
        if (info->kind == Kind::FLAG && eq != std::string_view::npos) {
            error = "--" + std::string(name) + " takes no value";
            return HostParse::ERROR;
        }
        if (info->kind == Kind::VALUE && (eq == std::string_view::npos || eq + 1 == body.size())) {
            error = "--" + std::string(name) + " needs a value: --" + std::string(name) + "=...";
            return HostParse::ERROR;
        }
        if (name == "help") {
            // Parsing goes on after --help, so a bad option later on the line still gives ERROR
            // instead of HELP.
            help = true;
            continue;
        }
        // Only a flag gets here without an '=', and its branch in apply does not look at the
        // value.
        std::string_view value = eq == std::string_view::npos ? "" : body.substr(eq + 1);
        if (!apply(name, value, options, error)) return HostParse::ERROR;
    }
    // kept is at most argc, so the null written below stays inside the array, whose last slot is
    // argv[argc].
    argc = kept;
    // Keep the vector null-terminated like the one main received.
    if (argv) argv[kept] = nullptr;
    return help ? HostParse::HELP : HostParse::OK;
}

const char* host_usage_line() {
    return "usage: v3maped [--headless] [--script=FILE] [--record=FILE] [--shots=DIR] [--fps=N]\n"
           "               [--scale=N] [--fullscreen] [--no-aspect] [--sb=SETTINGS] [--dsp=X.YY]\n"
           "               [--audio-out=FILE.wav] [--midi-out=PORT] [--mount=C=DIR]...\n"
           "               [--time=SECONDS] [--resident-music] [--music-trace=FILE] [--help]\n"
           "               [editor options]\n";
}

// Written by hand, not built from OPTIONS: a new option has to be added there, in apply, in
// host_usage_line and here.
const char* host_help_text() {
    return "Host options (the editor's own options follow; see V3MAPED -?):\n"
           "  --headless             no window and no audio; the screen lives in memory and\n"
           "                         time is virtual (input from --script or standard input)\n"
           "  --script=FILE          timed input from FILE\n"
           "  --record=FILE          write this run's input as a script for --script\n"
           "  --shots=DIR            folder for captures and the screenshot key (default .)\n"
           "  --fps=N                frames shown per second; 0 as fast as possible (70)\n"
           "  --scale=N              window of N x 320 by N x 240 pixels\n"
           "  --fullscreen           start in full screen (Alt-Enter toggles)\n"
           "  --no-aspect            square pixels instead of the 4:3 picture\n"
           "  --sb=SETTINGS          the sound card, like A220 I7 D1 H5, or none\n"
           "  --dsp=X.YY             the sound card's DSP version (4.05)\n"
           "  --audio-out=FILE.wav   also write everything played to a WAV file\n"
           "  --midi-out=PORT        send music to an ALSA MIDI port\n"
           "  --mount=C=DIR          drive letter C: names folder DIR (repeatable)\n"
           "  --time=SECONDS         the clock's start in seconds since 1970\n"
           "                         (headless default 826804800)\n"
           "  --resident-music       start as though a music driver were resident\n"
           "  --music-trace=FILE     write a line to FILE for each call of the music driver\n"
           "  --help                 this list\n";
}
