// music_driver.h -- the resident music driver that interrupt 66h reaches once
// the program has installed our loader ("vector.com"), or that --resident-music
// puts in place before the program starts. It reads its driver, device and
// music data images out of conventional memory, sequences the tracks and
// plays them through an output of synth.h on the audio clock.
//
// Functions (AX; other registers as the program sends them):
//   0301h  BX = driver image segment - 10h; CX = 0200h register, 0203h unregister
//   0710h  BX = device driver segment, DX:SI = extra data (0:0 none): activate
//   0704h  CX:BX = music data, DI:SI = its size: take the tracks
//   070Fh  BX = relative volume in percent (0..100)
//   0702h  BX = track: play it from the start, looping; a track not in the data stops
//   0705h  stop
// AX = 0 comes back for success; the error numbers are in docs/formats.md.
#pragma once

#include "platform/dpmi.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int MUSIC_INTERRUPT = 0x66;

enum MusicDriverError : uint16_t {
    MUSIC_OK = 0,
    MUSIC_ERR_DRIVER_IMAGE = 1, // 0301h: not our driver image
    MUSIC_ERR_NOT_REGISTERED = 2,
    MUSIC_ERR_DEVICE_FILE = 3, // 0710h: not a device driver file
    MUSIC_ERR_EXTRA_FILE = 4,  // 0710h: not an extra data file
    MUSIC_ERR_OUTPUT = 5,      // 0710h: no soundfont, no MIDI port
    MUSIC_ERR_NOT_ACTIVE = 6,
    MUSIC_ERR_MUSIC_DATA = 7, // 0704h: damaged music data
    MUSIC_ERR_FUNCTION = 0xFFFF,
};

// Where the driver reports (host options; set once at start-up).
struct MusicDriverSettings {
    std::string midi_out;   // ALSA port, "" for the built-in synthesiser
    std::string trace_path; // file that receives a line per INT 66h call, "" none
    bool resident = false;  // a driver is resident before the program starts
};

// Applies the host options: opens the trace, installs the resident driver.
void music_driver_begin(const MusicDriverSettings& settings);

// Runs an INT 66h call that reached the loader's entry point or the resident
// driver: the function in AX, the result back in AX. The driver binds both
// entry points itself (host_bind_rm_code, host_bind_rm_routine).
void music_driver_call(RealModeRegs& regs);

// Adds the music of `frames` interleaved stereo frames at rate_hz into the
// mix and advances the tracks by that much (the audio clock); a null mix
// only advances them.
void music_driver_render(int32_t* mix_stereo, int frames, int rate_hz);

// The calls seen since the last reset, one line each as the trace file has them.
const std::vector<std::string>& music_driver_trace();
// The track now playing, -1 when none.
int music_driver_track();
// Folder the soundfonts are taken from ("" for the system's).
void music_driver_set_soundfont_dir(const std::string& dir);
// Back to the power-on state: nothing registered, no output, no trace lines;
// the loader's entry point bound again (after host_dpmi_reset).
void music_driver_reset();

// Where --resident-music puts the driver: its entry point, with "MIDI" six
// bytes before it.
inline constexpr uint16_t MUSIC_RESIDENT_SEGMENT = 0x0080;
inline constexpr uint16_t MUSIC_RESIDENT_OFFSET = 0x0006;
