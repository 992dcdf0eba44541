// web_synth.cpp -- the music driver's synthesiser in the browser: FluidSynth
// built for the web (js-synthesizer) with the General MIDI soundfont served
// beside the page. Every device that would use a soundfont uses that one:
// the FM soundfont is too large for a page.
#include "platform/synth.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// clang-format off
// 1 once the synthesiser and its soundfont are loaded, -1 when they cannot
// be, 0 while they are still on their way.
EM_JS(int, v3web_synth_state, (), { return Module.v3web.synthState(); });
EM_JS(char*, v3web_synth_error, (), {
    return stringToNewUTF8(Module.v3web.synthError());
});
EM_JS(int, v3web_synth_open, (int rate, int polyphony, double gain), {
    return Module.v3web.synthOpen(rate, polyphony, gain) ? 1 : 0;
});
EM_JS(void, v3web_synth_close, (), { Module.v3web.synthClose(); });
EM_JS(void, v3web_synth_message, (int status, int data1, int data2), {
    Module.v3web.synthMessage(status, data1, data2);
});
EM_JS(void, v3web_synth_render, (float* left, float* right, int frames), {
    Module.v3web.synthRender(left >> 2, right >> 2, frames);
});
// clang-format on

namespace {

constexpr float FLOAT_TO_MIX = 32767.0f; // FluidSynth's floats to the mix's 16-bit scale
constexpr int RENDER_CHUNK_FRAMES = 1024;
constexpr double SYNTH_GAIN = 0.6;
constexpr int LOAD_WAIT_MS = 20;
constexpr int LOAD_WAIT_TURNS = 1500; // 30 seconds for the soundfont to arrive

class WebSynthOutput final : public MusicOutput {
  public:
    ~WebSynthOutput() override { v3web_synth_close(); }
    void message(uint8_t status, uint8_t d1, uint8_t d2) override {
        v3web_synth_message(status, d1, d2);
    }
    void all_notes_off() override {
        for (int ch = 0; ch < 16; ch++) v3web_synth_message(0xB0 | ch, 120, 0);
    }
    void render(int32_t* mix, int frames, int, float gain) override {
        while (frames > 0) {
            const int n = std::min(frames, RENDER_CHUNK_FRAMES);
            v3web_synth_render(left_.data(), right_.data(), n);
            const float scale = FLOAT_TO_MIX * gain;
            for (int i = 0; i < n; i++) {
                mix[2 * i] += static_cast<int32_t>(std::lrintf(left_[i] * scale));
                mix[2 * i + 1] += static_cast<int32_t>(std::lrintf(right_[i] * scale));
            }
            mix += 2 * n;
            frames -= n;
        }
    }

  private:
    std::array<float, RENDER_CHUNK_FRAMES> left_{}, right_{};
};

} // namespace

std::unique_ptr<MusicOutput> synth_open_fluid(const std::string&, int rate_hz, int polyphony,
                                              std::string& error) {
    // The page starts loading the synthesiser at once; the program waits
    // here (the page going on meanwhile) until it has arrived.
    int state = v3web_synth_state();
    for (int turn = 0; state == 0 && turn < LOAD_WAIT_TURNS; turn++) {
        emscripten_sleep(LOAD_WAIT_MS);
        state = v3web_synth_state();
    }
    if (state <= 0) {
        char* why = v3web_synth_error();
        error = why;
        free(why);
        if (error.empty()) error = "the synthesiser did not load in time";
        return nullptr;
    }
    if (!v3web_synth_open(rate_hz, std::clamp(polyphony, 16, 256), SYNTH_GAIN)) {
        error = "FluidSynth cannot start";
        return nullptr;
    }
    return std::make_unique<WebSynthOutput>();
}
