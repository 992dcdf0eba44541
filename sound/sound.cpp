// sound.cpp -- stand-ins for the sound card: every call is accepted and
// nothing is heard yet; shutdown stops the music (music.cpp).
#include "sound/sound.h"

#include "app/app.h"
#include "platform/host.h"

uint8_t snd_started = 0;

void snd_init() {
    // NOT YET: the BLASTER setting, the card's reset and set-up, the effect
    // pack and the start of playback stand here.
}

void snd_shutdown() {
    host_remove(MIDI_COPY_FILE);
    if (!snd_started) return;
    if (music_on) {
        drv_stop();
        drv_unload();
        drv_unload_loader();
    }
    // NOT YET: stopping the digital sound with its six effects (sound_on)
    // stands here.
}

void snd_play(int effect, int tag, int volume, int loop) {
    // NOT YET: filling a free voice for the mixer stands here.
    (void)effect, (void)tag, (void)volume, (void)loop;
}
