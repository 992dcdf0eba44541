// sound.cpp -- the shutdown of sound and music, and stand-ins for the music
// driver: every music call is accepted and nothing is heard yet.
#include "sound/sound.h"

#include "app/state.h"
#include "platform/host.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"

uint8_t snd_started = 0;

void snd_shutdown() {
    host_remove(MIDI_COPY_FILE);
    if (!snd_started) return;
    // NOT YET: stopping the music and unloading the driver (music_on) stands here.
    if (sound_on) {
        snd_stop();
        snd_remove_irq();
        snd_dsp_reset();
        snd_free_effects();
    }
}

void music_init() {
    // NOT YET: loading the resident driver, its device driver and the music
    // data stands here.
}

void music_play(int track) {
    // NOT YET: asking the resident driver to start the track stands here.
    (void)track;
}
