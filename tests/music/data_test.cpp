// data_test.cpp -- the readers of the music files (MIDI files with running
// status, tempo changes and several tracks; damaged and short files), and the
// fifteen tracks and the driver files of the generated data set.
#include "app/app.h"
#include "platform/music_data.h"
#include "sound/sound.h"
#include "tests/music/music_files.h"
#include "tests/support/support.h"
#include "vldb/vl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace musictest;

// Delta times are variable-length: 0x83 0x60 is 3 * 128 + 96 = 480 ticks, which the expected times
// treat as one quarter. The tempo bytes are microseconds a quarter: 07 A1 20 is 500000 and 0F 42
// 40 is 1000000. The tempo change in one track has to affect the notes of the other, so the last
// note falls at 500000 + 1000000.
TEST(MidiFile, RunningStatusTempoChangesAndTracksMergeInTimeOrder) {
    // Track 1: tempo 120 (0.5 s a quarter), after one quarter tempo 60.
    Bytes conductor = midi_track(
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    // Track 2: note on at 0, the same note on again at 480 and 960 by running
    // status (velocity 0 as its end).
    Bytes notes = midi_track({0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0x83, 0x60, 62, 90});
    MusicSong song;
    std::string error;
    ASSERT_TRUE(music_read_smf(midi_file({conductor, notes}), song, error)) << error;
    // Only the three note messages count as events; the tempo changes show up in the times alone.
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(song.events[0].time_us, 0u);
    EXPECT_EQ(song.events[1].time_us, 500000u);  // one quarter at 120
    EXPECT_EQ(song.events[2].time_us, 1500000u); // and one at 60
    EXPECT_EQ(song.events[2].status, 0x90);
    EXPECT_EQ(song.events[2].data1, 62);
    // The song is as long as the time of its last event here.
    EXPECT_EQ(song.length_us, 1500000u);
}

TEST(MidiFile, UnsupportedAndDamagedFilesAreRefused) {
    Bytes good = one_note_song(60, 480, 960);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets 0 to 13 are the MThd chunk, with big-endian fields: 9 and 11 are the low bytes of
    // the format and the track count, and 12 is the high byte of the division, whose top bit
    // selects time code. The first track's header takes 14 to 21, so 22 is its first delta time
    // and 23 its first status byte.
    const Case cases[] = {
        {"not MThd", 0, 'X'},
        {"format 2", 9, 2},
        {"no tracks", 11, 0},
        {"time code timing", 12, 0xE7},
        {"a data byte without a status", 23, 0x40},
        {"a system message inside a track", 30, 0xF2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the good file again, so one changed byte is the sole reason for a
        // refusal.
        Bytes bad = good;
        bad[c.at] = c.value;
        MusicSong song;
        std::string error;
        EXPECT_FALSE(music_read_smf(bad, song, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(MusicData, EveryShortenedFileIsRefusedAndNothingIsReadPastIt) {
    Bytes data = music_data({one_note_song(60, 480, 960), one_note_song(64, 240, 480)});
    std::vector<MusicSong> songs;
    std::string error;
    ASSERT_TRUE(music_read_data(data, songs, error)) << error;
    ASSERT_EQ(songs.size(), 2u);
    // Titles count from 0, so the second song is Track 1.
    EXPECT_EQ(songs[1].title, "Track 1");
    for (size_t n = 0; n < data.size(); n++) {
        // A copy of exactly n bytes, so that a read past it is caught under ASan.
        Bytes cut(data.begin(), data.begin() + static_cast<long>(n));
        EXPECT_FALSE(music_read_data(cut, songs, error)) << n;
    }
}

TEST(MusicData, ATableEntryPastTheEndOrTooManyTracksAreRefused) {
    Bytes data = music_data({one_note_song(60, 480, 960)});
    std::vector<MusicSong> songs;
    std::string error;
    Bytes past = data;
    past[12] = 0xFF; // the first track's length
    EXPECT_FALSE(music_read_data(past, songs, error));
    Bytes many = data;
    // Byte 6 holds the number of songs; the limit of 64 plus one still fits in it.
    many[6] = MUSIC_DATA_MAX_SONGS + 1;
    EXPECT_FALSE(music_read_data(many, songs, error));
}

TEST(MusicData, SongsThatAllPointAtOneBigTrackAreRefusedOnceTheirEventsAddUp) {
    // One song of 10000 note events (within a song's limit), and a table of
    // 64 entries that all name it: 640000 events in all.
    Bytes events;
    // Each round adds two events, a note on and, by running status, the same note with velocity 0.
    for (int i = 0; i < 5000; i++) events.insert(events.end(), {0x00, 0x90, 60, 100, 0x00, 60, 0});
    const Bytes song = midi_file({midi_track(events)});
    std::vector<MusicSong> songs;
    std::string error;
    // Read alone, the song must pass; otherwise the refusal below could come from the limit on a
    // single song.
    ASSERT_TRUE(music_read_data(music_data({song}), songs, error)) << error;
    ASSERT_EQ(songs[0].events.size(), 10000u);
    // Empty songs give a full table of 64 entries, which is then pointed at the one song appended
    // behind it.
    Bytes data = music_data(std::vector<Bytes>(MUSIC_DATA_MAX_SONGS, Bytes{}));
    const uint32_t at = static_cast<uint32_t>(data.size());
    data.insert(data.end(), song.begin(), song.end());
    for (int i = 0; i < MUSIC_DATA_MAX_SONGS; i++)
        for (int b = 0; b < 4; b++) {
            // Table entries are 40 bytes each from byte 8, and open with the song's offset and
            // then its length, both little-endian. Entry 2, for example, has its offset at 88 to
            // 91 and its length at 92 to 95.
            data[8 + 40 * static_cast<size_t>(i) + static_cast<size_t>(b)] =
                static_cast<uint8_t>(at >> (8 * b));
            data[12 + 40 * static_cast<size_t>(i) + static_cast<size_t>(b)] =
                static_cast<uint8_t>(song.size() >> (8 * b));
        }
    EXPECT_FALSE(music_read_data(data, songs, error));
    EXPECT_NE(error.find("too many events"), std::string::npos) << error;
    // The earlier good read left one song in the vector, so a refused read has to clear it.
    EXPECT_TRUE(songs.empty());
}

// ------------------------------------------------------------ the data set

class DataSetMusic : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string db = v3test::build_dir() + "/data/v3maped.ndb";
        ASSERT_TRUE(v3test::file_exists(db));
        vl_open(db.c_str());
    }
    void TearDown() override { vl_close(); }
    // A name not in the database gives empty bytes, which the tests pass on to the readers as they
    // are.
    Bytes entry(const char* name) {
        std::string n = name;
        uint16_t i = vl_find(n.data());
        if (i == VL_NOT_FOUND) return {};
        Bytes b(vl_entry_size(i));
        vl_read_data(i, b.data());
        return b;
    }
};

TEST_F(DataSetMusic, FifteenTracksOfAMinuteOrMoreThatLoopWithNoNoteHanging) {
    std::vector<MusicSong> songs;
    std::string error;
    ASSERT_TRUE(music_read_data(entry(MUSIC_DATA_FILE), songs, error)) << error;
    ASSERT_EQ(songs.size(), static_cast<size_t>(MUSIC_TRACKS));
    for (size_t t = 0; t < songs.size(); t++) {
        const MusicSong& s = songs[t];
        SCOPED_TRACE(s.title);
        EXPECT_EQ(s.title, music_titles[t]);
        EXPECT_GE(s.length_us, 60000000u);
        // Every note has ended by the loop point, and something plays at once.
        std::map<int, int> held;
        for (const MusicEvent& e : s.events) {
            EXPECT_LE(e.time_us, s.length_us);
            // Channel and note together make the key, so the same note on two channels is counted
            // apart: channel 9, note 36 gives 9 * 256 + 36 = 2340.
            int key = (e.status & 15) << 8 | e.data1;
            if ((e.status & 0xF0) == 0x90 && e.data2) held[key]++;
            // A note on with velocity 0 ends a note just as a note off does.
            if ((e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && !e.data2)) held[key]--;
        }
        // A count above 0 is a note left sounding at the loop; one below 0 is an end without a
        // start.
        for (auto [key, count] : held) EXPECT_EQ(count, 0) << key;
        auto first_note = std::find_if(s.events.begin(), s.events.end(), [](const MusicEvent& e) {
            return (e.status & 0xF0) == 0x90;
        });
        ASSERT_NE(first_note, s.events.end());
        EXPECT_LT(first_note->time_us, 50000u);
    }
}

TEST_F(DataSetMusic, EverySetupDriverNameHasADeviceFileAndTheDriverFilesTheirSignatures) {
    // The first driver name is skipped, and the set drops repeated names so that each file is read
    // once.
    std::set<std::string> names(midi_driver_names.begin() + 1, midi_driver_names.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        MusicDeviceInfo info;
        EXPECT_TRUE(music_read_device(entry(name.c_str()), info));
    }
    MusicDeviceInfo speaker;
    ASSERT_TRUE(music_read_device(entry("PCSPKR.adv"), speaker));
    EXPECT_EQ(speaker.device, MusicDevice::SPEAKER);
    MusicDeviceInfo fm;
    ASSERT_TRUE(music_read_device(entry("adlib.adv"), fm));
    EXPECT_EQ(fm.device, MusicDevice::FM);
    Bytes driver = entry(MUSIC_DRIVER_FILE);
    EXPECT_TRUE(music_driver_image_valid(driver));
    EXPECT_EQ(std::string(driver.begin() + 3, driver.begin() + 9), "MIDPAK");
    Bytes loader = entry(MUSIC_LOADER_FILE);
    // A loader that is too short ends the test here, before the reads at fixed offsets below.
    ASSERT_GE(loader.size(), static_cast<size_t>(MUSIC_LOADER_BYTES));
    EXPECT_EQ(std::string(loader.begin() + 3, loader.begin() + 9), "VECTOR");
    EXPECT_TRUE(music_loader_entry_valid(std::span(loader).subspan(MUSIC_LOADER_ENTRY_OFFSET)));
    MusicExtraInfo extra;
    EXPECT_TRUE(music_read_extra(entry(MUSIC_EXTRA_FILE), extra));
}

} // namespace
