// sound.cpp -- the shutdown of sound and music.
#include "sound/sound.h"

#include "app/state.h"
#include "platform/host.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"

uint8_t snd_started = 0;

void snd_shutdown(bool finish_effects) {
    host_remove(MIDI_COPY_FILE);
    if (!snd_started) return;
    snd_started = 0; // once, whichever way out comes first
    if (music_on) {
        drv_stop();
        drv_unload();
        drv_unload_loader();
    }
    if (sound_on) {
        // The effect asked for just before an orderly end (Quit's boom) is
        // heard out; an error exit does not wait for it.
        if (finish_effects) snd_drain();
        snd_stop();
        snd_remove_irq();
        snd_dsp_reset();
        snd_free_effects();
    }
}
