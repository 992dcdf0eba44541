// audio.h -- the host's audio output: one audio clock that runs the sound
// card, resamples its output to the output rate, adds the music and sends the
// mix to the audio device and to the --audio-out WAV file.
//
// In a window the device's audio thread is the clock; headless (or without a
// device) the program's clock is, advanced at every input poll.
#pragma once

#include <cstdint>
#include <cstdio>

// Adds `frames` interleaved stereo frames of 16-bit-scale samples at
// `rate_hz` into the accumulator; with a null accumulator nothing is heard
// and only the music's time goes on. Called on the audio clock (the audio
// thread in a window, the virtual clock headless).
using HostMusicSource = void (*)(int32_t* mix_stereo, int frames, int rate_hz);

// Sets (or with nullptr removes) the music renderer mixed with the card.
void host_audio_set_music_source(HostMusicSource source);
// The output rate: the device's, or 44100 Hz without a device.
int host_audio_rate_hz();

// ------------------------------------------------- inside the host layer

// Starts the clock at the output rate (0: the default), writing a WAV file
// to `wav` (owned from here; null for none); `device` says the backend's
// audio thread will pull.
void host_audio_begin(FILE* wav, int rate_hz, bool device);
// A device opened after the start, or again after a rest: from here on its
// thread pulls, at `rate_hz`. Not while a device or a WAV file takes the
// output.
void host_audio_attach_device(int rate_hz);
// Asks the backend for its audio device if it opened without one or closed
// it to rest (core.cpp; called on the program's thread before a music output
// is made).
void host_audio_want_device();
// True when a device pulls and has been given only silence for `us`, with
// nothing left in the card's converter (never with a WAV file).
bool host_audio_quiet_for(int64_t us);
// The device is closing to rest: from `now_us` the clock runs the card
// again, and its silence is passed over until a sound comes (host_audio_woken);
// a device attached then (host_audio_attach_device) takes it from its start.
void host_audio_rest(int64_t now_us);
bool host_audio_resting();
bool host_audio_woken();
// The device did not come back from a rest: the card plays on silently by
// the clock, as without a device.
void host_audio_lost_device();
// The audio thread's pull: `frames` stereo frames of 16-bit samples.
void host_audio_pull(int16_t* out_stereo, int frames);
// Without a device: plays the card for what the clock at `now_us` says is
// due, and resamples and mixes it only when a WAV file takes it. Does
// nothing when a device pulls.
void host_audio_pump(int64_t now_us);
// Finishes the WAV file (header sizes) and stops the clock.
void host_audio_end();
