// music_data.h -- the files of the resident music driver as the driver reads
// them out of conventional memory: the driver image ("MIDI2.DAT"), the loader
// ("vector.com"), the device driver files (*.adv, copied to "midi1.dat"), the
// extra data ("v3.ad") and the music data ("gmmusic.dat", Standard MIDI Files).
// Every reader takes the bytes it may look at and never reads past them.
// The formats are described in docs/formats.md.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// ------------------------------------------------------------ driver image

inline constexpr int MUSIC_DRIVER_HEADER_BYTES = 32;
inline constexpr uint8_t MUSIC_DRIVER_VERSION = 1;
inline constexpr uint8_t MUSIC_DRIVER_VECTOR = 0x66;

// True when the bytes start with a driver image this driver serves.
bool music_driver_image_valid(std::span<const uint8_t> bytes);

// ------------------------------------------------------------------ loader

// The loader image is loaded like a .COM file at offset 0100h of its segment;
// its entry point at offset 0200h (image byte 0100h) starts with these bytes.
inline constexpr uint32_t MUSIC_LOADER_ENTRY_OFFSET = 0x100;
inline constexpr std::array<uint8_t, 8> MUSIC_LOADER_ENTRY_SIGNATURE = {0xEB, 0x06, 'V', '3',
                                                                        'L',  'O',  'A', 'D'};
inline constexpr int MUSIC_LOADER_BYTES = 0x109;

// True when the bytes at an interrupt's entry point are our loader's.
bool music_loader_entry_valid(std::span<const uint8_t> entry);

// ------------------------------------------------------------ device driver

enum class MusicDevice : uint8_t {
    GENERAL_MIDI = 1, // a General MIDI synthesiser (Sound Canvas, MPU-401, AWE, GUS, MT-32)
    FM = 2,           // an FM synthesiser (AdLib, Sound Blaster FM)
    SPEAKER = 3,      // square-wave beeps on the PC speaker
};

struct MusicDeviceInfo {
    MusicDevice device = MusicDevice::GENERAL_MIDI;
    int polyphony = 64; // voices at once
    std::string name;
};

inline constexpr int MUSIC_DEVICE_FILE_BYTES = 32;

// Reads a device driver file; false when it is not one.
bool music_read_device(std::span<const uint8_t> bytes, MusicDeviceInfo& info);

// --------------------------------------------------------------- extra data

inline constexpr int MUSIC_EXTRA_FILE_BYTES = 24;
inline constexpr int MUSIC_CHANNELS = 16;

struct MusicExtraInfo {
    std::array<uint8_t, MUSIC_CHANNELS> channel_volume_percent{}; // 0..100 each
};

// Reads the extra data file; false when it is not one.
bool music_read_extra(std::span<const uint8_t> bytes, MusicExtraInfo& info);

// --------------------------------------------------------------- music data

// One channel message of a song at its time from the song's start.
struct MusicEvent {
    uint64_t time_us = 0;
    uint8_t status = 0; // 80h..EFh
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct MusicSong {
    std::string title;
    std::vector<MusicEvent> events; // in time order
    uint64_t length_us = 0;         // the loop point: the end of the longest track
};

inline constexpr int MUSIC_DATA_HEADER_BYTES = 8;
inline constexpr int MUSIC_DATA_ENTRY_BYTES = 40;
inline constexpr int MUSIC_DATA_MAX_SONGS = 64;
inline constexpr int MUSIC_TITLE_BYTES = 32;
inline constexpr size_t MUSIC_SONG_MAX_EVENTS = 1 << 18;
// The whole file's events together: a file whose songs all point at one big
// track is refused rather than read many times over.
inline constexpr size_t MUSIC_DATA_MAX_EVENTS = 1 << 19;
// Longer songs are refused (a little under 13 days), so that times in
// microseconds times an output rate stay far inside 64 bits.
inline constexpr uint64_t MUSIC_SONG_MAX_US = uint64_t{1} << 40;
// A song loops only when it lasts at least this long; a shorter one (only a
// damaged file has one) plays once.
inline constexpr uint64_t MUSIC_SONG_MIN_LOOP_US = 1000000;

// Reads a Standard MIDI File (format 0 or 1, ticks per quarter note) into a
// song; false with a reason when it is damaged or cut short.
bool music_read_smf(std::span<const uint8_t> bytes, MusicSong& song, std::string& error);

// Reads the music data file: every song; false with a reason when the table or
// any song is damaged or cut short.
bool music_read_data(std::span<const uint8_t> bytes, std::vector<MusicSong>& songs,
                     std::string& error);
