// sdl_backend.cpp -- the desktop backend: an SDL2 window that shows the
// emulated screen, and the host's mouse, keyboard and clock.
//
// The picture goes 8-bit indices -> RGBA (through the palette) at the
// window's width into one streaming texture, and from there in one step into
// the letterboxed 4:3 rectangle: as though each pixel were repeated by whole
// factors and the last, slightly shrinking step smoothed, so the pixels stay
// crisp at any window size. Only a window pixel that straddles two picture
// pixels mixes them.
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_layout.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/synth.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Owners of the SDL objects, so every way out of open() and close() frees them.
struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// The video subsystem, taken for as long as the window exists.
struct VideoSubsystem {
    bool started = false;
    bool start() {
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        return started;
    }
    // The window is the only part of SDL the program uses: with it goes the
    // whole library, so that nothing SDL holds is left at exit.
    void stop() {
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Quit();
        }
        started = false;
    }
    ~VideoSubsystem() { stop(); }
};

// The texture's layout of a colour: red, green, blue, alpha bytes in memory,
// which the renderers take as they are.
constexpr Uint32 TEXTURE_FORMAT = SDL_PIXELFORMAT_ABGR8888;

// The least time between two reads of the host's events.
constexpr int64_t PUMP_INTERVAL_US = 1000;

// Room the window manager's title bar and frame may take beside the window.
constexpr int DECORATION_ALLOWANCE = 48;

constexpr int LOGICAL_WIDTH = SDL_SCREEN_WIDTH;
constexpr int LOGICAL_HEIGHT_4_3 = 240;

// True when a key pressed with the right Alt key held typed a character that
// the key itself does not carry: the layout's AltGr level ('@' from AltGr-Q on
// a German keyboard), which is a character, not an Alt command. Right Alt as
// plain Alt types the key's own letter and stays an Alt key.
bool is_altgr_character(SDL_Scancode code, Uint16 mod, uint32_t character) {
    if (!(mod & KMOD_RALT) || (mod & KMOD_LALT) || character < 32 || character == 127) return false;
    const SDL_Keycode base = SDL_GetKeyFromScancode(code);
    if (character == static_cast<uint32_t>(base)) return false;
    if (base >= 'a' && base <= 'z' && character == static_cast<uint32_t>(base - 'a' + 'A'))
        return false;
    return true;
}

bool on_edge(int x, int y) {
    return x <= 0 || y <= 0 || x >= SDL_SCREEN_WIDTH - 1 || y >= SDL_SCREEN_HEIGHT - 1;
}

