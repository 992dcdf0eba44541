// script.cpp -- timed input scripts: reading them, playing them into the
// event sink, and recording a run's input as one.
#include "platform/script.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/picture.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

// The result views the same characters, so the caller's text must outlive it. isspace takes '\r'
// too, which is how a line from a file with CRLF ends loses its carriage return.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Cuts the word off the front of `rest`, so repeated calls walk along the line. With nothing left
// the word is empty, which the parsers below refuse.
std::string_view next_word(std::string_view& rest) {
    rest = trim(rest);
    size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) end++;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

bool parse_number(std::string_view s, int64_t max, int64_t& value) {
    // Twelve digits at most keep the value below 10^12, so the sum cannot overflow before it is
    // compared with max. A sign is no digit and is refused; after a failure `value` may hold part
    // of the number.
    if (s.empty() || s.size() > 12) return false;
    value = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return value <= max;
}

// Seconds with up to six decimals, exactly, as microseconds.
bool parse_seconds(std::string_view s, int64_t& us) {
    size_t dot = s.find('.');
    int64_t whole = 0, fraction = 0;
    std::string_view w = s.substr(0, dot);
    // The whole part may be missing only before a dot: .5 is accepted, an empty text is not.
    // Without a dot, substr has taken the whole text as `w`.
    if (!(w.empty() && dot != std::string_view::npos) && !parse_number(w, 100000000, whole))
        return false;
    if (dot != std::string_view::npos) {
        std::string_view f = s.substr(dot + 1);
        if (f.empty() || f.size() > 6 || !parse_number(f, 999999, fraction)) return false;
        // Scales by the digits written, leading zeros included: 1.5 gives 5 * 10^5 = 500000, so
        // 1500000 in all, while 1.05 gives 5 * 10^4 = 50000. Integers keep it exact where a double
        // might round.
        for (size_t i = f.size(); i < 6; i++) fraction *= 10;
    }
    us = whole * 1000000 + fraction;
    return true;
}

bool parse_button(std::string_view word, int& button) {
    if (word == "left")
        button = 0;
    else if (word == "right")
        button = 1;
    else if (word == "middle")
        button = 2;
    else
        return false;
    return true;
}

// `type` text: \n is Enter, \t Tab, \\ a backslash.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // Any other character after a backslash stands for itself, which covers the double
        // backslash. A lone backslash at the end of the text has nothing to escape and is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct EventName {
    const char* word;
    ScriptEventType type;
};
// The words are matched whole and in lower case. A new event needs an entry here, a case in
// host_script_parse_line to read its arguments and one in play to carry it out.
constexpr EventName EVENT_NAMES[] = {
    {"mouse", ScriptEventType::MOUSE},     {"down", ScriptEventType::DOWN},
    {"up", ScriptEventType::UP},           {"click", ScriptEventType::CLICK},
    {"key", ScriptEventType::KEY},         {"hold", ScriptEventType::HOLD},
    {"release", ScriptEventType::RELEASE}, {"type", ScriptEventType::TYPE},
    {"shot", ScriptEventType::SHOT},       {"title", ScriptEventType::TITLE},
    {"quit", ScriptEventType::QUIT},
};

} // namespace

