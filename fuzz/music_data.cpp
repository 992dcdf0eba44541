// music_data.cpp -- the music data file gmmusic.dat and the MIDI files in it,
// as the music driver reads them: every song that is read has its events in
// time order and within its length, and only channel messages.
#include "platform/music_data.h"
#include "fuzz/fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<MusicSong> songs;
    std::string error;
    bool read = music_read_data(bytes, songs, error);
    FUZZ_CHECK(read || !error.empty());
    FUZZ_CHECK(!read || (!songs.empty() && songs.size() <= MUSIC_DATA_MAX_SONGS));
    MusicSong single;
    if (music_read_smf(bytes, single, error)) songs.push_back(single);
    for (const MusicSong& song : songs) {
        FUZZ_CHECK(song.events.size() <= MUSIC_SONG_MAX_EVENTS);
        uint64_t last = 0;
        for (const MusicEvent& e : song.events) {
            FUZZ_CHECK(e.time_us >= last && e.time_us <= song.length_us);
            FUZZ_CHECK(e.status >= 0x80 && e.status < 0xF0 && e.data1 < 0x80 && e.data2 < 0x80);
            last = e.time_us;
        }
    }
    return 0;
}