// The code points of a UTF-8 string (malformed bytes are skipped).
std::vector<uint32_t> decode_utf8(const char* text) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        int more = c < 0x80           ? 0
                   : (c >> 5) == 0x6  ? 1
                   : (c >> 4) == 0xE  ? 2
                   : (c >> 3) == 0x1E ? 3
                                      : -1;
        ++p;
        if (more < 0) continue;
        if (more > 0) c &= 0x3Fu >> more;
        bool good = true;
        for (int i = 0; i < more; ++i) {
            if ((*p & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (good) out.push_back(c);
    }
    return out;
}

class SdlBackend final : public HostBackend {
  public:
    SdlBackend() : counter_start_(SDL_GetPerformanceCounter()) {}
    ~SdlBackend() override { close(); }

    bool open(const HostOptions& options, std::string& error) override;
    void close() override;
    void close_window() override;
    void present(const HostPicture& picture) override;
    void poll_events(HostEventSink& sink) override;
    void wait_until(int64_t deadline_us) override;
    int64_t now_us() override;
    bool is_headless() const override { return false; }
    int audio_rate() const override { return audio_rate_; }
    void want_audio() override;
    bool rest_audio() override;
    void set_title(const std::string& title) override {
        if (window_ && !sdl_x11_lost()) SDL_SetWindowTitle(window_.get(), title.c_str());
    }

  private:
    void draw();
    bool ensure_layout(const SdlRect& rect);
    void fill_texture(int from, int to);
    SdlRect picture_rect(int area_w, int area_h) const;
    void handle_event(const SDL_Event& ev, HostEventSink& sink);
    void handle_key(const SDL_KeyboardEvent& key, HostEventSink& sink);
    void handle_window_event(const SDL_WindowEvent& event, HostEventSink& sink);
    void mouse_at_window(int wx, int wy, HostEventSink& sink);
    void send_mouse(int sx, int sy, HostEventSink& sink);
    void send_text(const std::vector<uint32_t>& chars, size_t from, HostEventSink& sink);
    void toggle_fullscreen();

    bool open_audio();
    bool open_device();
    void close_audio();

    VideoSubsystem video_;
    SDL_AudioDeviceID audio_device_ = 0;
    bool audio_tried_ = false;
    bool audio_subsystem_ = false;
    // Closed while all is silent (rest_audio), on a thread of its own.
    bool audio_resting_ = false;
    std::thread audio_closing_;
    int audio_rate_ = 0;
    WindowPtr window_;
    RendererPtr renderer_;
    // The picture as the window shows it (see ensure_layout), and the
    // picture's rows at the texture's width.
    TexturePtr scaled_;
    SdlRect layout_rect_;
    int layout_picture_w_ = 0, layout_picture_h_ = 0;
    int texture_w_ = 0;
    std::vector<SdlTap> column_taps_, row_taps_;
    std::vector<uint32_t> wide_rows_;
    int max_texture_w_ = 0, max_texture_h_ = 0;
    bool no_aspect_ = false;

    // The last picture shown, redrawn when the window changes and compared
    // with the next one so an unchanged screen costs nothing to "show".
    std::vector<uint8_t> pixels_;
    std::array<uint8_t, 768> palette_{};
    int picture_w_ = 0, picture_h_ = 0;
    bool dirty_ = false;
    // The picture rows that changed since the texture was last made: the
    // next draw makes only them (a window change, all of them).
    int fill_from_ = 0, fill_to_ = INT_MAX;
    bool layout_new_ = false;

    // Mouse: the position last handed to the core, and the last one that was
    // not on an edge (restored when the focus goes, so the view stops scrolling).
    int mouse_x_ = -1, mouse_y_ = -1;
    int inside_x_ = SDL_SCREEN_WIDTH / 2, inside_y_ = SDL_SCREEN_HEIGHT / 2;
    bool cursor_hidden_ = false;

    // A key press waits for the text event that SDL sends right after it, so
    // the two reach the core as one event.
    HostKeyEvent pending_key_;
    SDL_Scancode pending_code_ = SDL_SCANCODE_UNKNOWN;
    Uint16 pending_mod_ = 0;
    bool key_pending_ = false;
    // Window keys (Alt-Enter, Ctrl-F5) whose release must not reach the core.
    std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
    bool quit_sent_ = false;
    int64_t last_pump_us_ = INT64_MIN / 2;

    uint64_t counter_start_;
};

bool SdlBackend::open(const HostOptions& options, std::string& error) {
    if (window_) return true;
    no_aspect_ = options.no_aspect;
    // Alt-Tab away from full screen should leave the window where it is.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    const char* driver_asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool driver_given = driver_asked && *driver_asked;
    std::string where;
#if defined(__unix__) && !defined(__APPLE__)
    // Without an X or Wayland display SDL would fall back to an invisible
    // window; say so plainly instead. With only one of them named, only that
    // one is tried (sparing the user the other library's complaints).
    const char* x_display = SDL_getenv("DISPLAY");
    const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
    const bool have_x = x_display && *x_display;
    const bool have_wayland = wayland_display && *wayland_display;
    if (!driver_given) {
        if (!have_x && !have_wayland) {
            error = "cannot open a window: no display (DISPLAY is not set); run with --headless";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, have_x && have_wayland ? "" : have_x ? "x11" : "wayland");
        if (have_x && !have_wayland) where = std::string(" on display ") + x_display;
    }
#endif
    if (!video_.start()) {
        error = "cannot open a window" + where + ": " + SDL_GetError() + "; run with --headless";
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver_given && driver &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        error = "cannot open a window: no display was found; run with --headless";
        close();
        return false;
    }

    const int logical_h = no_aspect_ ? SDL_SCREEN_HEIGHT : LOGICAL_HEIGHT_4_3;
    int scale = options.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
        }
        scale =
            sdl_default_scale(usable.w, usable.h - DECORATION_ALLOWANCE, LOGICAL_WIDTH, logical_h);
    }

    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("V3MAPED", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   scale * LOGICAL_WIDTH, scale * logical_h, flags));
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_.get(), LOGICAL_WIDTH, logical_h);

    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        close();
        return false;
    }
    sdl_x11_watch(window_.get());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
        max_texture_w_ = info.max_texture_width;
        max_texture_h_ = info.max_texture_height;
    }

    // Without a card nothing sounds until the music driver makes an output
    // (want_audio): a device opened now would only cost its thread's
    // wake-ups and, at the end, the wait SDL gives its last buffer.
    if ((options.sb != "none" || !options.audio_out.empty()) && open_audio())
        SDL_PauseAudioDevice(audio_device_, 0);

    SDL_StartTextInput();
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderPresent(renderer_.get());
    return true;
}

