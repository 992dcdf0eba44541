// sound.cpp -- stand-ins for the sound card and the music driver: every call
// is accepted and nothing is heard yet.
#include "sound/sound.h"

#include "app/state.h"
#include "platform/host.h"

uint8_t snd_started = 0;

void snd_init() {
    // NOT YET: the BLASTER setting, the card's reset and set-up, the effect
    // pack and the start of playback stand here.
}

void snd_stop_tag(int tag) {
    // NOT YET: ending the voices with the tag stands here.
    (void)tag;
}

void snd_set_volume(int volume) {
    // NOT YET: the mixer's master volume stands here.
    (void)volume;
}

void snd_shutdown() {
    host_remove(MIDI_COPY_FILE);
    // NOT YET: when snd_started is set, stopping the music (music_on) and the
    // digital sound with its six effects (sound_on) stands here.
}

void snd_play(int effect, int tag, int volume, int loop) {
    // NOT YET: filling a free voice for the mixer stands here.
    (void)effect, (void)tag, (void)volume, (void)loop;
}

void music_init() {
    // NOT YET: loading the resident driver, its device driver and the music
    // data stands here.
}

void music_play(int track) {
    // NOT YET: asking the resident driver to start the track stands here.
    (void)track;
}
