// synth_fluid.cpp -- the music driver's FluidSynth output.
#include "platform/synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// FluidSynth renders floats of about -1..1; the mix is at 16-bit scale.
constexpr float FLOAT_TO_MIX = 32767.0f;
// Sizes both channel buffers, so one pass can never render more than this; longer requests are
// split in render().
constexpr int RENDER_CHUNK_FRAMES = 1024;

// Owns both FluidSynth handles. synth_open_fluid() fills them in, and message() and render() rely
// on synth being set.
class FluidOutput : public MusicOutput {
  public:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::array<float, RENDER_CHUNK_FRAMES> left{}, right{};

    // The synth goes first because it was built on the settings and still refers to them. The null
    // checks cover an object dropped halfway through opening.
    ~FluidOutput() override {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    // The high four bits of status select the message and the low four the channel: 0x93 is a
    // note-on for channel 3. Other kinds, such as system messages, are ignored.
    void message(uint8_t status, uint8_t d1, uint8_t d2) override {
        int ch = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, ch, d1);
            break;
        case 0x90:
            fluid_synth_noteon(synth, ch, d1, d2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, ch, d1, d2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, ch, d1, d2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, ch, d1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, ch, d1);
            break;
        case 0xE0:
            // Two 7-bit halves, low one first, make a 14-bit bend: d1 = 0 and d2 = 64 give 8192,
            // the centre.
            fluid_synth_pitch_bend(synth, ch, d1 | d2 << 7);
            break;
        default:
            break;
        }
    }
    // Cuts the sound on all 16 channels at once, without waiting for the notes' release phase.
    void all_notes_off() override {
        for (int ch = 0; ch < 16; ch++) fluid_synth_all_sounds_off(synth, ch);
    }
    // Adds to the interleaved stereo mix rather than overwriting it, so other sources already
    // there are kept. A request for 2500 frames runs as 1024, 1024 and 452.
    void render(int32_t* mix, int frames, int rate, float gain) override {
        (void)rate; // the synthesiser was opened at the mix's rate
        while (frames > 0) {
            int n = std::min(frames, RENDER_CHUNK_FRAMES);
            fluid_synth_write_float(synth, n, left.data(), 0, 1, right.data(), 0, 1);
            float scale = FLOAT_TO_MIX * gain;
            for (int i = 0; i < n; i++) {
                mix[2 * i] += static_cast<int32_t>(std::lrintf(left[i] * scale));
                mix[2 * i + 1] += static_cast<int32_t>(std::lrintf(right[i] * scale));
            }
            mix += 2 * n;
            frames -= n;
        }
    }
};

// FluidSynth's own messages would go to the terminal; the driver reports its
// failures itself in one line.
void quiet_fluid_log() {
    static bool done = false;
    if (done) return;
    // A null function silences that level; the setting is global to the library, hence the
    // one-time flag.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    done = true;
}

} // namespace

std::unique_ptr<MusicOutput> synth_open_fluid(const std::string& soundfont, int rate_hz,
                                              int polyphony, std::string& error) {
    quiet_fluid_log();
    if (!fluid_is_soundfont(soundfont.c_str())) {
        error =
            "no soundfont at " + soundfont + " (the Debian package timgm6mb-soundfont installs it)";
        return nullptr;
    }
    // Held by the unique_ptr from here on, so every early return below frees whatever has been
    // created.
    auto out = std::make_unique<FluidOutput>();
    out->settings = new_fluid_settings();
    if (!out->settings) {
        error = "FluidSynth cannot start";
        return nullptr;
    }
    // One thread, driven by the audio clock: the same events give the same
    // samples on every run.
    fluid_settings_setnum(out->settings, "synth.sample-rate", rate_hz);
    fluid_settings_setint(out->settings, "synth.cpu-cores", 1);
    fluid_settings_setint(out->settings, "synth.threadsafe-api", 0);
    // Keeps the voice count within 16..256: a request for 8 becomes 16. These settings must all be
    // in place before the synth is created from them.
    fluid_settings_setint(out->settings, "synth.polyphony", std::clamp(polyphony, 16, 256));
    fluid_settings_setnum(out->settings, "synth.gain", 0.6);
    out->synth = new_fluid_synth(out->settings);
    if (!out->synth) {
        error = "FluidSynth cannot start";
        return nullptr;
    }
    // The final 1 resets the channels' presets so that they take their instruments from the newly
    // loaded font.
    if (fluid_synth_sfload(out->synth, soundfont.c_str(), 1) == FLUID_FAILED) {
        error = "soundfont " + soundfont + " cannot be loaded";
        return nullptr;
    }
    return out;
}
