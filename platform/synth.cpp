// synth.cpp -- the music driver's outputs: FluidSynth, the PC speaker beeper
// and an ALSA sequencer port.
#include "platform/synth.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// ALSA reports a missing device on the terminal itself, in several lines;
// the program gives the reason in its own line instead.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// FluidSynth renders floats of about -1..1; the mix is at 16-bit scale.
constexpr float FLOAT_TO_MIX = 32767.0f;
constexpr int RENDER_CHUNK_FRAMES = 1024;

class FluidOutput : public MusicOutput {
  public:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::array<float, RENDER_CHUNK_FRAMES> left{}, right{};

    ~FluidOutput() override {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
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
            fluid_synth_pitch_bend(synth, ch, d1 | d2 << 7);
            break;
        default:
            break;
        }
    }
    void all_notes_off() override {
        for (int ch = 0; ch < 16; ch++) fluid_synth_all_sounds_off(synth, ch);
    }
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
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    done = true;
}

class BeeperOutput : public MusicOutput {
  public:
    static constexpr int DRUM_CHANNEL = 9;
    static constexpr float AMPLITUDE = 2500.0f;
    std::array<std::array<bool, 128>, 16> held{};
    double phase = 0; // 0..1 through one period

    void message(uint8_t status, uint8_t d1, uint8_t d2) override {
        int ch = status & 0x0F;
        if (ch == DRUM_CHANNEL) return;
        uint8_t kind = status & 0xF0;
        if (kind == 0x90 && d2 > 0)
            held[ch][d1 & 0x7F] = true;
        else if (kind == 0x80 || kind == 0x90)
            held[ch][d1 & 0x7F] = false;
        else if (kind == 0xB0 && (d1 == 123 || d1 == 120))
            held[ch].fill(false);
    }
    void all_notes_off() override {
        for (auto& ch : held) ch.fill(false);
    }
    int highest_note() const {
        for (int n = 127; n >= 0; n--)
            for (const auto& ch : held)
                if (ch[n]) return n;
        return -1;
    }
    void render(int32_t* mix, int frames, int rate, float gain) override {
        int note = highest_note();
        if (note < 0 || rate <= 0) {
            phase = 0;
            return;
        }
        double step = 440.0 * std::pow(2.0, (note - 69) / 12.0) / rate;
        int32_t level = static_cast<int32_t>(AMPLITUDE * gain);
        for (int i = 0; i < frames; i++) {
            int32_t v = phase < 0.5 ? level : -level;
            mix[2 * i] += v;
            mix[2 * i + 1] += v;
            phase += step;
            if (phase >= 1.0) phase -= 1.0;
        }
    }
};

class AlsaOutput : public MusicOutput {
  public:
    snd_seq_t* seq = nullptr;
    int port = -1;
    ~AlsaOutput() override {
        if (seq) {
            all_notes_off();
            snd_seq_close(seq);
        }
    }
    void send(snd_seq_event_t& ev) {
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq, &ev);
    }
    void message(uint8_t status, uint8_t d1, uint8_t d2) override {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        int ch = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80:
            snd_seq_ev_set_noteoff(&ev, ch, d1, d2);
            break;
        case 0x90:
            snd_seq_ev_set_noteon(&ev, ch, d1, d2);
            break;
        case 0xA0:
            snd_seq_ev_set_keypress(&ev, ch, d1, d2);
            break;
        case 0xB0:
            snd_seq_ev_set_controller(&ev, ch, d1, d2);
            break;
        case 0xC0:
            snd_seq_ev_set_pgmchange(&ev, ch, d1);
            break;
        case 0xD0:
            snd_seq_ev_set_chanpress(&ev, ch, d1);
            break;
        case 0xE0:
            snd_seq_ev_set_pitchbend(&ev, ch, (d1 | d2 << 7) - 8192);
            break;
        default:
            return;
        }
        send(ev);
    }
    void all_notes_off() override {
        for (int ch = 0; ch < 16; ch++) message(static_cast<uint8_t>(0xB0 | ch), 123, 0);
    }
    void render(int32_t*, int, int, float) override {}
};

} // namespace

std::unique_ptr<MusicOutput> synth_open_fluid(const std::string& soundfont, int rate_hz,
                                              int polyphony, std::string& error) {
    quiet_fluid_log();
    if (!fluid_is_soundfont(soundfont.c_str())) {
        error =
            "no soundfont at " + soundfont + " (the Debian package timgm6mb-soundfont installs it)";
        return nullptr;
    }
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
    fluid_settings_setint(out->settings, "synth.polyphony", std::clamp(polyphony, 16, 256));
    fluid_settings_setnum(out->settings, "synth.gain", 0.6);
    out->synth = new_fluid_synth(out->settings);
    if (!out->synth) {
        error = "FluidSynth cannot start";
        return nullptr;
    }
    if (fluid_synth_sfload(out->synth, soundfont.c_str(), 1) == FLUID_FAILED) {
        error = "soundfont " + soundfont + " cannot be loaded";
        return nullptr;
    }
    return out;
}

std::unique_ptr<MusicOutput> synth_open_beeper() {
    return std::make_unique<BeeperOutput>();
}

void synth_quiet_alsa_errors() {
    snd_lib_error_set_handler(quiet_alsa_error);
}

std::unique_ptr<MusicOutput> synth_open_alsa(const std::string& port, std::string& error) {
    auto out = std::make_unique<AlsaOutput>();
    synth_quiet_alsa_errors();
    int status = snd_seq_open(&out->seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (status < 0) {
        out->seq = nullptr;
        error = std::string("no ALSA sequencer (") + snd_strerror(status) + ")";
        return nullptr;
    }
    snd_seq_set_client_name(out->seq, "V3MAPED");
    out->port = snd_seq_create_simple_port(
        out->seq, "music", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t addr;
    if (out->port < 0 || snd_seq_parse_address(out->seq, &addr, port.c_str()) < 0) {
        error = "no ALSA MIDI port " + port;
        return nullptr;
    }
    if (snd_seq_connect_to(out->seq, out->port, addr.client, addr.port) < 0) {
        error = "ALSA MIDI port " + port + " cannot be connected";
        return nullptr;
    }
    return out;
}
