// gen_music.cpp -- the music and its driver's files: the score sources of
// assets/music/ made into Standard MIDI Files inside gmmusic.dat, and the
// driver image, loader, extra data and device driver files (formats in
// docs/formats.md).
//
// A score source, one statement a line:
//   track N                      the track number (0..14)
//   title TEXT                   its title (the music menu's entry)
//   tempo N                      quarter notes a minute
//   meter N/D                    beats a bar and the beat's note value
//   voice NAME channel=C [program=P] [volume=V] [pan=P] [velocity=V] [gate=G]
//   pattern NAME                 the lines after it, up to the next pattern,
//   NAME: NOTES                  give a voice's notes in that pattern
//   form NAME NAME*2 ...         the patterns played, in order; then it loops
// Notes: a pitch (c4, f#3, bb5; c4 is middle C), a chord of pitches joined by
// "+" (c4+e4+g4), "r" for a rest, or on channel 10 drum names joined by "+"
// (k kick, s snare, h hat, o open hat, x crash, y ride, t tom, l low tom,
// c clap, b tambourine, w wood block); each may end in /N (1 whole, 2, 4, 8, 16, 3, 6, 12 for
// triplets) and "." for dotted; without /N the last value holds. "|" ends a bar
// (checked against the meter) and "%" repeats the bar before.
#include "tools/gen/gen.h"
#include "tools/gen/gen_files.h"

#include "platform/music_data.h"
#include "sound/sound.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// 480 divides evenly for the usual note values and triplets: a sixteenth is 120 ticks and a /12
// triplet 160.
constexpr int TICKS_PER_QUARTER = 480;
constexpr int WHOLE_TICKS = 4 * TICKS_PER_QUARTER;
// Scores count channels from 1, while MIDI status bytes count from 0. score_to_smf subtracts 1
// when it builds the messages.
constexpr int DRUM_CHANNEL = 10; // as the score numbers channels, 1..16
// The longest a drum note is held, however long its written value. The written value still decides
// when the next note comes.
constexpr int DRUM_GATE_TICKS = 60;
constexpr double MIN_TRACK_SECONDS = 60.0;

// The defaults apply to settings a voice line leaves out. The gate is the percentage of a note's
// written length that it sounds.
struct Voice {
    std::string name;
    int channel = 1, program = 0, volume = 100, pan = 64, velocity = 90, gate = 92;
};

// A chord is one note with several keys, all starting and ending together.
struct Note {
    int start = 0, length = 0; // ticks within the pattern
    std::vector<int> keys;     // empty for a rest
};

// parse_score fills this line by line, and score_to_smf then reads it without changing it.
struct Score {
    int track = -1;
    std::string title;
    int tempo = 120;
    int beats = 4, beat_value = 4;
    std::vector<Voice> voices;
    std::map<std::string, std::map<std::string, std::vector<Note>>> patterns; // pattern, voice
    // How many ticks each voice has filled in each pattern. parse_notes appends from there, and
    // score_to_smf takes the longest voice as the pattern's length.
    std::map<std::string, std::map<std::string, int>> voice_ticks;
    std::vector<std::string> pattern_order;
    // Repeats are already written out: "A*2 B" is held as A, A, B.
    std::vector<std::string> form;
};

// The keys are those of the General MIDI drum set, for example 36 for the bass drum. Other
// characters give -1, which parse_notes reports as a bad note.
int drum_key(char c) {
    switch (c) {
    case 'k':
        return 36;
    case 's':
        return 38;
    case 'h':
        return 42;
    case 'o':
        return 46;
    case 'x':
        return 49;
    case 'y':
        return 51;
    case 't':
        return 45;
    case 'l':
        return 41;
    case 'c':
        return 39;
    case 'b':
        return 54;
    case 'w':
        return 76;
    default:
        return -1;
    }
}

