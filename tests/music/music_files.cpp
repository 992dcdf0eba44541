// music_files.cpp -- the music tests' hand-made driver files.
#include "tests/music/music_files.h"

namespace musictest {

namespace {
// High byte first, as MIDI files store numbers; the driver's own files use put_le.
void put_be32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Low byte first. n may be at most 4, the width of v.
void put_le(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Collects 7-bit groups from the low end, then writes them in reverse, with the high bit set on
// all but the last. 480 becomes 83 60, and 0 a single 00. Five groups hold any 32-bit value.
void put_vlq(Bytes& b, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) b.push_back(buf[--n]);
}
} // namespace

Bytes midi_track(const Bytes& events) {
    Bytes b = {'M', 'T', 'r', 'k'};
    // The length counts the 4 bytes of the end-of-track event appended below.
    put_be32(b, static_cast<uint32_t>(events.size() + 4));
    b.insert(b.end(), events.begin(), events.end());
    b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
    return b;
}

// The track count is written in one byte, so at most 255 tracks fit.
Bytes midi_file(std::initializer_list<Bytes> tracks, int division) {
    Bytes b = {'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               0,
               static_cast<uint8_t>(tracks.size() > 1),
               0,
               static_cast<uint8_t>(tracks.size()),
               static_cast<uint8_t>(division >> 8),
               static_cast<uint8_t>(division)};
    for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
    return b;
}

Bytes one_note_song(int key, int note_ticks, int end_ticks) {
    // Tempo 07 A1 20 is 500000 microseconds a quarter, so 480 ticks last 0.5 s.
    Bytes e = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, static_cast<uint8_t>(key),
               100};
    put_vlq(e, static_cast<uint32_t>(note_ticks));
    e.insert(e.end(), {0x80, static_cast<uint8_t>(key), 0});
    // end_ticks must not be less than note_ticks, or the unsigned difference wraps to a huge
    // delay.
    put_vlq(e, static_cast<uint32_t>(end_ticks - note_ticks));
    e.insert(e.end(), {0xFF, 0x2F, 0x00});
    // midi_track adds its own end; this one comes first and ends the track.
    return midi_file({midi_track(e)});
}

Bytes music_data(const std::vector<Bytes>& songs) {
    Bytes b = {'V', '3', 'M', 'U', 1, 0};
    put_le(b, static_cast<uint32_t>(songs.size()), 2);
    // Offsets count from the start of the file. Each index entry takes 40 bytes (offset, length,
    // 32 of title), so a single song starts at 48.
    uint32_t offset = 8 + 40 * static_cast<uint32_t>(songs.size());
    for (size_t i = 0; i < songs.size(); i++) {
        put_le(b, offset, 4);
        put_le(b, static_cast<uint32_t>(songs[i].size()), 4);
        std::string title = "Track " + std::to_string(i);
        for (size_t c = 0; c < 32; c++)
            b.push_back(c < title.size() ? static_cast<uint8_t>(title[c]) : 0);
        offset += static_cast<uint32_t>(songs[i].size());
    }
    for (const Bytes& s : songs) b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Tests damage this image by position: byte 5 is a letter of the signature and byte 9 the version.
Bytes driver_image() {
    Bytes b = {0xEB, 0x1E, 0x90, 'M', 'I', 'D', 'P', 'A', 'K', 1, 0x66};
    b.resize(32, 0);
    return b;
}

// The first jump goes to 3 + FDh = 100h, the part appended after the padding. There a second jump
// skips the six letters of V3LOAD and lands on the final CFh, an IRET.
Bytes loader_image() {
    Bytes b = {0xE9, 0xFD, 0x00, 'V', 'E', 'C', 'T', 'O', 'R', 1};
    b.resize(0x100, 0);
    b.insert(b.end(), {0xEB, 0x06, 'V', '3', 'L', 'O', 'A', 'D', 0xCF});
    return b;
}

Bytes extra_image(int percent_all) {
    Bytes b = {'V', '3', 'A', 'D', 1, 0, 0, 0};
    // Fills bytes 8 to 23 with the same percentage.
    b.resize(24, static_cast<uint8_t>(percent_all));
    return b;
}

// The kind goes unchecked into byte 5, so tests can ask for one that does not exist.
Bytes device_image(int kind) {
    Bytes b = {'V', '3', 'D', 'V', 1, static_cast<uint8_t>(kind), 16, 0, 'T', 'e', 's', 't'};
    b.resize(32, 0);
    return b;
}

} // namespace musictest