// Reads the time, then the event word, then what that event wants. A BLANK line leaves `event` and
// `error` alone; after BAD the event may be partly filled and must not be used.
ScriptLine host_script_parse_line(std::string_view line, ScriptEvent& event, std::string& error) {
    std::string_view rest = trim(line);
    // A comment is a line whose first character is '#', so that `key #` and
    // `type a#b` keep their '#'.
    if (rest.empty() || rest.front() == '#') return ScriptLine::BLANK;
    event = ScriptEvent{};
    std::string_view when = next_word(rest);
    // The size check guarantees a character after the '@', so the front() that follows its removal
    // is valid.
    if (when.size() < 2 || when.front() != '@') {
        error = "a line must begin with @TIME (like @f10 or @1.5)";
        return ScriptLine::BAD;
    }
    when.remove_prefix(1);
    // @f10 sets at_frame with time 10; @1.5 leaves it false with time 1500000. The unit of `time`
    // therefore depends on at_frame.
    if (when.front() == 'f') {
        event.at_frame = true;
        if (!parse_number(when.substr(1), 100000000, event.time)) {
            error = "bad frame number in @" + std::string(when);
            return ScriptLine::BAD;
        }
    } else if (!parse_seconds(when, event.time)) {
        error = "bad time @" + std::string(when) + " (seconds like 1.5, or f<N> for a frame)";
        return ScriptLine::BAD;
    }
    std::string_view word = next_word(rest);
    const EventName* name = nullptr;
    for (const auto& n : EVENT_NAMES)
        if (word == n.word) name = &n;
    if (!name) {
        error = word.empty() ? "an event must follow the time"
                             : "unknown event '" + std::string(word) + "'";
        return ScriptLine::BAD;
    }
    event.type = name->type;
    // A trimmed copy of the remainder; `rest` itself stays as it is for the mouse case, which
    // takes its words one by one.
    std::string_view args = trim(rest);
    switch (event.type) {
    case ScriptEventType::MOUSE: {
        int64_t x = 0, y = 0;
        // The two initialisers run from left to right, so X is cut off before Y. Whatever then
        // remains in `rest` is a third word and makes the line bad.
        std::string_view xs = next_word(rest), ys = next_word(rest);
        if (!parse_number(xs, 319, x) || !parse_number(ys, 199, y) || !trim(rest).empty()) {
            error = "mouse wants X Y within 0..319 and 0..199";
            return ScriptLine::BAD;
        }
        event.x = static_cast<int>(x);
        event.y = static_cast<int>(y);
        return ScriptLine::EVENT;
    }
    case ScriptEventType::DOWN:
    case ScriptEventType::UP:
    case ScriptEventType::CLICK:
        if (!parse_button(args, event.button)) {
            error = std::string(word) + " wants a button: left, right or middle";
            return ScriptLine::BAD;
        }
        return ScriptLine::EVENT;
    case ScriptEventType::KEY:
    case ScriptEventType::HOLD:
    case ScriptEventType::RELEASE:
        // The lookup gets the whole remainder of the line, not just its next word.
        if (args.empty() || !host_key_from_name(args, event.key)) {
            error = args.empty() ? std::string(word) + " wants a key"
                                 : "unknown key '" + std::string(args) + "'";
            return ScriptLine::BAD;
        }
        return ScriptLine::EVENT;
    case ScriptEventType::TYPE: {
        // The text runs to the end of the line, its spaces kept.
        std::string_view raw = line;
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
        // This finds the event word itself: the time before it has already parsed as digits, a dot
        // or an f, so it cannot contain "type".
        raw.remove_prefix(raw.find("type") + 4);
        // Just the one separator is dropped. With two spaces after the word, the second belongs to
        // the text.
        if (!raw.empty()) raw.remove_prefix(1);
        event.text = unescape(raw);
        if (event.text.empty()) {
            error = "type wants some text";
            return ScriptLine::BAD;
        }
        // Checked after unescaping and while loading, so that a character without a key is
        // reported with its line instead of going missing in the middle of a run.
        for (char c : event.text) {
            HostKeyEvent key;
            if (!host_key_from_char(static_cast<unsigned char>(c), key)) {
                error = "no key types the character " +
                        std::to_string(static_cast<unsigned char>(c)) + " of the text";
                return ScriptLine::BAD;
            }
        }
        return ScriptLine::EVENT;
    }
    case ScriptEventType::SHOT:
        if (args.empty()) {
            error = "shot wants a file name";
            return ScriptLine::BAD;
        }
        event.text = args;
        return ScriptLine::EVENT;
    case ScriptEventType::TITLE:
    case ScriptEventType::QUIT:
        if (!args.empty()) {
            error = std::string(word) + " takes no arguments";
            return ScriptLine::BAD;
        }
        return ScriptLine::EVENT;
    }
    // The types in EVENT_NAMES all return within the switch. One added to the table without a case
    // there would end up here, with no error text set.
    return ScriptLine::BAD;
}