// A pitch like c4, f#3, bb5: its MIDI key (c4 = 60), -1 when not a pitch.
int pitch_key(std::string_view w) {
    // Semitones above c. a and b are 9 and 11, not negative, because an octave runs from c up to
    // b.
    static constexpr int STEPS[7] = {9, 11, 0, 2, 4, 5, 7}; // a..g
    if (w.size() < 2 || w[0] < 'a' || w[0] > 'g') return -1;
    int key = STEPS[w[0] - 'a'];
    size_t i = 1;
    // In "bb5" the first b is the note and the second the flat, so the accidental is looked for
    // only from the second character on.
    if (w[i] == '#')
        key++, i++;
    else if (w[i] == 'b' && i + 1 < w.size())
        key--, i++;
    int octave = 0;
    if (!gen_parse_int(w.substr(i), 0, 8, octave)) return -1;
    // c4 gives 0 + 12 * 5 = 60, f#3 gives 6 + 48 = 54 and bb5 gives 10 + 72 = 82.
    key += 12 * (octave + 1);
    return key >= 0 && key <= 127 ? key : -1;
}

// Accepts values from 1 to 16 that divide a whole note of 1920 ticks without remainder, so 7 is
// refused. "8." gives 240 + 120 = 360. On failure ticks keeps its value.
bool parse_duration(std::string_view w, int& ticks) {
    bool dotted = !w.empty() && w.back() == '.';
    if (dotted) w.remove_suffix(1);
    int n = 0;
    if (!gen_parse_int(w, 1, 16, n) || WHOLE_TICKS % n != 0) return false;
    ticks = WHOLE_TICKS / n;
    if (dotted) ticks += ticks / 2;
    return true;
}

// Always returns false, so a parser can set the message and give up in one statement.
bool fail_at(const GenLine& line, const std::string& what, std::string& error) {
    error = "line " + std::to_string(line.number) + ": " + what;
    return false;
}

bool parse_voice(const GenLine& line, Score& score, std::string& error) {
    if (line.words.size() < 2) return fail_at(line, "voice wants a name", error);
    Voice v;
    v.name = line.words[1];
    for (size_t i = 2; i < line.words.size(); i++) {
        const std::string& w = line.words[i];
        size_t eq = w.find('=');
        // Without "=" the whole word becomes the key, but ok is then false and the word ends in
        // the error branch.
        std::string key = w.substr(0, eq);
        int value = 0;
        bool ok = eq != std::string::npos && gen_parse_int(w.substr(eq + 1), 0, 127, value);
        // A setting whose value is outside its own narrower range matches no branch, so
        // "channel=0" or "gate=5" reaches the final else and is reported as bad.
        if (ok && key == "channel" && value >= 1 && value <= 16)
            v.channel = value;
        else if (ok && key == "program")
            v.program = value;
        else if (ok && key == "volume")
            v.volume = value;
        else if (ok && key == "pan")
            v.pan = value;
        else if (ok && key == "velocity" && value >= 1)
            v.velocity = value;
        else if (ok && key == "gate" && value >= 10 && value <= 100)
            v.gate = value;
        else
            return fail_at(line, "bad voice setting " + w, error);
    }
    score.voices.push_back(v);
    return true;
}

// The pointer leads into score.voices and is good only until another voice is added. parse_score
// uses it at once, for the same line.
const Voice* find_voice(const Score& score, const std::string& name) {
    for (const Voice& v : score.voices)
        if (v.name == name) return &v;
    return nullptr;
}

