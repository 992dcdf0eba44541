// off/alsa.cpp -- stands in for the ALSA MIDI output in a build without
// ALSA: host_start refuses --midi-out, so no port is ever asked for.
#include "platform/synth.h"

bool synth_has_alsa() {
    return false;
}

void synth_quiet_alsa_errors() {}

std::unique_ptr<MusicOutput> synth_open_alsa(const std::string&, std::string& error) {
    error = "no ALSA MIDI in this build";
    return nullptr;
}
