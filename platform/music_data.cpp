// music_data.cpp -- readers of the music driver's files; every read is checked
// against the bytes given, so a damaged or short file is refused, never read past.
#include "platform/music_data.h"
#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns raw bytes from memory into checked values and songs for the music driver. The small
// readers match a signature and version and then copy out a few fields. For music data,
// music_read_data walks a table of entries and hands each song's byte range to music_read_smf.
// That gathers the events of the song's tracks through read_track into one list, sorts them by
// tick and converts ticks to microseconds. Lengths are tested before the bytes behind them are
// used, and the unchecked helpers rely on that.
constexpr char DRIVER_SIGNATURE[] = "MIDPAK"; // bytes 3..8
constexpr char DEVICE_SIGNATURE[] = "V3DV";
constexpr char EXTRA_SIGNATURE[] = "V3AD";
constexpr char DATA_SIGNATURE[] = "V3MU";
constexpr uint8_t FILE_VERSION = 1;
constexpr uint32_t DEFAULT_TEMPO_US = 500000; // 120 quarter notes a minute

bool starts_with(std::span<const uint8_t> bytes, size_t at, const char* text) {
    size_t n = std::strlen(text);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

// Big-endian, as MIDI files store numbers. It does no bounds check, so the caller must already
// know that four bytes exist at this position.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::string padded_text(std::span<const uint8_t> b, size_t at, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && b[at + i] != 0; i++) s += static_cast<char>(b[at + i]);
    return s;
}

// An event while the tracks are read: its tick, its track and place for a
// stable order, and either a channel message or a tempo.
struct RawEvent {
    uint64_t tick;
    // Track number from bit 24 up and a running count below it: the third entry of track 1 gets
    // 01000002h. It settles the order of entries on the same tick.
    uint32_t order;
    uint32_t tempo_us; // 0 for a channel message
    uint8_t status, data1, data2;
};

// A reader over one track chunk.
struct TrackReader {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    // Once false it stays false, so a caller can make several reads and test it once afterwards.
    bool ok = true;