// Reads one "NAME: NOTES" line and appends it to what the voice already has in this pattern, so a
// long part may be spread over several lines. Each line must consist of whole bars.
bool parse_notes(const GenLine& line, const Voice& voice, const std::string& pattern, Score& score,
                 std::string& error) {
    // Both references stay valid through the loop, as map entries don't move. Indexing creates an
    // empty list and a count of 0 on the voice's first line in the pattern.
    std::vector<Note>& notes = score.patterns[pattern][voice.name];
    int& at = score.voice_ticks[pattern][voice.name];
    // Uses the meter read so far, so the meter line has to stand above the notes. 4/4 gives 1920
    // ticks and 6/8 gives 1440.
    const int bar_ticks = score.beats * WHOLE_TICKS / score.beat_value;
    // Each line starts again at a quarter note; a value is not carried over from the line before.
    int length = TICKS_PER_QUARTER;
    int bar_start = at;
    size_t bar_first_note = notes.size();
    std::vector<Note> last_bar;
    for (size_t i = 1; i < line.words.size(); i++) {
        const std::string& w = line.words[i];
        if (w == "|") {
            // Catches a wrong note value in the bar where it happens, before it can shift the
            // voice against the others.
            if (at - bar_start != bar_ticks)
                return fail_at(line,
                               "a bar of " + std::to_string(at - bar_start) +
                                   " ticks, the meter wants " + std::to_string(bar_ticks),
                               error);
            last_bar.assign(notes.begin() + static_cast<long>(bar_first_note), notes.end());
            // Starts are kept relative to the bar, so that "%" can put the copy down at any later
            // place by adding the current tick.
            for (Note& n : last_bar) n.start -= bar_start;
            bar_start = at;
            bar_first_note = notes.size();
            continue;
        }
        if (w == "%") {
            if (last_bar.empty() && bar_start == 0) return fail_at(line, "% without a bar", error);
            for (Note n : last_bar) {
                n.start += at;
                notes.push_back(n);
            }
            at += bar_ticks;
            // The bar line after "%" is still expected. It finds exactly one bar filled, and
            // stores the copy as the last bar, so "%" can be used again after it.
            continue;
        }
        std::string body = w;
        size_t slash = w.find('/');
        if (slash != std::string::npos) {
            // Changes length itself, so the value, dot included, holds for the notes that follow:
            // in "c4/8. d4" both last 360 ticks.
            if (!parse_duration(std::string_view(w).substr(slash + 1), length))
                return fail_at(line, "bad note value in " + w, error);
            body = w.substr(0, slash);
        }
        Note n;
        n.start = at;
        n.length = length;
        if (body != "r") {
            size_t from = 0;
            // The "<=" lets an empty last part through to the key lookup, so "c4+" is reported as
            // a bad note instead of being read as "c4".
            while (from <= body.size()) {
                size_t plus = body.find('+', from);
                std::string part =
                    body.substr(from, plus == std::string::npos ? plus : plus - from);
                // On the drum channel a single character is a drum name; anything longer is read
                // as a pitch there too.
                int key = voice.channel == DRUM_CHANNEL && part.size() == 1 ? drum_key(part[0])
                                                                            : pitch_key(part);
                if (key < 0) return fail_at(line, "bad note " + w, error);
                n.keys.push_back(key);
                if (plus == std::string::npos) break;
                from = plus + 1;
            }
        }
        // A rest is stored with no keys. It makes no sound, but at still moves on by its length.
        notes.push_back(n);
        at += length;
    }
    // Notes after the last bar line would never have been checked against the meter, so they are
    // refused.
    if (at != bar_start) return fail_at(line, "the notes must end with a bar line", error);
    return true;
}

