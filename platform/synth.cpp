// synth.cpp -- the music driver's output for the PC speaker: a square-wave
// beeper. FluidSynth and ALSA have files of their own (synth_fluid.cpp,
// synth_alsa.cpp), or stand-ins in off/ when the build leaves them out.
#include "platform/synth.h"

#include <array>
#include <cmath>

namespace {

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

} // namespace

std::unique_ptr<MusicOutput> synth_open_beeper() {
    return std::make_unique<BeeperOutput>();
}