    bool more() const { return ok && at < bytes.size(); }
    // Past the end it gives 0 and clears ok. The 0 has no high bit, so a vlq cut short also stops
    // at once.
    uint8_t byte() {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return bytes[at++];
    }
    // A variable-length quantity: at most four bytes.
    uint32_t vlq() {
        // Seven bits per byte, high bit set while more follow: 81h 48h gives 1 * 128 + 72 = 200. A
        // fourth byte that still has its high bit set is refused.
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            uint8_t b = byte();
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    void skip(uint32_t n) {
        // Compared with what is left rather than adding n to the position; at never exceeds the
        // size, so the subtraction cannot wrap.
        if (n > bytes.size() - at) {
            ok = false;
            at = bytes.size();
        } else {
            at += n;
        }
    }
};

// Data bytes a channel message of this status carries.
int data_bytes(uint8_t status) {
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Appends one track's messages and tempo changes to out, which the song's tracks share, summing
// delta times into absolute ticks. end_tick is set only on success. A chunk that simply runs out
// between events is accepted without an end-of-track event.
bool read_track(std::span<const uint8_t> chunk, uint32_t track, std::vector<RawEvent>& out,
                uint64_t& end_tick, std::string& error) {
    TrackReader r{chunk};
    uint64_t tick = 0;
    uint8_t running = 0;
    uint32_t order = 0;
    while (r.more()) {
        tick += r.vlq();
        // Times are tick * tempo, so ticks stay within 32 bits and never overflow.
        if (tick > UINT32_MAX) {
            error = "MIDI track too long";
            return false;
        }
        uint8_t b = r.byte();
        if (!r.ok) break;
        if (b == 0xFF) {
            uint8_t type = r.byte();
            uint32_t len = r.vlq();
            if (!r.ok) break;
            // The tempo bytes are looked at directly and not consumed, hence the separate bounds
            // test; the skip below then passes over them as for other meta events. 07h A1h 20h
            // gives 500000.
            if (type == 0x51 && len == 3 && r.at + 3 <= chunk.size()) {
                uint32_t tempo = static_cast<uint32_t>(chunk[r.at]) << 16 |
                                 static_cast<uint32_t>(chunk[r.at + 1]) << 8 | chunk[r.at + 2];
                // A tempo of 0 in a RawEvent marks a channel message, so a zero from the file must
                // not be stored.
                if (tempo == 0) tempo = DEFAULT_TEMPO_US;
                out.push_back({tick, track << 24 | order++, tempo, 0, 0, 0});
            }
            r.skip(len);
            if (type == 0x2F) break; // end of track
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            r.skip(r.vlq()); // system exclusive: not sent
            // After system exclusive data the next message needs its own status byte; the meta
            // events above leave the running status alone.
            running = 0;
            continue;
        }
        // Running status: a byte below 80h in the status position is the first data byte of
        // another message with the previous status.
        uint8_t status = running;
        uint8_t first = 0;
        if (b & 0x80) {
            if (b >= 0xF0) { // other system messages have no place in a file
                error = "unexpected system message in a track";
                return false;
            }
            status = b;
            first = r.byte();
        } else {
            if (!status) {
                error = "data byte without a status";
                return false;
            }
            first = b;
        }
        uint8_t second = data_bytes(status) == 2 ? r.byte() : 0;
        if (!r.ok) break;
        if ((first | second) & 0x80) {
            error = "bad data byte";
            return false;
        }
        running = status;
        // out also holds earlier tracks and tempo entries, so the limit applies to the song as a
        // whole.
        if (out.size() >= MUSIC_SONG_MAX_EVENTS) {
            error = "too many events";
            return false;
        }
        out.push_back({tick, track << 24 | order++, 0, status, first, second});
    }
    if (!r.ok) {
        error = "track cut short";
        return false;
    }
    end_tick = tick;
    return true;
}

} // namespace

bool music_driver_image_valid(std::span<const uint8_t> bytes) {
    return bytes.size() >= MUSIC_DRIVER_HEADER_BYTES && starts_with(bytes, 3, DRIVER_SIGNATURE) &&
           bytes[9] == MUSIC_DRIVER_VERSION && bytes[10] == MUSIC_DRIVER_VECTOR;
}

bool music_loader_entry_valid(std::span<const uint8_t> entry) {
    return entry.size() >= MUSIC_LOADER_ENTRY_SIGNATURE.size() &&
           std::equal(MUSIC_LOADER_ENTRY_SIGNATURE.begin(), MUSIC_LOADER_ENTRY_SIGNATURE.end(),
                      entry.begin());
}

// info is written only after every check has passed, so a refused file leaves it unchanged.
bool music_read_device(std::span<const uint8_t> bytes, MusicDeviceInfo& info) {
    if (bytes.size() < MUSIC_DEVICE_FILE_BYTES || !starts_with(bytes, 0, DEVICE_SIGNATURE) ||
        bytes[4] != FILE_VERSION)
        return false;
    uint8_t kind = bytes[5];
    if (kind < static_cast<uint8_t>(MusicDevice::GENERAL_MIDI) ||
        kind > static_cast<uint8_t>(MusicDevice::SPEAKER) || bytes[6] == 0)
        return false;
    info.device = static_cast<MusicDevice>(kind);
    info.polyphony = bytes[6];
    info.name = padded_text(bytes, 8, 24);
    return true;
}

// Volumes are stored while they are checked, so a value above 100 can leave info partly filled.
// The caller should drop it on false, as do_activate does with its local copy.
bool music_read_extra(std::span<const uint8_t> bytes, MusicExtraInfo& info) {
    if (bytes.size() < MUSIC_EXTRA_FILE_BYTES || !starts_with(bytes, 0, EXTRA_SIGNATURE) ||
        bytes[4] != FILE_VERSION)
        return false;
    for (int c = 0; c < MUSIC_CHANNELS; c++) {
        uint8_t v = bytes[8 + static_cast<size_t>(c)];
        if (v > 100) return false;
        info.channel_volume_percent[static_cast<size_t>(c)] = v;
    }
    return true;
}

bool music_read_smf(std::span<const uint8_t> bytes, MusicSong& song, std::string& error) {
    if (bytes.size() < 14 || !starts_with(bytes, 0, "MThd") || be32(bytes, 4) < 6) {
        error = "not a MIDI file";
        return false;
    }
    uint32_t header_len = be32(bytes, 4);
    uint32_t format = static_cast<uint32_t>(bytes[8] << 8 | bytes[9]);
    uint32_t tracks = static_cast<uint32_t>(bytes[10] << 8 | bytes[11]);
    uint32_t division = static_cast<uint32_t>(bytes[12] << 8 | bytes[13]);
    // Bit 15 of the division selects SMPTE frame timing instead of ticks per quarter note.
    // Refusing 0 also protects the division in time_of.
    if (format > 1 || tracks == 0 || division == 0 || (division & 0x8000)) {
        error = "unsupported MIDI file (format, tracks or timing)";
        return false;
    }
    if (header_len > bytes.size() - 8) {
        error = "MIDI header cut short";
        return false;
    }
    // The header's own length is used, so one longer than the usual 6 bytes is stepped over.
    size_t at = 8 + header_len;
    std::vector<RawEvent> raw;
    uint64_t end_tick = 0;
    uint32_t found = 0;
    // Only MTrk chunks count towards the total; other chunks are skipped by their length. at never
    // passes the end of the bytes, which keeps the subtractions below from wrapping.
    while (found < tracks) {
        if (bytes.size() - at < 8) {
            error = "MIDI file cut short";
            return false;
        }
        uint32_t len = be32(bytes, at + 4);
        if (len > bytes.size() - at - 8) {
            error = "MIDI track cut short";
            return false;
        }
        std::span<const uint8_t> chunk = bytes.subspan(at + 8, len);
        if (starts_with(bytes, at, "MTrk")) {
            uint64_t track_end = 0;
            if (!read_track(chunk, found, raw, track_end, error)) return false;
            end_tick = std::max(end_tick, track_end);
            found++;
        }
        at += 8 + len;
    }
    // On equal ticks a tempo in track 0 comes before a note in track 1, so the new tempo is in
    // force when that note is timed.
    std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // Times through the tempo map: each tempo holds from its tick on.
    song.events.clear();
    song.events.reserve(raw.size());
    uint64_t tempo_tick = 0, tempo_start_us = 0;
    uint32_t tempo = DEFAULT_TEMPO_US;
    // With division 480 and the default tempo, tick 960 falls at 960 * 500000 / 480 = 1000000 us.
    // If the tempo becomes 250000 there, tick 1440 falls at 1000000 + 480 * 250000 / 480 = 1250000
    // us. Ticks must not precede tempo_tick, which the sort ensures.
    auto time_of = [&](uint64_t tick) {
        return tempo_start_us + (tick - tempo_tick) * tempo / division;
    };
    for (const RawEvent& e : raw) {
        if (e.tempo_us) {
            // Must come first: the change's own time is still measured with the old tempo and its
            // start.
            tempo_start_us = time_of(e.tick);
            tempo_tick = e.tick;
            tempo = e.tempo_us;
        } else {
            song.events.push_back({time_of(e.tick), e.status, e.data1, e.data2});
        }
    }
    song.length_us = time_of(std::max(end_tick, tempo_tick));
    if (song.length_us > MUSIC_SONG_MAX_US) {
        error = "MIDI file too long";
        return false;
    }
    return true;
}

bool music_read_data(std::span<const uint8_t> bytes, std::vector<MusicSong>& songs,
                     std::string& error) {
    songs.clear();
    if (bytes.size() < MUSIC_DATA_HEADER_BYTES || !starts_with(bytes, 0, DATA_SIGNATURE) ||
        le_get16(&bytes[4]) != FILE_VERSION) {
        error = "not a music data file";
        return false;
    }
    uint32_t count = le_get16(&bytes[6]);
    if (count == 0 || count > MUSIC_DATA_MAX_SONGS) {
        error = "bad number of tracks";
        return false;
    }
    // Checked before the entries are read: three songs need 8 + 3 * 40 = 128 bytes.
    if (bytes.size() < MUSIC_DATA_HEADER_BYTES + size_t{count} * MUSIC_DATA_ENTRY_BYTES) {
        error = "track table cut short";
        return false;
    }
    songs.resize(count);
    size_t events = 0;
    for (uint32_t i = 0; i < count; i++) {
        size_t entry = MUSIC_DATA_HEADER_BYTES + size_t{i} * MUSIC_DATA_ENTRY_BYTES;
        uint32_t offset = le_get32(&bytes[entry]), length = le_get32(&bytes[entry + 4]);
        // The offset is tested first so that the subtraction cannot wrap. Entries may overlap or
        // share the same bytes, which is why events are also totalled across songs below.
        if (offset > bytes.size() || length > bytes.size() - offset) {
            error = "track " + std::to_string(i) + " lies past the end of the file";
            return false;
        }
        songs[i].title = padded_text(bytes, entry + 8, MUSIC_TITLE_BYTES);
        if (!music_read_smf(bytes.subspan(offset, length), songs[i], error)) {
            error = "track " + std::to_string(i) + ": " + error;
            songs.clear();
            return false;
        }
        events += songs[i].events.size();
        if (events > MUSIC_DATA_MAX_EVENTS) {
            error = "too many events in all (track " + std::to_string(i) + ")";
            songs.clear();
            return false;
        }
    }
    return true;
}