// Names must be known before they are used: voices and patterns are looked up as their lines are
// read, so they have to stand above the notes and the form. Completeness is checked at the end.
bool parse_score(const std::string& text, Score& score, std::string& error) {
    std::string pattern;
    for (const GenLine& line : gen_split_lines(text)) {
        const std::string& head = line.words[0];
        if (head == "track") {
            if (line.words.size() != 2 ||
                !gen_parse_int(line.words[1], 0, MUSIC_TRACKS - 1, score.track))
                return fail_at(line, "track wants a number 0..14", error);
        } else if (head == "title") {
            score.title = line.text.substr(line.text.find("title") + 6);
        } else if (head == "tempo") {
            if (line.words.size() != 2 || !gen_parse_int(line.words[1], 30, 300, score.tempo))
                return fail_at(line, "tempo wants 30..300", error);
        } else if (head == "meter") {
            // The note value must divide a whole note evenly, so that a bar is an exact number of
            // ticks.
            size_t slash = line.words.size() == 2 ? line.words[1].find('/') : std::string::npos;
            if (slash == std::string::npos ||
                !gen_parse_int(line.words[1].substr(0, slash), 1, 16, score.beats) ||
                !gen_parse_int(line.words[1].substr(slash + 1), 1, 16, score.beat_value) ||
                WHOLE_TICKS % score.beat_value != 0)
                return fail_at(line, "meter wants N/D", error);
        } else if (head == "voice") {
            if (!parse_voice(line, score, error)) return false;
        } else if (head == "pattern") {
            if (line.words.size() != 2) return fail_at(line, "pattern wants a name", error);
            pattern = line.words[1];
            if (score.patterns.count(pattern)) return fail_at(line, "pattern given twice", error);
            // Indexing creates the entry, which is what the duplicate check above and the form's
            // lookup search for.
            score.patterns[pattern];
            score.pattern_order.push_back(pattern);
        } else if (head == "form") {
            for (size_t i = 1; i < line.words.size(); i++) {
                std::string name = line.words[i];
                int times = 1;
                size_t star = name.find('*');
                if (star != std::string::npos) {
                    // The limit of 64 repeats also keeps a slip of the pen from making an enormous
                    // file.
                    if (!gen_parse_int(name.substr(star + 1), 1, 64, times))
                        return fail_at(line, "bad repeat " + name, error);
                    name = name.substr(0, star);
                }
                if (!score.patterns.count(name)) return fail_at(line, "no pattern " + name, error);
                for (int t = 0; t < times; t++) score.form.push_back(name);
            }
        } else if (head.size() > 1 && head.back() == ':') {
            // The colon is cut off before the lookup, as voices are stored under the bare name.
            const Voice* v = find_voice(score, head.substr(0, head.size() - 1));
            if (!v) return fail_at(line, "no voice " + head, error);
            if (pattern.empty()) return fail_at(line, "notes outside a pattern", error);
            if (!parse_notes(line, *v, pattern, score, error)) return false;
        } else {
            return fail_at(line, "unknown statement " + head, error);
        }
    }
    if (score.track < 0 || score.title.empty() || score.voices.empty() || score.form.empty()) {
        error = "a score needs track, title, voices and form";
        return false;
    }
    return true;
}

// --------------------------------------------------------------- SMF writer

void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A MIDI variable-length number: seven bits a byte, high group first, with the top bit set on all
// but the last byte. The groups come out low first, so they are gathered in buf and written
// backwards. 480 becomes 83 60. Five bytes are enough for 32 bits.
void put_vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