namespace {

// Limits of a script: a line is an event with a few words, and a long
// recording has some millions of them. A file past them (a device that never
// ends) is refused rather than read into memory without end.
constexpr size_t SCRIPT_LINE_MAX = 4096;
constexpr size_t SCRIPT_EVENTS_MAX = 16 * 1000 * 1000;

// One line without its line break: false at the end of the file, and with
// `too_long` when the line passes SCRIPT_LINE_MAX.
bool read_script_line(std::istream& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    // Taking characters straight from the buffer lets the limit stop an endless line as it is
    // read; std::getline would first gather all of it.
    std::streambuf* buf = in.rdbuf();
    int c = buf->sbumpc();
    // The end counts as the end of the file only when it comes before any character. A last line
    // without a line break is still returned, and the next call gives false.
    if (c == std::char_traits<char>::eof()) return false;
    while (c != std::char_traits<char>::eof() && c != '\n') {
        // Tested before adding, so a line of exactly 4096 characters passes and the next character
        // makes it too long.
        if (line.size() == SCRIPT_LINE_MAX) {
            too_long = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
        c = buf->sbumpc();
    }
    return true;
}

} // namespace

bool host_script_load(const std::string& path, std::vector<ScriptEvent>& events,
                      std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open the script";
        return false;
    }
    // Cleared only once the file is open: a failed open leaves the caller's events alone, while a
    // bad line leaves those read before it.
    events.clear();
    std::string line;
    int number = 0;
    bool too_long = false;
    while (read_script_line(in, line, too_long)) {
        number++;
        if (too_long || events.size() == SCRIPT_EVENTS_MAX) {
            error = path + ":" + std::to_string(number) + ": " +
                    (too_long ? "the line is longer than " + std::to_string(SCRIPT_LINE_MAX) +
                                    " characters"
                              : "more than " + std::to_string(SCRIPT_EVENTS_MAX) + " events");
            return false;
        }
        ScriptEvent event;
        std::string why;
        switch (host_script_parse_line(line, event, why)) {
        case ScriptLine::BLANK:
            break;
        case ScriptLine::BAD:
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        case ScriptLine::EVENT:
            // The line number counts blank lines and comments too, so it matches the file. The
            // player uses it in its messages and in host_script_frame_wait_line.
            event.line = number;
            events.push_back(std::move(event));
            break;
        }
    }
    return true;
}

// ------------------------------------------------------------ player

namespace {

// The second half of a click. It waits here so that the button stays down until a later frame
// rather than going up in the same call.
struct PendingRelease {
    int button;
    int64_t frame; // released once this many frames have been shown
    int line;
};

// `next` is the index of the first event not yet played. The script is finished when it reaches
// the end and `releases` is empty.
struct ScriptPlayer {
    std::vector<ScriptEvent> events;
    size_t next = 0;
    std::vector<PendingRelease> releases;
};
ScriptPlayer player;

// The key is a copy, so setting `down` here does not alter the event in the script.
void press_and_release(HostEventSink& sink, HostKeyEvent key) {
    key.down = true;
    sink.key(key);
    key.down = false;
    sink.key(key);
}

void play(HostEventSink& sink, const ScriptEvent& e, int64_t now_us, int64_t frames) {
    switch (e.type) {
    case ScriptEventType::MOUSE:
        sink.mouse_moved(e.x, e.y);
        break;
    case ScriptEventType::DOWN:
        sink.mouse_button(e.button, true);
        break;
    case ScriptEventType::UP:
        sink.mouse_button(e.button, false);
        break;
    case ScriptEventType::CLICK:
        sink.mouse_button(e.button, true);
        // A click played at frame count 10 is released by the first host_script_run that sees 11
        // or more.
        player.releases.push_back({e.button, frames + 1, e.line});
        break;
    case ScriptEventType::KEY:
        press_and_release(sink, e.key);
        break;
    case ScriptEventType::HOLD: {
        HostKeyEvent k = e.key;
        k.down = true;
        sink.key(k);
        break;
    }
    case ScriptEventType::RELEASE: {
        HostKeyEvent k = e.key;
        k.down = false;
        sink.key(k);
        break;
    }
    case ScriptEventType::TYPE:
        for (char c : e.text) {
            HostKeyEvent k;
            if (host_key_from_char(static_cast<unsigned char>(c), k)) press_and_release(sink, k);
        }
        break;
    case ScriptEventType::SHOT:
        // Kept in a recording, so that its replay takes the same pictures.
        host_record_line(now_us, "shot " + e.text);
        // A shot that fails is reported with its script line, and the script goes on.
        if (!host_shot(e.text))
            std::fprintf(stderr, "v3maped: line %d: cannot write the shot %s\n", e.line,
                         e.text.c_str());
        break;
    case ScriptEventType::TITLE:
        std::fprintf(stderr, "title: %s\n", host_window_title().c_str());
        break;
    case ScriptEventType::QUIT:
        sink.quit();
        break;
    }
}

} // namespace

void host_script_begin(std::vector<ScriptEvent> events) {
    // Starting from a fresh player also drops releases left over from an earlier script.
    player = ScriptPlayer{};
    player.events = std::move(events);
}

