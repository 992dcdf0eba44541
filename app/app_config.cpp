// app_config.cpp -- the settings of a run: the command line (read twice, so
// that it wins over the file) and the four-line configuration file.
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "platform/bytes.h"
#include "platform/host.h"
#include "vldb/vl_files.h"

namespace {

// What the argument after an option is for.
enum class Pending { None, StartX, StartY, MidiDriver, ConfigPath, FrameLimiter };

// The command line is read twice in a run (before and after the file); what
// it accepts but ignores or corrects is said once, on the first reading.
bool command_line_read_before = false;

bool is_help_word(const std::string& arg) {
    return arg == "-h" || arg == "-?" || arg == "-help" || arg == "/?" || arg == "/help";
}

// A value that is an option's number only in part ("12x") or not at all.
void warn_unless_number(bool report, const char* what, const std::string& value, int used) {
    if (report && !app_is_number(value))
        app_warn("%s \"%s\" is not a number; %d used", what, value.c_str(), used);
}

void apply_value(Pending pending, const std::string& value, bool report) {
    switch (pending) {
    case Pending::StartX:
    case Pending::StartY: {
        const int typed = app_atoi(value);
        const int used = app_wrap_map_position(typed);
        (pending == Pending::StartX ? editor.view_x : editor.view_y) = used;
        const char* what = pending == Pending::StartX ? "start position -sx" : "start position -sy";
        warn_unless_number(report, what, value, typed);
        if (report && app_is_number(value) && typed != used)
            app_warn("%s %d is outside 0-63; %d used", what, typed, used);
        break;
    }
    case Pending::MidiDriver:
        midi_driver = value;
        // Once a quit signal has come the run ends at its first poll: the
        // driver is not opened again (a pipe with no writer would hold the
        // run there), and a copy it cut short is no failure to report.
        if (host_quit_requested()) break;
        if (!app_copy_file(midi_driver.c_str(), host_run_name(MIDI_COPY_FILE).c_str(),
                           MIDI_DRIVER_MAX_BYTES) &&
            report && !host_quit_requested()) {
            if (errno == EFBIG)
                app_warn("MIDI driver file %s holds more than a driver can (%zu KB); ignored",
                         midi_driver.c_str(), MIDI_DRIVER_MAX_BYTES / 1024);
            else if (host_file_exists(midi_driver.c_str()))
                app_warn("MIDI driver file %s could not be copied to %s; ignored",
                         midi_driver.c_str(), MIDI_COPY_FILE);
            else
                app_warn("MIDI driver file %s not found; ignored", midi_driver.c_str());
        }
        break;
    case Pending::ConfigPath:
        config_path = value;
        break;
    case Pending::FrameLimiter:
        editor.frame_limiter = app_atoi(value);
        warn_unless_number(report, "frame limiter -f", value, editor.frame_limiter);
        if (report && app_is_number(value)) app_warn_limiter("frame limiter -f", "used as given");
        break;
    case Pending::None:
        break;
    }
}

// The most a configuration file may hold: four lines (a folder, two words
// and a number) take far less. A longer one, or a device that never ends,
// is refused rather than read into memory without end.
constexpr size_t CONFIG_MAX_BYTES = 16 * 1024;

// Reads one line of the file without its line break; false at the end.
// `budget` is what may still be read of the file; past it the run ends with
// a message.
bool read_line(FILE* fp, std::string& line, size_t& budget) {
    line.clear();
    int c = std::fgetc(fp);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (budget == 0) {
            std::string text = "Config file " + config_path +
                               " is no configuration: it holds more than " +
                               std::to_string(CONFIG_MAX_BYTES) + " bytes\n";
            host_fatal(EXIT_HELP_OR_SETUP, text.c_str());
        }
        --budget;
        line.push_back(static_cast<char>(c));
        c = std::fgetc(fp);
    }
    return true;
}

// The first whitespace-delimited word of a line ("" when it has none).
std::string first_word(const std::string& line) {
    size_t begin = 0;
    while (begin < line.size() && std::isspace(static_cast<unsigned char>(line[begin]))) ++begin;
    size_t end = begin;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    return line.substr(begin, end - begin);
}

// The line less its trailing blanks (a carriage return included). Leading
// blanks stay: they are part of a folder name the setup accepted.
std::string trimmed(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
    return line.substr(0, end);
}

// Makes the driver file available under its own name (from the database when
// it is not on disk), copies it to midi1.dat and removes what was extracted.
void prepare_driver_copy(const std::string& driver) {
    std::string name = driver; // the data-file layer may lower-case it in place
    bool taken = false;
    const std::string path = vl_take_for_load(name.data(), taken);
    if (path.empty()) return;
    app_copy_file(path.c_str(), host_run_name(MIDI_COPY_FILE).c_str(), MIDI_DRIVER_MAX_BYTES);
    if (taken) host_remove(path.c_str());
}

} // namespace

