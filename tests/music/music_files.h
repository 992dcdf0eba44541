// music_files.h -- small music driver files made by hand, byte by byte as
// docs/formats.md describes them, for the music tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace musictest {

using Bytes = std::vector<uint8_t>;

// An MTrk chunk around the given event bytes (an end-of-track is added).
Bytes midi_track(const Bytes& events);
// A Standard MIDI File of format 1 (0 with one track) and the given tracks.
Bytes midi_file(std::initializer_list<Bytes> tracks, int division = 480);
// A song of one note (key, velocity 100) on channel 1 lasting note_ticks,
// then silence until end_ticks, at 120 quarter notes a minute, 480 ticks each.
Bytes one_note_song(int key, int note_ticks, int end_ticks);
// gmmusic.dat holding the songs in order, titled "Track N".
Bytes music_data(const std::vector<Bytes>& songs);
// MIDI2.DAT, vector.com, v3.ad and a device driver file (kind 1 GM, 2 FM, 3 speaker).
Bytes driver_image();
Bytes loader_image();
Bytes extra_image(int percent_all);
Bytes device_image(int kind);

} // namespace musictest