// The tick counts from the start of the piece; put_track turns it into the distance from the
// message before.
struct TimedMessage {
    uint32_t tick;
    int order; // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

void put_track(std::vector<uint8_t>& smf, std::vector<TimedMessage> msgs, uint32_t end_tick) {
    // The order field puts a key's note-off before a new note-on at the same tick, as otherwise a
    // repeated key would be silenced as it starts. The sort must be stable, so that equal
    // messages, such as the settings at tick 0, stay as they were added.
    std::stable_sort(msgs.begin(), msgs.end(), [](const TimedMessage& a, const TimedMessage& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    uint32_t now = 0;
    for (const TimedMessage& m : msgs) {
        put_vlq(body, m.tick - now);
        now = m.tick;
        body.insert(body.end(), m.bytes.begin(), m.bytes.end());
    }
    // The end marker is placed at the end of the piece and not at the last note, so all tracks are
    // equally long and closing rests are kept. No message may come later than end_tick, or this
    // subtraction would wrap round.
    put_vlq(body, end_tick - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
    // The length stands before the data, which is why the track is built in a buffer of its own
    // first.
    put_be(smf, static_cast<uint32_t>(body.size()), 4);
    smf.insert(smf.end(), body.begin(), body.end());
}

// Writes a format 1 MIDI file: a first track with title, tempo and meter, then one track for each
// voice. end_tick returns the length of the whole form, from which the caller works out the
// seconds.
std::vector<uint8_t> score_to_smf(const Score& score, uint32_t& end_tick) {
    // Where each pattern of the form starts: a pattern lasts as long as its
    // longest voice.
    std::vector<uint32_t> starts;
    uint32_t at = 0;
    for (const std::string& p : score.form) {
        starts.push_back(at);
        int longest = 0;
        for (const auto& [voice, ticks] : score.voice_ticks.at(p))
            longest = std::max(longest, ticks);
        at += static_cast<uint32_t>(longest);
    }
    end_tick = at;
    std::vector<uint8_t> smf = {'M', 'T', 'h', 'd'};
    put_be(smf, 6, 4);
    put_be(smf, 1, 2);
    // One more than the voices, for the conductor track.
    put_be(smf, static_cast<uint32_t>(score.voices.size() + 1), 2);
    put_be(smf, TICKS_PER_QUARTER, 2);

    std::vector<TimedMessage> conductor;
    std::vector<uint8_t> name = {0xFF, 0x03, static_cast<uint8_t>(score.title.size())};
    name.insert(name.end(), score.title.begin(), score.title.end());
    conductor.push_back({0, 0, name});
    // MIDI files give the tempo as microseconds a quarter note. 120 gives 500000, or 07 A1 20; the
    // slowest tempo allowed, 30, gives 2000000, which still fits the three bytes.
    uint32_t us = 60000000u / static_cast<uint32_t>(score.tempo);
    conductor.push_back({0,
                         0,
                         {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16),
                          static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)}});
    // The note value is stored as a power of two: 4 becomes 2 and 8 becomes 3.
    int log2 = 0;
    while ((1 << log2) < score.beat_value) log2++;
    conductor.push_back(
        {0,
         0,
         {0xFF, 0x58, 0x04, static_cast<uint8_t>(score.beats), static_cast<uint8_t>(log2), 24, 8}});
    put_track(smf, conductor, end_tick);

    const uint32_t bar_ticks = static_cast<uint32_t>(score.beats * WHOLE_TICKS / score.beat_value);
    for (const Voice& v : score.voices) {
        auto ch = static_cast<uint8_t>(v.channel - 1);
        std::vector<TimedMessage> msgs;
        msgs.push_back(
            {0, 0, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(v.volume)}});
        msgs.push_back({0, 0, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(v.pan)}});
        // The drum channel gets no program change, so a program set for a drum voice has no
        // effect.
        if (v.channel != DRUM_CHANNEL)
            msgs.push_back(
                {0, 0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(v.program)}});
        for (size_t i = 0; i < score.form.size(); i++) {
            const auto& pattern = score.patterns.at(score.form[i]);
            auto it = pattern.find(v.name);
            // A voice need not play in every pattern. Its track simply has a longer gap there, as
            // starts comes from the form and not from the voice.
            if (it == pattern.end()) continue;
            for (const Note& n : it->second) {
                uint32_t on = starts[i] + static_cast<uint32_t>(n.start);
                // Pitched notes sound for the gate's share of their length: 480 ticks at 92 give
                // 441. The shortest written note is 120 ticks, so neither the minimum of 30 nor
                // the drum limit can carry a note beyond its own length, and none ends after
                // end_tick.
                uint32_t len = v.channel == DRUM_CHANNEL
                                   ? static_cast<uint32_t>(std::min(n.length, DRUM_GATE_TICKS))
                                   : static_cast<uint32_t>(std::max(n.length * v.gate / 100, 30));
                // The first beat of a bar is played a little stronger.
                int vel = std::min(127, v.velocity + (on % bar_ticks == 0 ? 10 : 0));
                for (int key : n.keys) {
                    msgs.push_back({on,
                                    1,
                                    {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key),
                                     static_cast<uint8_t>(vel)}});
                    msgs.push_back(
                        {on + len,
                         0,
                         {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 64}});
                }
            }
        }
        put_track(smf, msgs, end_tick);
    }
    return smf;
}