// The device's thread pulls the mix of the sound card and the music.
void audio_callback(void*, Uint8* stream, int bytes) {
    host_audio_pull(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

// Opens the audio device, paused; without one the card plays on silently.
bool SdlBackend::open_audio() {
    if (audio_tried_) return audio_device_ != 0;
    audio_tried_ = true;
    // SDL's ALSA backend goes through the library this program links too;
    // its lines about a missing card would come before the program's own.
    synth_quiet_alsa_errors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "v3maped: no audio device (%s); playing silently\n", SDL_GetError());
        return false;
    }
    if (!open_device()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audio_subsystem_ = true;
    return true;
}

bool SdlBackend::open_device() {
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 256 frames (about 5 ms) a pull keep the card's latency within two blocks.
    want.samples = 256;
    want.callback = audio_callback;
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_device_ == 0) {
        std::fprintf(stderr, "v3maped: cannot open the audio device (%s); playing silently\n",
                     SDL_GetError());
        return false;
    }
    audio_rate_ = have.freq;
    return true;
}

void SdlBackend::want_audio() {
    // (A rest ends with the window gone too: the quit's boom plays out after it.)
    if (audio_resting_) {
        // Back from a rest: the device closing then is gone first.
        if (audio_closing_.joinable()) audio_closing_.join();
        audio_resting_ = false;
        if (!open_device()) {
            host_audio_lost_device();
            return;
        }
    } else if (!window_ || audio_tried_ || !open_audio()) {
        return;
    }
    host_audio_attach_device(audio_rate_);
    SDL_PauseAudioDevice(audio_device_, 0);
}

bool SdlBackend::rest_audio() {
    if (audio_device_ == 0 || audio_resting_) return false;
    // SDL lets a closing device's last buffer play out (about 10 ms) before
    // it returns; the program's thread does not wait for that.
    audio_closing_ = std::thread([device = audio_device_] { SDL_CloseAudioDevice(device); });
    audio_device_ = 0;
    audio_resting_ = true;
    return true;
}

