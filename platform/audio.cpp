// audio.cpp -- the audio clock: the sound card played by the clock (or, with
// a device, as fast as the device takes its output), its samples resampled to
// the output rate, the music added, sent to the device and to the
// --audio-out WAV file.
#include "platform/audio.h"
#include "platform/bytes.h"
#include "platform/irq.h"
#include "platform/resample.h"
#include "platform/sb16.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr int DEFAULT_RATE = 44100;
constexpr int64_t US_PER_SECOND = 1000000;
constexpr int CARD_PIECE = 512;   // card samples played at a time by the clock
constexpr int PULL_PIECE = 64;    // ... and for a device (under 3 ms ahead of it)
constexpr int FIFO_SIZE = 4096;   // card samples waiting for the resampler
constexpr int CHUNK_FRAMES = 512; // output frames mixed at a time
// After this many silent card samples the converter's memory holds nothing
// but silence, so more silence comes out as silence without it.
constexpr int64_t SILENCE_SETTLED = 256;
constexpr int WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_DATA_MAX = 0xFFFF0000u;
// The card and the music each get half of the output's range, so that a card
// at full scale together with music at full scale never clips.
constexpr int MIX_SHIFT_DIVISOR = 2;

struct AudioOut {
    bool begun = false;
    bool consumed = false; // a device or a WAV file takes the output
    int rate = DEFAULT_RATE;
    int64_t frames = 0; // output frames made
    // The card's clock: samples played since the origin at its current rate.
    int card_rate = 0;
    int64_t card_origin_us = 0;
    int64_t card_played = 0;
    // Card samples not yet resampled.
    std::array<float, FIFO_SIZE> fifo{};
    int fifo_start = 0, fifo_end = 0;
    HostResamplerPtr resampler;
    // Silent card samples in a row given to the converter (or passed by it),
    // and the fraction of an output frame that silence passed by has left.
    int64_t silent_run = 0;
    double silent_carry = 0;
    FILE* wav = nullptr;
    uint32_t wav_data_bytes = 0;
    // The device closed while all is silent: the clock runs the card, whose
    // silence is passed over until a sample that is not (`wake`) waits.
    bool resting = false;
    bool wake = false;
};
AudioOut out;
std::atomic<HostMusicSource> music{nullptr};
std::atomic<int> rate_hz{DEFAULT_RATE};
std::atomic<bool> device_pulls{false};
// Output frames in a row that the device was given silence with the card's
// converter settled: nothing it holds is still to be heard.
std::atomic<int64_t> quiet_frames{0};
std::atomic<bool> resting{false}; // out.resting, for a look without the lock
// Held while output is made and while the output begins or ends: the
// device's thread and the main flow never make it at once.
std::recursive_mutex render_lock;
bool rendering = false; // a handler that polls does not render inside itself

void write_wav_header() {
    std::array<uint8_t, WAV_HEADER_BYTES> h{};
    const uint32_t rate = static_cast<uint32_t>(out.rate);
    std::copy_n("RIFF", 4, h.begin());
    le_put32(&h[4], 36 + out.wav_data_bytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    le_put32(&h[16], 16);
    h[20] = 1; // PCM
    h[22] = 2; // stereo
    le_put32(&h[24], rate);
    le_put32(&h[28], rate * 4);
    h[32] = 4;
    h[34] = 16;
    std::copy_n("data", 4, h.begin() + 36);
    le_put32(&h[40], out.wav_data_bytes);
    std::fseek(out.wav, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), out.wav);
    std::fseek(out.wav, 0, SEEK_END);
}

// Lets the card play up to `samples` samples (it stops at a block's end),
// keeping them for the resampler when the output is consumed. The card's
// interrupt is raised at the block end it reports, before any later sample
// is played, so the handler refills what plays next. Returns the count.
int play_card(int samples) {
    std::array<int16_t, CARD_PIECE> piece;
    if (out.fifo_start > 0 && out.fifo_end + samples > FIFO_SIZE) {
        std::copy(out.fifo.begin() + out.fifo_start, out.fifo.begin() + out.fifo_end,
                  out.fifo.begin());
        out.fifo_end -= out.fifo_start;
        out.fifo_start = 0;
    }
    samples = std::min({samples, CARD_PIECE, FIFO_SIZE - out.fifo_end});
    if (samples <= 0) return 0;
    int vector = -1;
    const int n = sb_play(out.consumed ? piece.data() : nullptr, samples, vector);
    out.card_played += n;
    if (out.consumed) {
        constexpr float TO_FLOAT = 1.0f / 32768.0f;
        float* dest = out.fifo.data() + out.fifo_end;
        for (int i = 0; i < n; i++)
            dest[i] = static_cast<float>(piece[static_cast<size_t>(i)]) * TO_FLOAT;
        out.fifo_end += n;
    }
    if (vector >= 0) host_raise_interrupt(vector);
    return n;
}