// Low byte first, for the numbers in gmmusic.dat; the MIDI data inside it uses put_be.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Adds exactly n bytes: longer text is cut and shorter text filled with zeros. Text of n or more
// bytes has no zero after it.
void put_padded(std::vector<uint8_t>& out, const std::string& text, size_t n) {
    for (size_t i = 0; i < n; i++)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

} // namespace

bool gen_score_to_smf(const std::string& text, std::vector<uint8_t>& smf, int& track,
                      std::string& title, double& seconds, std::string& error) {
    Score score;
    if (!parse_score(text, score, error)) return false;
    uint32_t end_tick = 0;
    smf = score_to_smf(score, end_tick);
    track = score.track;
    title = score.title;
    // Ticks to quarter notes to seconds: 57600 ticks are 120 quarters, and at tempo 120 that is 60
    // seconds.
    seconds = end_tick / static_cast<double>(TICKS_PER_QUARTER) * 60.0 / score.tempo;
    return true;
}

// Sources may be read in any order, because each result is kept under the track number its score
// gives. out is touched only after every track is present and checked.
bool gen_make_music(const std::string& assets_dir, std::vector<uint8_t>& out, std::string& error) {
    std::vector<std::vector<uint8_t>> smfs(MUSIC_TRACKS);
    std::error_code ec;
    const std::vector<std::string> files = gen_text_sources(assets_dir + "/music", ec);
    if (ec) {
        error = "cannot read " + assets_dir + "/music: " + ec.message();
        return false;
    }
    for (const std::string& file : files) {
        const std::filesystem::path path(file);
        std::string text;
        if (!gen_read_file(file, text, error)) return false;
        std::vector<uint8_t> smf;
        int track = 0;
        std::string title;
        double seconds = 0;
        if (!gen_score_to_smf(text, smf, track, title, seconds, error)) {
            error = path.filename().string() + ": " + error;
            return false;
        }
        // A valid index, as parse_score accepts only numbers from 0 to MUSIC_TRACKS - 1 and
        // refuses a score without one.
        auto t = static_cast<size_t>(track);
        // A finished MIDI file is never empty, so an empty slot means the track has not been made
        // yet.
        if (!smfs[t].empty()) {
            error = path.filename().string() + ": track " + std::to_string(track) + " given twice";
            return false;
        }
        // The title must match the built-in list exactly, since the file's table below is written
        // from that list.
        if (title != music_titles[t]) {
            error = path.filename().string() + ": track " + std::to_string(track) +
                    " is called \"" + music_titles[t] + "\"";
            return false;
        }
        if (seconds < MIN_TRACK_SECONDS) {
            error = path.filename().string() + ": plays " + std::to_string(seconds) +
                    " s, a track lasts at least a minute";
            return false;
        }
        smfs[t] = std::move(smf);
    }
    for (int t = 0; t < MUSIC_TRACKS; t++)
        if (smfs[static_cast<size_t>(t)].empty()) {
            error = "no score for track " + std::to_string(t) + " in " + assets_dir + "/music";
            return false;
        }
    out.clear();
    out.insert(out.end(), {'V', '3', 'M', 'U'});
    put_le(out, 1, 2);
    put_le(out, MUSIC_TRACKS, 2);
    // Offsets count from the start of gmmusic.dat, so the first one points just past the header
    // and the table.
    uint32_t offset = MUSIC_DATA_HEADER_BYTES + MUSIC_TRACKS * MUSIC_DATA_ENTRY_BYTES;
    for (size_t t = 0; t < smfs.size(); t++) {
        put_le(out, offset, 4);
        put_le(out, static_cast<uint32_t>(smfs[t].size()), 4);
        put_padded(out, music_titles[t], MUSIC_TITLE_BYTES);
        offset += static_cast<uint32_t>(smfs[t].size());
    }
    // The data must follow in the same order as the table, without gaps, because each offset was
    // found by adding up the sizes before it.
    for (const auto& smf : smfs) out.insert(out.end(), smf.begin(), smf.end());
    return true;
}