void SdlBackend::close_audio() {
    if (audio_closing_.joinable()) audio_closing_.join();
    if (audio_device_ != 0) SDL_CloseAudioDevice(audio_device_);
    if (audio_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_device_ = 0;
    audio_tried_ = audio_resting_ = audio_subsystem_ = false;
}

void SdlBackend::close_window() {
    if (sdl_x11_lost()) {
        // The display is gone: nothing of it may be touched, so its objects
        // are left to the end of the process.
        static_cast<void>(scaled_.release());
        static_cast<void>(renderer_.release());
        static_cast<void>(window_.release());
        return;
    }
    if (cursor_hidden_) SDL_ShowCursor(SDL_ENABLE);
    cursor_hidden_ = false;
    scaled_.reset();
    renderer_.reset();
    window_.reset();
}

void SdlBackend::close() {
    close_audio();
    close_window();
    if (sdl_x11_lost())
        video_.started = false; // SDL's end would reach the display
    else
        video_.stop();
}

SdlRect SdlBackend::picture_rect(int area_w, int area_h) const {
    if (no_aspect_ && picture_w_ > 0 && picture_h_ > 0)
        return sdl_fit_rect(area_w, area_h, picture_w_, picture_h_);
    if (no_aspect_) return sdl_fit_rect(area_w, area_h, SDL_SCREEN_WIDTH, SDL_SCREEN_HEIGHT);
    return sdl_fit_rect(area_w, area_h, 4, 3);
}

void SdlBackend::present(const HostPicture& picture) {
    if (!window_ || sdl_x11_lost() || !picture.pixels || !picture.palette_rgb ||
        picture.width <= 0 || picture.height <= 0)
        return;
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (!dirty_ && picture.width == picture_w_ && picture.height == picture_h_ &&
        std::memcmp(palette_.data(), picture.palette_rgb, palette_.size()) == 0) {
        // The same picture but for some rows: only the rows from the first
        // to the last that changed are made again.
        const auto w = static_cast<size_t>(picture.width);
        int first = 0, last = picture.height - 1;
        while (first <= last &&
               std::memcmp(pixels_.data() + first * w, picture.pixels + first * w, w) == 0)
            ++first;
        if (first > last) return;
        while (std::memcmp(pixels_.data() + last * w, picture.pixels + last * w, w) == 0) --last;
        std::memcpy(pixels_.data() + first * w, picture.pixels + first * w, (last - first + 1) * w);
        fill_from_ = first;
        fill_to_ = last;
        draw();
        return;
    }
    pixels_.assign(picture.pixels, picture.pixels + count);
    std::memcpy(palette_.data(), picture.palette_rgb, palette_.size());
    picture_w_ = picture.width;
    picture_h_ = picture.height;
    draw();
}

// The layout of the picture in the rectangle: the texture has a row for
// each window row (a picture row, or the mix of two where the window row
// straddles them) and a column for each window column, or just the picture's
// columns when the rectangle is a whole multiple of them (the renderer then
// repeats each by that factor). Drawn with the nearest filter in one copy.
bool SdlBackend::ensure_layout(const SdlRect& rect) {
    if (scaled_ && rect.w == layout_rect_.w && rect.h == layout_rect_.h &&
        picture_w_ == layout_picture_w_ && picture_h_ == layout_picture_h_)
        return true;
    scaled_.reset();
    layout_rect_ = rect;
    layout_picture_w_ = picture_w_;
    layout_picture_h_ = picture_h_;
    texture_w_ = rect.w >= picture_w_ && rect.w % picture_w_ == 0 ? picture_w_ : rect.w;
    sdl_sharp_taps(picture_w_, texture_w_, column_taps_);
    sdl_sharp_taps(picture_h_, rect.h, row_taps_);
    wide_rows_.resize(static_cast<size_t>(texture_w_) * static_cast<size_t>(picture_h_));
    scaled_.reset(SDL_CreateTexture(renderer_.get(), TEXTURE_FORMAT, SDL_TEXTUREACCESS_STREAMING,
                                    texture_w_, rect.h));
    if (!scaled_) return false;
    layout_new_ = true;
    SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeNearest);
    // Every texel is opaque: nothing to blend with what lies under it.
    SDL_SetTextureBlendMode(scaled_.get(), SDL_BLENDMODE_NONE);
    return true;
}

namespace {

// The mix of two colours, `weight` of 256 of the first.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t other = 256 - weight;
    const uint32_t red_blue = ((a & 0xFF00FFu) * weight + (b & 0xFF00FFu) * other) >> 8;
    const uint32_t green = ((a & 0x00FF00u) * weight + (b & 0x00FF00u) * other) >> 8;
    return 0xFF000000u | (red_blue & 0xFF00FFu) | (green & 0x00FF00u);
}

// The mix of two rows of `width` colours, as mix() does it, eight colours
// at a time: each byte is (a * weight + b * (256 - weight)) / 256, rounded
// down, and opaque stays opaque.
void mix_rows(const uint32_t* a, const uint32_t* b, uint32_t* out, int width, uint32_t weight) {
    using Bytes = uint8_t __attribute__((vector_size(32)));
    using Wide = uint16_t __attribute__((vector_size(64)));
    const auto w = static_cast<uint16_t>(weight), other = static_cast<uint16_t>(256 - weight);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        Bytes va, vb;
        std::memcpy(&va, a + x, sizeof va);
        std::memcpy(&vb, b + x, sizeof vb);
        const Wide sum =
            __builtin_convertvector(va, Wide) * w + __builtin_convertvector(vb, Wide) * other;
        const Bytes mixed = __builtin_convertvector(sum >> 8, Bytes);
        std::memcpy(out + x, &mixed, sizeof mixed);
    }
    for (; x < width; ++x) out[x] = mix(a[x], b[x], weight);
}

} // namespace