// The card's rate now; a change starts its clock afresh from `now_us`.
int card_rate_at(int64_t now_us) {
    const int rate = sb_rate_hz();
    if (rate != out.card_rate) {
        out.card_rate = rate;
        out.card_origin_us = now_us;
        out.card_played = 0;
    }
    return rate;
}

// Plays the card for as long as the clock at `now_us` says is due; false
// when it stopped early because the resampler's queue is full.
bool run_card_until(int64_t now_us) {
    for (;;) {
        const int rate = card_rate_at(now_us);
        const int64_t due = (now_us - out.card_origin_us) * rate / US_PER_SECOND - out.card_played;
        if (due <= 0) return true;
        if (play_card(static_cast<int>(std::min<int64_t>(due, CARD_PIECE))) == 0) return false;
    }
}

// Makes up to `frames` (at most CHUNK_FRAMES) card frames at the output rate
// from what waits for the resampler, playing the card for more when `pull`.
int resample_card(float* dest, int frames, bool pull) {
    const double ratio = static_cast<double>(out.rate) / static_cast<double>(sb_rate_hz());
    int made = 0;
    while (made < frames) {
        if (out.fifo_start == out.fifo_end) {
            if (!pull) break;
            play_card(PULL_PIECE);
        }
        const float* in = out.fifo.data() + out.fifo_start;
        const int available = out.fifo_end - out.fifo_start;
        const bool silent = std::all_of(in, in + available, [](float v) { return v == 0.0f; });
        if (silent && out.silent_run >= SILENCE_SETTLED) {
            // Silence after settled silence: the output's share of it, as
            // silence, without the filter.
            const int take =
                std::min(available, static_cast<int>(std::ceil((frames - made) / ratio)));
            const double due = out.silent_carry + take * ratio;
            const int n = std::min(frames - made, static_cast<int>(due));
            out.silent_carry = due - n;
            std::fill_n(dest + made, n, 0.0f);
            made += n;
            out.fifo_start += take;
            out.silent_run += take;
            continue;
        }
        int used = 0;
        const int got = out.resampler ? host_resample(*out.resampler, in, available, used,
                                                      dest + made, frames - made, ratio)
                                      : 0;
        out.silent_run = silent ? out.silent_run + used : 0;
        out.fifo_start += used;
        made += got;
        if (got == 0 && used == 0) break; // no converter, or it takes nothing more
    }
    if (out.fifo_start == out.fifo_end) out.fifo_start = out.fifo_end = 0;
    return made;
}

// While the device rests: the card's silence waiting for the converter is
// passed over (the converter, settled on silence, would make silence of it);
// from the first sample that is not silence on, everything is kept for the
// device, which is called back.
void pass_over_silence() {
    const float* in = out.fifo.data() + out.fifo_start;
    const int available = out.fifo_end - out.fifo_start;
    const int silent =
        static_cast<int>(std::find_if(in, in + available, [](float v) { return v != 0.0f; }) - in);
    out.fifo_start += silent;
    out.silent_run += silent;
    if (silent < available) out.wake = true;
    if (out.fifo_start == out.fifo_end) out.fifo_start = out.fifo_end = 0;
}

// Mixes `frames` frames of the card (mono, -1..1) with the music into
// `dest` and the WAV file.
void mix_out(const float* card, int16_t* dest, int frames) {
    std::array<int32_t, CHUNK_FRAMES * 2> mix;
    for (int i = 0; i < frames; i++) {
        // The filter's ringing may overshoot the card's range by a little;
        // the card's part stays within its half of the output.
        const auto v =
            static_cast<int32_t>(std::lrint(std::clamp(card[i], -1.0f, 1.0f) * 32767.0f));
        mix[static_cast<size_t>(2 * i)] = mix[static_cast<size_t>(2 * i + 1)] = v;
    }
    if (HostMusicSource source = music.load(std::memory_order_acquire))
        source(mix.data(), frames, out.rate);
    for (int i = 0; i < 2 * frames; i++)
        dest[i] = static_cast<int16_t>(
            std::clamp<int32_t>(mix[static_cast<size_t>(i)] / MIX_SHIFT_DIVISOR, -32768, 32767));
    out.frames += frames;
    // A WAV file holds at most 4 GB: past that (about six hours) the file
    // ends where it is.
    if (out.wav && out.wav_data_bytes < WAV_DATA_MAX) {
        // WAV data is little-endian 16-bit, as the host's samples are.
        std::array<uint8_t, CHUNK_FRAMES * 4> bytes;
        for (int i = 0; i < 2 * frames; i++)
            le_put16(&bytes[static_cast<size_t>(2 * i)], static_cast<uint16_t>(dest[i]));
        out.wav_data_bytes += static_cast<uint32_t>(
            std::fwrite(bytes.data(), 1, static_cast<size_t>(frames) * 4, out.wav));
        // The header's sizes are kept up to date every second, so a run that
        // is killed still leaves a file that plays.
        if (out.frames % out.rate < frames) write_wav_header();
    }
}

} // namespace

void host_audio_set_music_source(HostMusicSource source) {
    music.store(source, std::memory_order_release);
}

