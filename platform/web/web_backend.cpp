// web_backend.cpp -- the backend in a web browser: the picture goes into the
// page's canvas, input comes from the page's events, and every wait hands
// control back to the browser's event loop (the program's own loops run
// unchanged, the page stays responsive). The sound card's output goes to Web
// Audio. The page's side of all this is v3web.js (Module.v3web).
#include "platform/audio.h"
#include "platform/backend.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// ------------------------------------------------------------ the page's side

// clang-format off
EM_JS(void, v3web_open, (int no_aspect, const char* shots_dir), {
    Module.v3web.open(no_aspect != 0, UTF8ToString(shots_dir));
});
EM_JS(void, v3web_close, (), { Module.v3web.close(); });
// A picture shown: RGBA pixels, or null when it is the one shown before.
EM_JS(void, v3web_present, (const uint8_t* rgba, int width, int height), {
    Module.v3web.present(rgba, width, height);
});
EM_JS(int, v3web_take_event, (int32_t* fields), {
    return Module.v3web.takeEvent(fields >> 2);
});
// Hands control to the browser for up to `ms` milliseconds (less when an
// event arrives); resumes from the browser's event loop.
EM_JS(void, v3web_sleep, (double ms), {
    Asyncify.handleSleep(function(wakeUp) { Module.v3web.sleep(ms, wakeUp); });
});
// The screenshot key's picture has been written: the page downloads it.
EM_JS(void, v3web_screenshot_taken, (), { Module.v3web.screenshotTaken(); });
// The window's title: the page's title, and a leading '*' (edits not yet
// saved) makes the browser ask before the tab is closed or reloaded.
EM_JS(void, v3web_set_title, (const char* title), {
    Module.v3web.setTitle(UTF8ToString(title));
});
EM_JS(int, v3web_audio_rate, (), { return Module.v3web.audioRate(); });
EM_JS(void, v3web_audio_push, (const int16_t* stereo, int frames), {
    Module.v3web.audioPush(stereo >> 1, frames);
});
// clang-format on

namespace {

constexpr int64_t YIELD_EVERY_US = 40000;     // the longest the page goes without a turn
constexpr int AUDIO_CHUNK_FRAMES = 512;       // rendered at a time
constexpr int64_t AUDIO_CATCH_UP_US = 250000; // at most this much rendered at once
constexpr int EVENT_FIELDS = 8;

// The browser's C library starts with a umask that makes every new file
// unreadable, even to the program itself; set before main, for the headless
// runs too.
const bool umask_set = (umask(022), true);

enum WebEvent { NONE, KEY, MOUSE_MOVE, MOUSE_BUTTON, QUIT, FOCUS_LOST, SCREENSHOT };

class WebBackend final : public HostBackend {
  public:
    bool open(const HostOptions& options, std::string&) override {
        v3web_open(options.no_aspect ? 1 : 0, options.shots_dir.c_str());
        audio_rate_ = v3web_audio_rate();
        audio_start_us_ = now_us();
        last_yield_us_ = audio_start_us_;
        return true;
    }

    void close() override { v3web_close(); }

    void set_title(const std::string& title) override { v3web_set_title(title.c_str()); }

    void present(const HostPicture& picture) override {
        const size_t count = static_cast<size_t>(picture.width) * picture.height;
        if (picture.width == width_ && picture.height == height_ &&
            std::equal(picture.pixels, picture.pixels + count, pixels_.begin()) &&
            std::equal(picture.palette_rgb, picture.palette_rgb + 768, palette_.begin())) {
            v3web_present(nullptr, width_, height_); // counted, not drawn again
            return;
        }
        width_ = picture.width;
        height_ = picture.height;
        pixels_.assign(picture.pixels, picture.pixels + count);
        std::copy_n(picture.palette_rgb, 768, palette_.begin());
        rgba_.resize(count * 4);
        for (size_t i = 0; i < count; i++) {
            const uint8_t* c = &palette_[static_cast<size_t>(pixels_[i]) * 3];
            rgba_[4 * i] = c[0];
            rgba_[4 * i + 1] = c[1];
            rgba_[4 * i + 2] = c[2];
            rgba_[4 * i + 3] = 255;
        }
        v3web_present(rgba_.data(), width_, height_);
    }

    void poll_events(HostEventSink& sink) override {
        pump_audio();
        // A program busy with work that does not wait still lets the page
        // draw and take input now and then.
        if (now_us() - last_yield_us_ >= YIELD_EVERY_US) sleep_ms(0);
        std::array<int32_t, EVENT_FIELDS> f{};
        while (int type = v3web_take_event(f.data())) {
            switch (type) {
            case KEY: {
                HostKeyEvent event;
                event.scancode = static_cast<uint8_t>(f[0]);
                event.extended = f[1] != 0;
                event.down = f[2] != 0;
                event.shift = f[3] != 0;
                event.ctrl = f[4] != 0;
                event.alt = f[5] != 0;
                event.character = static_cast<uint32_t>(f[6]);
                sink.key(event);
                break;
            }
            case MOUSE_MOVE:
                sink.mouse_moved(f[0], f[1]);
                break;
            case MOUSE_BUTTON:
                sink.mouse_button(f[0], f[1] != 0);
                break;
            case QUIT:
                sink.quit();
                break;
            case FOCUS_LOST:
                sink.focus_lost();
                break;
            case SCREENSHOT:
                sink.screenshot();
                v3web_screenshot_taken();
                break;
            default:
                break;
            }
        }
    }

    void wait_until(int64_t deadline_us) override {
        pump_audio();
        const int64_t now = now_us();
        // Even a wait that is already over gives the page its turn when the
        // program has kept it long enough.
        if (deadline_us <= now && now - last_yield_us_ < YIELD_EVERY_US) return;
        sleep_ms(static_cast<double>(std::max<int64_t>(deadline_us - now, 0)) / 1000.0);
        pump_audio();
    }

    int64_t now_us() override { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }
    bool is_headless() const override { return false; }
    int audio_rate() const override { return audio_rate_; }

  private:
    void sleep_ms(double ms) {
        v3web_sleep(ms);
        last_yield_us_ = now_us();
    }

    // The page's clock is the audio clock: what it says is due is rendered
    // (running the sound card and its interrupts) and handed to Web Audio,
    // which plays it once the page has had its first click or key.
    void pump_audio() {
        if (audio_rate_ <= 0 || pumping_) return;
        pumping_ = true;
        const int64_t now = now_us() - audio_start_us_;
        int64_t due = now * audio_rate_ / 1000000 - audio_frames_;
        const int64_t most = AUDIO_CATCH_UP_US * audio_rate_ / 1000000;
        if (due > most) { // after a long stall the card goes on from now
            audio_frames_ += due - most;
            due = most;
        }
        while (due > 0) {
            const int n = static_cast<int>(std::min<int64_t>(due, AUDIO_CHUNK_FRAMES));
            host_audio_pull(audio_.data(), n);
            v3web_audio_push(audio_.data(), n);
            audio_frames_ += n;
            due -= n;
        }
        pumping_ = false;
    }

    std::vector<uint8_t> pixels_, rgba_;
    std::array<uint8_t, 768> palette_{};
    int width_ = 0, height_ = 0;
    int64_t last_yield_us_ = 0;
    int audio_rate_ = 0;
    int64_t audio_start_us_ = 0;
    int64_t audio_frames_ = 0;
    bool pumping_ = false;
    std::array<int16_t, AUDIO_CHUNK_FRAMES * 2> audio_{};
};

} // namespace

std::unique_ptr<HostBackend> host_make_window_backend() {
    return std::make_unique<WebBackend>();
}