int app_wrap_map_position(int value) {
    return ((value % 64) + 64) % 64;
}

bool app_copy_file(const char* from, const char* to, size_t max_bytes) {
    HostFile in(host_fopen(from, "rb"));
    if (!in.fp) return false;
    HostSaveFile save;
    if (!host_save_begin_replacing(to, save)) return false;
    char block[4096];
    size_t n, copied = 0;
    bool ok = true;
    while (ok && (n = std::fread(block, 1, sizeof block, in.fp)) > 0) {
        copied += n;
        if (copied > max_bytes) {
            errno = EFBIG;
            return false;
        }
        // A quit signal ends a copy at once; the part written goes.
        if (host_quit_requested()) return false;
        ok = std::fwrite(block, 1, n, save.fp) == n;
    }
    ok = ok && !std::ferror(in.fp);
    return ok && host_save_commit(save);
}

void app_parse_command_line(int argc, char** argv) {
    const bool report = !command_line_read_before;
    command_line_read_before = true;
    Pending pending = Pending::None;
    for (int i = 1; i < argc; ++i) {
        std::string arg = ascii_lower(argv[i]);
        if (pending != Pending::None) {
            apply_value(pending, arg, report);
            pending = Pending::None;
            continue;
        }
        if (is_help_word(arg)) {
            app_print_help();
            host_exit_after_text(EXIT_HELP_OR_SETUP);
        }
        if (arg == "-sx")
            pending = Pending::StartX;
        else if (arg == "-sy")
            pending = Pending::StartY;
        else if (arg == "-mid")
            pending = Pending::MidiDriver;
        else if (arg == "-c")
            pending = Pending::ConfigPath;
        else if (arg == "-f")
            pending = Pending::FrameLimiter;
        else if (arg == "-skip")
            skip_title = 1;
        else if (arg == "-s")
            app_run_setup();
        else if (arg == "-ns")
            sound_on = 0;
        else if (arg == "-nm")
            music_on = 0;
        else if (arg == "-na")
            sound_on = 0, music_on = 0;
        else if (report)
            app_warn("unknown option %s ignored (V3MAPED -? lists the options)", argv[i]);
        if (report && pending != Pending::None && i == argc - 1)
            app_warn("%s has no value; ignored", argv[i]);
    }
}

void app_read_config() {
    HostFile config(host_fopen(config_path.c_str(), "r"));
    if (!config.fp) app_run_setup();
    FILE* fp = config.fp;

    std::string line;
    size_t budget = CONFIG_MAX_BYTES;
    // The setup writes the directory as it was typed, and folders may have
    // blanks in their names: the first line is taken whole.
    game_dir = read_line(fp, line, budget) ? trimmed(line) : "";
    if (game_dir.empty()) {
        config.close();
        host_print("Config file corrupt, re-running setup\n");
        app_run_setup();
    }
    // A missing sound answer means no sound, a missing driver no music.
    std::string sound_answer = read_line(fp, line, budget) ? first_word(line) : "";
    std::string driver = read_line(fp, line, budget) ? first_word(line) : "";
    if (driver.empty()) driver = "none";
    int limiter = 0;
    if (read_line(fp, line, budget) && app_parse_int(first_word(line), limiter))
        editor.frame_limiter = limiter;
    config.close();

    sound_on = ascii_lower(sound_answer.c_str()) == "yes" ? 1 : 0;
    music_on = 1;
    if (driver == "none") {
        music_on = 0;
        return;
    }
    prepare_driver_copy(driver);
}

void app_print_help() {
    static constexpr const char* HELP_LINES[] = {
        "\nTo use additional arguments:  DOS>V3MAPED [command line arguments]\n",
        "No options will load with default configuration or if no config, the setup.\n",
        "Where: \n",
        "       [-S]  Goes to Config Setup\n",
        "       [-NS] No Digital Sound whatsoever.\n",
        "       [-NM] No MIDI music.\n",
        "       [-NA] No Audio (no music nor digital effects).\n",
        "       [-SKIP] Skip title page, go right to Map Editor.\n",
        "       [-SX]  Starting X map position, ie -SX 10\n",
        "       [-SY]  Starting Y map position     -SY 10\n",
        "       [-F] Frame limiter value 0-25 -F 4 \n",
        "       [-MID] Midi driver file (ie: -MID GENMIDI.ADV)\n",
        "       [-C] (config.cfg) Specify Config File Location. -C C:v3mapedmy.cfg\n",
    };
    for (const char* line : HELP_LINES) host_print(line);
}