void SdlBackend::fill_texture(int from, int to) {
    std::array<uint32_t, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t r = palette_[i * 3], g = palette_[i * 3 + 1], b = palette_[i * 3 + 2];
        colours[i] =
            0xFF000000u | (TEXTURE_FORMAT == SDL_PIXELFORMAT_ABGR8888 ? b << 16 | g << 8 | r
                                                                      : r << 16 | g << 8 | b);
    }
    // The picture's rows at the texture's width, once each.
    from = std::max(from, 0);
    to = std::min(to, picture_h_ - 1);
    const int width = texture_w_;
    const SdlTap* taps = column_taps_.data();
    for (int y = from; y <= to; ++y) {
        uint32_t* row = wide_rows_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint8_t* src = pixels_.data() + static_cast<size_t>(y) * picture_w_;
        if (width == picture_w_) {
            for (int x = 0; x < width; ++x) row[x] = colours[src[x]];
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const SdlTap t = taps[x];
            row[x] = t.weight == 256 ? colours[src[t.cell]]
                                     : mix(colours[src[t.cell]], colours[src[t.cell + 1]],
                                           static_cast<uint32_t>(t.weight));
        }
    }
    // The texture's rows that show any of them (a mixed row also shows the
    // row before or after, unchanged and still at hand).
    const auto touches = [&](const SdlTap& t) {
        return t.cell + (t.weight < 256 ? 1 : 0) >= from && t.cell <= to;
    };
    int top = 0, bottom = layout_rect_.h - 1;
    while (top <= bottom && !touches(row_taps_[static_cast<size_t>(top)])) ++top;
    while (bottom >= top && !touches(row_taps_[static_cast<size_t>(bottom)])) --bottom;
    if (top > bottom) return;
    void* texels = nullptr;
    int pitch = 0;
    const SDL_Rect rows{0, top, width, bottom - top + 1};
    if (SDL_LockTexture(scaled_.get(), &rows, &texels, &pitch) != 0) return;
    const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint32_t);
    for (int y = top; y <= bottom; ++y) {
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) +
                                        static_cast<size_t>(y - top) * static_cast<size_t>(pitch));
        const SdlTap t = row_taps_[static_cast<size_t>(y)];
        const uint32_t* a = wide_rows_.data() + static_cast<size_t>(t.cell) * width;
        if (t.weight == 256) {
            std::memcpy(out, a, row_bytes);
            continue;
        }
        mix_rows(a, a + width, out, width, static_cast<uint32_t>(t.weight));
    }
    SDL_UnlockTexture(scaled_.get());
}

void SdlBackend::draw() {
    dirty_ = false;
    if (!renderer_ || picture_w_ <= 0) return;
    SDL_Renderer* renderer = renderer_.get();
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    const SdlRect rect = picture_rect(out_w, out_h);
    if (!ensure_layout(rect)) return;
    // A new texture (the window's size changed) is made whole.
    if (layout_new_) {
        fill_from_ = 0;
        fill_to_ = INT_MAX;
        layout_new_ = false;
    }
    fill_texture(fill_from_, fill_to_);
    fill_from_ = 0;
    fill_to_ = INT_MAX;
    // Only the bars beside the picture are cleared; the picture covers the rest.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    const SDL_Rect bars[2] = {
        rect.w < out_w ? SDL_Rect{0, 0, rect.x, out_h} : SDL_Rect{0, 0, out_w, rect.y},
        rect.w < out_w ? SDL_Rect{rect.x + rect.w, 0, out_w - rect.x - rect.w, out_h}
                       : SDL_Rect{0, rect.y + rect.h, out_w, out_h - rect.y - rect.h}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
    const SDL_Rect dest{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderCopy(renderer, scaled_.get(), nullptr, &dest);
    SDL_RenderPresent(renderer);
}

void SdlBackend::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
}