// The name begins at byte 3, with the version and the vector right after it at bytes 9 and 10. The
// zeros fill the first 16 bytes, and 16 bytes of text follow.
std::vector<uint8_t> gen_make_music_driver() {
    std::vector<uint8_t> out = {
        0xEB, 0x1E, 0x90, 'M', 'I', 'D', 'P', 'A', 'K', MUSIC_DRIVER_VERSION, MUSIC_DRIVER_VECTOR,
        0,    0,    0,    0,   0};
    put_padded(out, "V3MAPED MUSIC DRIVER", 16);
    return out;
}

std::vector<uint8_t> gen_make_music_loader() {
    // Loaded at offset 100h like a .COM file: a jump to the entry at 200h.
    std::vector<uint8_t> out = {0xE9, 0xFD, 0x00, 'V', 'E', 'C', 'T', 'O', 'R', 1};
    put_padded(out, "", 6);
    // The padding is worked out from what is already there, so the signature lands on the entry
    // offset. That offset must agree with the jump above: 3 bytes of instruction plus FDh is 100h
    // in the file, which is 200h once loaded.
    put_padded(out, "V3MAPED MUSIC LOADER", MUSIC_LOADER_ENTRY_OFFSET - out.size());
    out.insert(out.end(), MUSIC_LOADER_ENTRY_SIGNATURE.begin(), MUSIC_LOADER_ENTRY_SIGNATURE.end());
    out.push_back(0xCF); // IRET
    return out;
}

std::vector<uint8_t> gen_make_music_extra() {
    // Every channel at full volume but the drums, a little back in the mix.
    std::vector<uint8_t> out = {'V', '3', 'A', 'D', 1, 0, 0, 0};
    // Channels count from 0 here, so 9 is the channel that scores call 10.
    for (int c = 0; c < MUSIC_CHANNELS; c++) out.push_back(c == 9 ? 90 : 100);
    return out;
}

// Makes a 32-byte file: 8 bytes of header and a name field of 24. The polyphony has to fit one
// byte.
std::vector<uint8_t> gen_make_music_device(MusicDevice device, int polyphony,
                                           const std::string& name) {
    std::vector<uint8_t> out = {
        'V', '3', 'D', 'V', 1, static_cast<uint8_t>(device), static_cast<uint8_t>(polyphony), 0};
    put_padded(out, name, 24);
    return out;
}

// The list is built on the first call and kept for the whole run, so callers may hold on to the
// reference. Every name is shorter than 24 characters, so its field in the device file ends in
// zeros.
const std::vector<GenMusicDevice>& gen_music_devices() {
    static const std::vector<GenMusicDevice> devices = {
        {"adlib.adv", MusicDevice::FM, 9, "AdLib FM"},
        {"genmidi.adv", MusicDevice::GENERAL_MIDI, 64, "General MIDI"},
        {"mt32mpu.adv", MusicDevice::GENERAL_MIDI, 32, "Roland MT-32 (GM set)"},
        {"SBP1FM.adv", MusicDevice::FM, 9, "Sound Blaster Pro FM"},
        {"SBP2FM.adv", MusicDevice::FM, 18, "Sound Blaster OPL3 FM"},
        {"SBawe32.adv", MusicDevice::GENERAL_MIDI, 32, "Sound Blaster AWE32"},
        {"gf1midi.adv", MusicDevice::GENERAL_MIDI, 32, "Gravis Ultrasound"},
        {"PCSPKR.adv", MusicDevice::SPEAKER, 1, "PC speaker"},
    };
    return devices;
}
