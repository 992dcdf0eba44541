// synth.h -- where the resident music driver's MIDI messages go: FluidSynth
// with a soundfont, a square-wave beeper for the PC speaker, or an ALSA
// sequencer port. Each output takes channel messages and, on the audio clock,
// adds what it sounds like into the mix. A build without FluidSynth or ALSA
// links the stand-ins of off/ instead, which open nothing and say why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MusicOutput {
  public:
    virtual ~MusicOutput() = default;
    // One channel message (status 80h..EFh).
    virtual void message(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // Silences every note at once (all channels).
    virtual void all_notes_off() = 0;
    // Adds `frames` interleaved stereo frames at rate_hz into the mix,
    // scaled by gain (1.0 full).
    virtual void render(int32_t* mix_stereo, int frames, int rate_hz, float gain) = 0;
};

// Soundfonts of the system's packages.
inline constexpr char SYNTH_GM_SOUNDFONT[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr char SYNTH_FM_SOUNDFONT[] = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";

// FluidSynth at rate_hz with the soundfont; null with a reason when the
// soundfont cannot be loaded.
std::unique_ptr<MusicOutput> synth_open_fluid(const std::string& soundfont, int rate_hz,
                                              int polyphony, std::string& error);
// The PC speaker: one square wave at the highest note held (drums are not played).
std::unique_ptr<MusicOutput> synth_open_beeper();
// An ALSA sequencer port ("client:port" or a client's name); null with a
// reason when there is no sequencer or no such port. Adds nothing to the mix.
std::unique_ptr<MusicOutput> synth_open_alsa(const std::string& port, std::string& error);
// False in a build without ALSA, where --midi-out is refused at start-up.
bool synth_has_alsa();

// Keeps ALSA's library from writing its own error lines on the terminal (a
// missing sound card gives eight of them), for the rest of the run: whoever
// opens an ALSA device says in one line of its own what failed. Nothing in a
// build without ALSA.
void synth_quiet_alsa_errors();