void SdlBackend::send_mouse(int sx, int sy, HostEventSink& sink) {
    if (!on_edge(sx, sy)) {
        inside_x_ = sx;
        inside_y_ = sy;
    }
    if (sx == mouse_x_ && sy == mouse_y_) return;
    mouse_x_ = sx;
    mouse_y_ = sy;
    sink.mouse_moved(sx, sy);
}

void SdlBackend::mouse_at_window(int wx, int wy, HostEventSink& sink) {
    int win_w = 0, win_h = 0;
    SDL_GetWindowSize(window_.get(), &win_w, &win_h);
    const SdlRect rect = picture_rect(win_w, win_h);
    // The host's pointer is hidden over the picture (the program draws its
    // own) and shown over the bars and outside.
    const bool over = wx >= rect.x && wy >= rect.y && wx < rect.x + rect.w && wy < rect.y + rect.h;
    if (over != cursor_hidden_) {
        SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        cursor_hidden_ = over;
    }
    int sx = 0, sy = 0;
    sdl_window_to_screen(rect, wx, wy, sx, sy);
    send_mouse(sx, sy, sink);
}

void SdlBackend::send_text(const std::vector<uint32_t>& chars, size_t from, HostEventSink& sink) {
    // Text that no key press of ours carried (an input method, a compose
    // sequence) arrives as characters of key 0, pressed and released, and
    // without Ctrl or Alt: there is no key to make a command of.
    const SDL_Keymod mod = SDL_GetModState();
    for (size_t i = from; i < chars.size(); ++i) {
        HostKeyEvent event;
        event.shift = (mod & KMOD_SHIFT) != 0;
        event.character = chars[i];
        sink.key(event);
        event.down = false;
        event.character = 0;
        sink.key(event);
    }
}

void SdlBackend::handle_key(const SDL_KeyboardEvent& key, HostEventSink& sink) {
    const SDL_Scancode code = key.keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES) return;
    const Uint16 mod = key.keysym.mod;
    if (key.type == SDL_KEYUP && swallowed_[code]) {
        swallowed_[code] = false;
        return;
    }
    if (key.type == SDL_KEYDOWN) {
        // The window's own keys never reach the program, release included.
        const bool alt_enter = code == SDL_SCANCODE_RETURN && (mod & KMOD_ALT);
        const bool ctrl_f5 = code == SDL_SCANCODE_F5 && (mod & KMOD_CTRL);
        if (alt_enter || ctrl_f5) {
            const bool again = swallowed_[code];
            swallowed_[code] = true;
            if (again) return; // held: one toggle, one screenshot
            if (alt_enter)
                toggle_fullscreen();
            else
                sink.screenshot();
            return;
        }
        if (swallowed_[code]) return; // still held after its modifier went
    }
    const SdlPcKey pc = sdl_pc_key(code);
    HostKeyEvent event;
    event.scancode = pc.scancode;
    event.extended = pc.extended;
    event.down = key.type == SDL_KEYDOWN;
    event.shift = (mod & KMOD_SHIFT) != 0;
    event.ctrl = (mod & KMOD_CTRL) != 0;
    event.alt = (mod & KMOD_ALT) != 0;
    if (event.down) {
        // Held until the next event shows whether a character comes with it;
        // a key the PC lacks only counts when it types something.
        pending_key_ = event;
        pending_code_ = code;
        pending_mod_ = mod;
        key_pending_ = true;
        return;
    }
    if (pc.scancode != 0) sink.key(event);
}

void SdlBackend::handle_window_event(const SDL_WindowEvent& event, HostEventSink& sink) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        dirty_ = true;
        break;
    case SDL_WINDOWEVENT_LEAVE: {
        // Where the pointer left: pushing it out through a side holds that
        // edge (so the view scrolls), as on a full screen.
        int gx = 0, gy = 0, win_x = 0, win_y = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window_.get(), &win_x, &win_y);
        mouse_at_window(gx - win_x, gy - win_y, sink);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (mouse_x_ >= 0 && on_edge(mouse_x_, mouse_y_)) send_mouse(inside_x_, inside_y_, sink);
        swallowed_.fill(false);
        sink.focus_lost();
        break;
    default:
        break;
    }
}