int host_audio_rate_hz() {
    return rate_hz.load(std::memory_order_acquire);
}

void host_audio_begin(FILE* wav, int rate, bool device) {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (out.wav) std::fclose(out.wav);
    out = AudioOut{};
    out.rate = rate > 0 ? rate : DEFAULT_RATE;
    out.resampler = host_resampler_new();
    device_pulls.store(device, std::memory_order_release);
    rate_hz.store(out.rate, std::memory_order_release);
    out.wav = wav;
    out.consumed = device || wav;
    if (out.wav) write_wav_header();
    quiet_frames.store(0, std::memory_order_relaxed);
    resting.store(false, std::memory_order_release);
    out.begun = true;
}

void host_audio_attach_device(int rate) {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (!out.begun || (out.consumed && !out.resting) || rate <= 0) return;
    out.rate = rate;
    out.frames = 0;
    out.consumed = true;
    out.resting = out.wake = false;
    resting.store(false, std::memory_order_release);
    quiet_frames.store(0, std::memory_order_relaxed);
    rate_hz.store(out.rate, std::memory_order_release);
    device_pulls.store(true, std::memory_order_release);
}

bool host_audio_quiet_for(int64_t us) {
    return device_pulls.load(std::memory_order_acquire) && !out.wav &&
           quiet_frames.load(std::memory_order_relaxed) >=
               us * rate_hz.load(std::memory_order_acquire) / US_PER_SECOND;
}

void host_audio_rest(int64_t now_us) {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (!out.begun || out.wav || !device_pulls.load(std::memory_order_acquire)) return;
    device_pulls.store(false, std::memory_order_release);
    out.resting = true;
    out.wake = false;
    resting.store(true, std::memory_order_release);
    // The clock takes the card on from now, and the music's time with it.
    out.card_origin_us = now_us;
    out.card_played = 0;
    out.frames = now_us * out.rate / US_PER_SECOND;
}

bool host_audio_resting() {
    return resting.load(std::memory_order_acquire);
}

void host_audio_lost_device() {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (!out.resting) return;
    out.resting = out.wake = false;
    resting.store(false, std::memory_order_release);
    out.consumed = false;
    out.fifo_start = out.fifo_end = 0;
}

bool host_audio_woken() {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    return out.resting && out.wake;
}

void host_audio_pull(int16_t* out_stereo, int frames) {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (!out.begun || rendering || out.resting) {
        std::fill_n(out_stereo, 2 * std::max(frames, 0), int16_t{0});
        return;
    }
    rendering = true;
    // Whoever pulls consumes the output from here on.
    out.consumed = true;
    std::array<float, CHUNK_FRAMES> card;
    while (frames > 0) {
        const int n = std::min(frames, CHUNK_FRAMES);
        const int got = resample_card(card.data(), n, true);
        std::fill(card.begin() + got, card.begin() + n, 0.0f);
        mix_out(card.data(), out_stereo, n);
        const bool silent =
            out.silent_run >= SILENCE_SETTLED &&
            std::all_of(out_stereo, out_stereo + 2 * n, [](int16_t v) { return v == 0; });
        if (silent)
            quiet_frames.fetch_add(n, std::memory_order_relaxed);
        else
            quiet_frames.store(0, std::memory_order_relaxed);
        out_stereo += 2 * n;
        frames -= n;
    }
    rendering = false;
}

void host_audio_pump(int64_t now_us) {
    // The device's thread may be waiting for this thread's interrupts while it
    // renders, so the flag is looked at before the lock is taken.
    if (device_pulls.load(std::memory_order_acquire)) return;
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (!out.begun || rendering) return;
    rendering = true;
    bool caught_up = false;
    while (!caught_up) {
        caught_up = run_card_until(now_us);
        if (out.resting) {
            pass_over_silence();
            if (out.wake) break; // the rest waits for the device
            continue;
        }
        if (!out.consumed) break;
        // Everything the card has played goes out.
        std::array<float, CHUNK_FRAMES> card;
        std::array<int16_t, CHUNK_FRAMES * 2> scratch;
        for (;;) {
            const int got = resample_card(card.data(), CHUNK_FRAMES, false);
            if (got == 0) break;
            mix_out(card.data(), scratch.data(), got);
        }
    }
    // Nothing is heard, but the music's sequencer keeps time (its messages
    // may go to a MIDI port).
    HostMusicSource source = music.load(std::memory_order_acquire);
    if ((!out.consumed || out.resting) && source) {
        const int64_t due = now_us * out.rate / US_PER_SECOND - out.frames;
        if (due > 0) {
            source(nullptr, static_cast<int>(std::min<int64_t>(due, INT32_MAX)), out.rate);
            out.frames += due;
        }
    }
    rendering = false;
}

void host_audio_end() {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (out.wav) {
        write_wav_header();
        std::fclose(out.wav);
        out.wav = nullptr;
    }
    out.resampler.reset();
    out.begun = false;
    device_pulls.store(false, std::memory_order_release);
    resting.store(false, std::memory_order_release);
}
