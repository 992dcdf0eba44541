// start.cpp -- host_start: options, script and recording, the backend.
#include "platform/audio.h"
#include "platform/core.h"
#include "platform/host_options.h"
#include "platform/machine.h"
#include "platform/music_driver.h"
#include "platform/posix.h"
#include "platform/sb16.h"
#include "platform/script.h"

#include <cstdio>
#include <cstdlib>

void host_start(int& argc, char** argv) {
    // First of all: a quit signal that comes while the layer starts (a
    // window opening, a script being read) waits for the first poll and
    // ends the run in the orderly way, instead of killing it half-started.
    posix_catch_quit_signals();
    HostOptions options;
    std::string error;
    switch (host_parse_options(argc, argv, options, error)) {
    case HostParse::ERROR:
        std::fprintf(stderr, "v3maped: %s\n%s", error.c_str(), host_usage_line());
        std::exit(2);
    case HostParse::HELP:
        std::fputs(host_usage_line(), stdout);
        std::fputs(host_help_text(), stdout);
        std::exit(0);
    case HostParse::OK:
        break;
    }
    std::vector<ScriptEvent> events;
    if (!options.script_path.empty() && !host_script_load(options.script_path, events, error)) {
        std::fprintf(stderr, "v3maped: %s\n", error.c_str());
        std::exit(2);
    }
    if (!options.record_path.empty() && !host_record_begin(options.record_path)) {
        std::fprintf(stderr, "v3maped: cannot write the recording %s\n",
                     options.record_path.c_str());
        std::exit(2);
    }
    FILE* wav = nullptr;
    if (!options.audio_out.empty()) {
        wav = std::fopen(options.audio_out.c_str(), "wb");
        if (!wav) {
            std::fprintf(stderr, "v3maped: cannot write the audio file %s\n",
                         options.audio_out.c_str());
            host_record_end();
            std::exit(2);
        }
    }
    std::unique_ptr<HostBackend> backend =
        options.headless ? host_make_headless_backend() : host_make_window_backend();
    std::string no_display;
    if (!backend || !backend->open(options, error)) {
        // Without a display the text screen still works on the terminal (the
        // help, the setup, the fatal messages); only the switch to graphics
        // ends the run, with this message.
        no_display = error.empty() ? "no display to open a window on (try --headless)" : error;
        backend = host_make_terminal_backend();
        backend->open(options, error);
    }
    SbSettings card;
    sb_parse_settings(options.sb, card);
    sb_parse_version(options.dsp, card);
    sb_configure(card);
    host_audio_begin(wav, backend->audio_rate(), backend->audio_rate() > 0);
    bool script = !options.script_path.empty();
    if (script) host_script_begin(std::move(events));
    host_core_begin(options, std::move(backend), script);
    if (!no_display.empty()) host_set_no_display_message(no_display);
    music_driver_begin({options.midi_out, options.music_trace, options.resident_music});
}