void SdlBackend::handle_event(const SDL_Event& ev, HostEventSink& sink) {
    if (key_pending_) {
        key_pending_ = false;
        if (ev.type == SDL_TEXTINPUT) {
            const std::vector<uint32_t> chars = decode_utf8(ev.text.text);
            if (!chars.empty()) pending_key_.character = chars[0];
            // AltGr comes as right Alt (and, on some systems, left Ctrl too).
            if (is_altgr_character(pending_code_, pending_mod_, pending_key_.character))
                pending_key_.alt = pending_key_.ctrl = false;
            if (pending_key_.scancode != 0 || pending_key_.character != 0) sink.key(pending_key_);
            send_text(chars, 1, sink);
            return;
        }
        if (pending_key_.scancode != 0) sink.key(pending_key_);
    }
    switch (ev.type) {
    case SDL_QUIT:
        // Closing the last window comes as a window event and as SDL_QUIT.
        if (!quit_sent_) sink.quit();
        quit_sent_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            if (!quit_sent_) sink.quit();
            quit_sent_ = true;
        } else {
            handle_window_event(ev.window, sink);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handle_key(ev.key, sink);
        break;
    case SDL_TEXTINPUT:
        send_text(decode_utf8(ev.text.text), 0, sink);
        break;
    case SDL_MOUSEMOTION:
        mouse_at_window(ev.motion.x, ev.motion.y, sink);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = -1;
        if (ev.button.button == SDL_BUTTON_LEFT) button = 0;
        if (ev.button.button == SDL_BUTTON_RIGHT) button = 1;
        if (ev.button.button == SDL_BUTTON_MIDDLE) button = 2;
        if (button < 0) break;
        mouse_at_window(ev.button.x, ev.button.y, sink);
        sink.mouse_button(button, ev.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_RENDER_DEVICE_RESET:
        // Every texture went with the device; they are made again.
        scaled_.reset();
        dirty_ = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
        dirty_ = true;
        break;
    default:
        break;
    }
}

void SdlBackend::poll_events(HostEventSink& sink) {
    if (!window_) return;
    if (sdl_x11_lost()) {
        // The run is ending on the display's error: nothing more comes from
        // the window, and a wait for a key there ends at once.
        sink.quit();
        return;
    }
    quit_sent_ = false;
    // The host's events are read at most once a millisecond (the program
    // polls many times a frame, and each read costs a few calls on the X
    // connection), then the queue is taken whole. The end-of-poll markers
    // that SDL's own waits leave in the queue are passed over.
    if (const int64_t now = now_us(); now - last_pump_us_ >= PUMP_INTERVAL_US) {
        SDL_PumpEvents();
        last_pump_us_ = now;
    }
    SDL_Event ev;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        if (ev.type != SDL_POLLSENTINEL) handle_event(ev, sink);
    if (key_pending_) {
        key_pending_ = false;
        if (pending_key_.scancode != 0) sink.key(pending_key_);
    }
    if (dirty_) draw();
}

void SdlBackend::wait_until(int64_t deadline_us) {
    if (!window_ || sdl_x11_lost()) {
        for (int64_t left = deadline_us - now_us(); left > 0; left = deadline_us - now_us())
            SDL_Delay(static_cast<Uint32>((left + 999) / 1000));
        return;
    }
    // Sleeps in the event queue: an event ends the wait early, and rounding up
    // to whole milliseconds means no spinning through the last fraction.
    for (int64_t left = deadline_us - now_us(); left > 0; left = deadline_us - now_us()) {
        const int ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1000000));
        if (SDL_WaitEventTimeout(nullptr, ms)) return;
    }
}

int64_t SdlBackend::now_us() {
    const uint64_t ticks = SDL_GetPerformanceCounter() - counter_start_;
    const uint64_t freq = SDL_GetPerformanceFrequency();
    // Split so that ticks * 1000000 cannot overflow on a long uptime.
    return static_cast<int64_t>(ticks / freq * 1000000 + ticks % freq * 1000000 / freq);
}

} // namespace

std::unique_ptr<HostBackend> host_make_window_backend() {
    return std::make_unique<SdlBackend>();
}
