// window.cpp -- the cost of showing a frame in the window (run by
// bench/window.sh under Xvfb): the SDL backend's present of a changed
// 320 x 200 picture at scale 4 (1280 x 960), beside a bare SDL program's
// present of the same frames into a window of that size, in turn.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/backend.h"

namespace {

constexpr int WIDTH = 1280, HEIGHT = 960;

std::array<uint8_t, 64000> picture;
std::array<uint8_t, 768> palette_rgb;

void next_picture(int frame) {
    for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<uint8_t>(i + frame);
}

bool have_display(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    state.SkipWithError("no DISPLAY (bench/window.sh runs this under Xvfb)");
    return false;
}

struct NoEvents final : HostEventSink {
    void key(const HostKeyEvent&) override {}
    void mouse_moved(int, int) override {}
    void mouse_button(int, bool) override {}
    void quit() override {}
    void focus_lost() override {}
    void screenshot() override {}
};

// The bare program's way: a palette lookup into a 320 x 200 streaming
// texture, clear, one scaled copy, present.
struct Bare {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::array<uint32_t, 256> palette{};
    std::array<uint32_t, 64000> rgba{};
    bool open() {
        window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH,
                                  HEIGHT, 0);
        renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, 320, 200)
                           : nullptr;
        for (int i = 0; i < 256; i++)
            palette[static_cast<size_t>(i)] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i);
        return texture != nullptr;
    }
    void present() {
        for (size_t i = 0; i < picture.size(); i++) rgba[i] = palette[picture[i]];
        SDL_UpdateTexture(texture, nullptr, rgba.data(), 320 * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    ~Bare() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

// Each iteration shows one new frame both ways, in turn, so that a change of
// the machine's load touches both alike; the time is the window's, and the
// counters give both and their ratio.
void BM_WindowPresentBesideBare(benchmark::State& state) {
    if (!have_display(state)) return;
    std::unique_ptr<HostBackend> backend = host_make_window_backend();
    HostOptions options;
    options.scale = 4;
    std::string error;
    if (!backend->open(options, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 768; i++) palette_rgb[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    double bare_s = 0, window_s = 0;
    {
        Bare bare;
        if (!bare.open()) {
            state.SkipWithError("the bare window did not open");
            return;
        }
        NoEvents sink;
        using clock = std::chrono::steady_clock;
        int frame = 0;
        for (auto _ : state) {
            next_picture(frame++);
            const auto t0 = clock::now();
            bare.present();
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            const auto t1 = clock::now();
            backend->present({320, 200, picture.data(), palette_rgb.data()});
            backend->poll_events(sink);
            const auto t2 = clock::now();
            bare_s += std::chrono::duration<double>(t1 - t0).count();
            const double w = std::chrono::duration<double>(t2 - t1).count();
            window_s += w;
            state.SetIterationTime(w);
        }
    }
    backend->close();
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare_s / n * 1000;
    state.counters["window_ms"] = window_s / n * 1000;
    state.counters["ratio"] = bare_s > 0 ? window_s / bare_s : 0;
}
BENCHMARK(BM_WindowPresentBesideBare)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
