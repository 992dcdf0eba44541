// bare_sdl.cpp -- the yardstick for the window's figures: the least an SDL
// program does to show 320 x 200 palette frames in a window of the given
// size (a palette lookup into a 320 x 200 streaming texture, clear, one
// scaled copy, present), paced at the given rate, then it ends.
//
//   bare_sdl FRAMES FPS WIDTH HEIGHT   (FPS may have a fraction)
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1;
    const double fps = argc > 2 ? std::atof(argv[2]) : 70;
    const int width = argc > 3 ? std::atoi(argv[3]) : 1280;
    const int height = argc > 4 ? std::atoi(argv[4]) : 960;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                    : nullptr;
    if (!texture) return 1;
    static std::array<uint8_t, 64000> picture;
    static std::array<uint32_t, 64000> rgba;
    std::array<uint32_t, 256> palette;
    for (int i = 0; i < 256; i++) palette[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i);
    const auto period = static_cast<Uint64>(static_cast<double>(SDL_GetPerformanceFrequency()) /
                                            (fps > 0 ? fps : 70));
    Uint64 next = SDL_GetPerformanceCounter();
    for (int f = 0; f < frames; f++) {
        for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<uint8_t>(i + f);
        for (size_t i = 0; i < picture.size(); i++) rgba[i] = palette[picture[i]];
        SDL_UpdateTexture(texture, nullptr, rgba.data(), 320 * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        next += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (fps > 0 && now < next)
            SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