// Releases come before events, so a button whose time is up is let go before a line of the same
// call can press it again.
void host_script_run(HostEventSink& sink, int64_t now_us, int64_t frames) {
    for (size_t i = 0; i < player.releases.size();) {
        if (frames >= player.releases[i].frame) {
            // Copied out because erase destroys the entry. The index stays put after an erase,
            // since the next entry has moved into its place.
            int button = player.releases[i].button;
            player.releases.erase(player.releases.begin() + static_cast<long>(i));
            sink.mouse_button(button, false);
        } else {
            i++;
        }
    }
    // Lines run in order: a line whose time has already passed when the one
    // before it runs follows right after it.
    while (player.next < player.events.size()) {
        // `e` points into player.events, so the sink must not call host_script_begin or
        // host_script_end while the event plays.
        const ScriptEvent& e = player.events[player.next];
        bool due = e.at_frame ? frames >= e.time : now_us >= e.time;
        if (!due) break;
        // Advanced before playing, so the event already counts as taken when the sink is called.
        player.next++;
        play(sink, e, now_us, frames);
    }
}

// A click as the last line keeps the script pending until its button has been released.
bool host_script_pending() {
    return player.next < player.events.size() || !player.releases.empty();
}

// Gives the script line that waits for a frame to be shown. It is 0 when the next event waits for
// the clock, even with a release outstanding, or when nothing is left.
int host_script_frame_wait_line() {
    if (player.next < player.events.size()) {
        const ScriptEvent& e = player.events[player.next];
        return e.at_frame ? e.line : 0;
    }
    return player.releases.empty() ? 0 : player.releases.front().line;
}

void host_script_end() {
    player = ScriptPlayer{};
}

// ------------------------------------------------------------ recorder

namespace {

// A null `fp` means no recording, and the recording calls then do nothing. The other held_ fields
// count only while `held` is true.
struct Recorder {
    FILE* fp = nullptr;
    // A key press is held back for a moment: when its release follows at the
    // same time, the two are written as one `key` line.
    bool held = false;
    int64_t held_us = 0;
    HostKeyEvent held_key;
    std::string held_name;
};
Recorder recorder;

std::string stamp(int64_t us) {
    char buf[40];
    // Six padded digits match what parse_seconds reads: 1050000 becomes @1.050000 and comes back
    // as the same number.
    std::snprintf(buf, sizeof buf, "@%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return buf;
}

// The file must be open, which the callers check. Flushing each line hands it to the system at
// once, so it is kept even if the program ends abruptly.
void write_line(int64_t us, const std::string& text) {
    std::fprintf(recorder.fp, "%s %s\n", stamp(us).c_str(), text.c_str());
    std::fflush(recorder.fp);
}

// Writes the held press with the time it was made, not the present one. It has to run before any
// later line is written, or the file would be out of order.
void flush_held() {
    if (!recorder.held) return;
    recorder.held = false;
    write_line(recorder.held_us, "hold " + recorder.held_name);
}

} // namespace

bool host_record_begin(const std::string& path) {
    recorder = Recorder{};
    recorder.fp = std::fopen(path.c_str(), "w");
    if (!recorder.fp) return false;
    // The leading '#' makes this a comment when the recording is loaded as a script.
    std::fprintf(recorder.fp, "# v3maped input recording\n");
    return true;
}

void host_record_key(int64_t now_us, const HostKeyEvent& event) {
    if (!recorder.fp) return;
    std::string name = host_key_name(event);
    if (name.empty()) return; // a key scripts have no name for
    if (event.down) {
        // A press still held belongs to an earlier moment or another key, so it goes out as a
        // `hold` line before this one takes its place.
        flush_held();
        recorder.held = true;
        recorder.held_us = now_us;
        recorder.held_key = event;
        recorder.held_name = name;
        return;
    }
    // A press and release both at 2000000 become one `key` line at @2.000000. With the release at
    // 2016000, a `hold` line at @2.000000 and a `release` line at @2.016000 are written instead.
    if (recorder.held && recorder.held_us == now_us &&
        recorder.held_key.scancode == event.scancode &&
        recorder.held_key.extended == event.extended) {
        recorder.held = false;
        write_line(now_us, "key " + recorder.held_name);
        return;
    }
    flush_held();
    write_line(now_us, "release " + name);
}

void host_record_line(int64_t now_us, const std::string& event_text) {
    if (!recorder.fp) return;
    flush_held();
    write_line(now_us, event_text);
}

void host_record_end() {
    if (!recorder.fp) return;
    // A key still down at the end gets its `hold` line here, while the file is open. The reset
    // below clears `fp`, so a second call does nothing.
    flush_held();
    std::fclose(recorder.fp);
    recorder = Recorder{};
}
