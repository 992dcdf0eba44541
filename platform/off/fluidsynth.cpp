// off/fluidsynth.cpp -- stands in for the FluidSynth output in a build
// without FluidSynth: the music driver reports the line below and stays
// silent (the PC speaker's beeper and --midi-out still play).
#include "platform/synth.h"

std::unique_ptr<MusicOutput> synth_open_fluid(const std::string&, int, int, std::string& error) {
    error = "no FluidSynth in this build";
    return nullptr;
}
