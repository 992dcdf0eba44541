// present_log.cpp -- a library that bench/window.sh preloads into both the
// program and the bare one: it lets every SDL_RenderPresent through and,
// at the end of the process, writes the time of each one (milliseconds
// since the library was loaded, one a line) to the file named by
// PRESENT_LOG. The idle figure compares the two over the same stretch of
// time with as many pictures shown.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point loaded = Clock::now();
std::array<float, 1 << 16> times;
std::atomic<size_t> count{0};

struct WriteAtExit {
    ~WriteAtExit() {
        const char* path = std::getenv("PRESENT_LOG");
        if (!path || !*path) return;
        FILE* f = std::fopen(path, "w");
        if (!f) return;
        const size_t n = std::min(count.load(), times.size());
        for (size_t i = 0; i < n; i++) std::fprintf(f, "%.2f\n", static_cast<double>(times[i]));
        std::fclose(f);
    }
} write_at_exit;

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const auto next = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    next(renderer);
    const size_t i = count.fetch_add(1);
    if (i < times.size())
        times[i] = std::chrono::duration<float, std::milli>(Clock::now() - loaded).count();
}
