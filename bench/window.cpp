// window.cpp -- the cost of showing a frame in the window (run by
// bench/window.sh under Xvfb): the SDL backend's present of a changed
// 320 x 200 picture at scale 4 (1280 x 960), beside a bare SDL program's
// present of the same frames into a window of that size (a palette lookup
// into a 320 x 200 streaming texture, clear, one scaled copy, present).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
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

void BM_BarePresent(benchmark::State& state) {
    if (!have_display(state) || SDL_Init(SDL_INIT_VIDEO) != 0) return;
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH, HEIGHT, 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, 320, 200);
    std::array<uint32_t, 256> palette;
    for (int i = 0; i < 256; i++) palette[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i);
    static std::array<uint32_t, 64000> rgba;
    int frame = 0;
    for (auto _ : state) {
        next_picture(frame++);
        for (size_t i = 0; i < picture.size(); i++) rgba[i] = palette[picture[i]];
        SDL_UpdateTexture(texture, nullptr, rgba.data(), 320 * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_BarePresent)->Unit(benchmark::kMillisecond);

struct NoEvents final : HostEventSink {
    void key(const HostKeyEvent&) override {}
    void mouse_moved(int, int) override {}
    void mouse_button(int, bool) override {}
    void quit() override {}
    void focus_lost() override {}
    void screenshot() override {}
};

void BM_WindowPresent(benchmark::State& state) {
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
    NoEvents sink;
    int frame = 0;
    for (auto _ : state) {
        next_picture(frame++);
        backend->present({320, 200, picture.data(), palette_rgb.data()});
        backend->poll_events(sink);
    }
    backend->close();
}
BENCHMARK(BM_WindowPresent)->Unit(benchmark::kMillisecond);

} // namespace
