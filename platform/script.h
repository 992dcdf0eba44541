// script.h -- timed input scripts: reading them, playing them into the
// event sink, and recording a run's input as one.
#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ScriptEventType { MOUSE, DOWN, UP, CLICK, KEY, HOLD, RELEASE, TYPE, SHOT, TITLE, QUIT };

struct ScriptEvent {
    ScriptEventType type = ScriptEventType::QUIT;
    bool at_frame = false; // time is a frame number rather than microseconds
    int64_t time = 0;      // microseconds since start, or the frame number
    int x = 0, y = 0;      // mouse
    int button = 0;        // 0 left, 1 right, 2 middle
    HostKeyEvent key;      // key, hold, release
    std::string text;      // type (escapes resolved), shot (file name)
    int line = 0;
};

enum class ScriptLine { EVENT, BLANK, BAD };

// Parses one line of a script; BAD sets `error` (without the line number).
ScriptLine host_script_parse_line(std::string_view line, ScriptEvent& event, std::string& error);
// Reads a whole script; false with "FILE:LINE: message" in `error`.
bool host_script_load(const std::string& path, std::vector<ScriptEvent>& events,
                      std::string& error);

// Plays script events into the sink as their times come.
void host_script_begin(std::vector<ScriptEvent> events);
// Runs every event that is due at `now_us` (since start) after `frames`
// frames have been shown.
void host_script_run(HostEventSink& sink, int64_t now_us, int64_t frames);
// True while events (or the release of a click) are still to come.
bool host_script_pending();
// The script line whose turn it is when it waits for a frame to be shown
// (a click's release counts as its line); 0 when the next event waits for
// nothing or for a time.
int host_script_frame_wait_line();
// Forgets the script.
void host_script_end();

// Writes the input that passes the sink as a script; false when the file
// cannot be created.
bool host_record_begin(const std::string& path);
void host_record_key(int64_t now_us, const HostKeyEvent& event);
void host_record_line(int64_t now_us, const std::string& event_text);
void host_record_end();
