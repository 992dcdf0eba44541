// sound.h -- digital sound effects and MIDI music as the rest of the program
// calls them: start-up and shutdown, playing an effect, starting a track.
#pragma once

#include <cstdint>

// Effect numbers (the effect pack's order).
enum SoundEffect : int {
    EFFECT_CLICK = 0,
    EFFECT_ZOOM = 1,
    EFFECT_DROP = 2,
    EFFECT_WELCOME = 3,
    EFFECT_WATER = 4,
    EFFECT_SFTBOOM = 5,
};

// Set by the start-up once sound and music set-up is over; tells snd_shutdown
// that there is something to shut down.
extern uint8_t snd_started;

// Starts digital sound (card, effects, playback); may clear sound_on.
void snd_init();
// Deletes midi1.dat; stops music and digital sound when they were started.
void snd_shutdown();
// Starts an effect on a free voice with a tag, a volume 0..255, once or looping.
void snd_play(int effect, int tag, int volume, int loop);
// Stops every voice playing with the tag (looping ones too).
void snd_stop_tag(int tag);
// Sets the master volume of the digital effects, 0..255.
void snd_set_volume(int volume);
// Loads the resident music driver and its data.
void music_init();
// Starts a music track (nothing when the driver is not active).
void music_play(int track);
