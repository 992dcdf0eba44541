// audio.cpp -- the audio clock: the card's samples through a small ring,
// resampled to the output rate, the music added, sent to the device and to
// the --audio-out WAV file.
#include "platform/audio.h"
#include "platform/bytes.h"
#include "platform/irq.h"
#include "platform/sb16.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr int DEFAULT_RATE = 44100;
constexpr int RING_SIZE = 32;     // card samples taken at a time (under 1.5 ms)
constexpr int CHUNK_FRAMES = 256; // output frames rendered at a time
constexpr int WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_DATA_MAX = 0xFFFF0000u;

struct AudioOut {
    bool begun = false;
    int rate = DEFAULT_RATE;
    int64_t frames = 0;
    // The card's samples not yet resampled, and the two around the phase.
    std::array<int16_t, RING_SIZE> ring{};
    int ring_pos = 0, ring_count = 0;
    int32_t previous = 0, current = 0;
    uint32_t phase = 0; // fraction of the way from previous to current, 0.32
    FILE* wav = nullptr;
    uint32_t wav_data_bytes = 0;
};
AudioOut out;
std::atomic<HostMusicSource> music{nullptr};
std::atomic<int> rate_hz{DEFAULT_RATE};
std::atomic<bool> device_pulls{false};
// Held while a chunk is rendered and while the output begins or ends: the
// device's thread and the main flow never render at once.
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

// The next card sample: from the ring, refilled by letting the card play.
// The card's interrupt is raised at the block end it reports, before any
// later sample is taken, so the handler refills what plays next.
int16_t next_card_sample() {
    if (out.ring_pos == out.ring_count) {
        int vector = -1;
        out.ring_count = sb_play(out.ring.data(), RING_SIZE, vector);
        out.ring_pos = 0;
        if (vector >= 0) host_raise_interrupt(vector);
        if (out.ring_count == 0) return 0;
    }
    return out.ring[static_cast<size_t>(out.ring_pos++)];
}

// Renders `frames` (at most CHUNK_FRAMES) stereo frames.
void render(int16_t* dest, int frames) {
    std::array<int32_t, CHUNK_FRAMES * 2> mix{};
    const uint64_t step =
        (static_cast<uint64_t>(sb_rate_hz()) << 32) / static_cast<uint64_t>(out.rate);
    for (int i = 0; i < frames; i++) {
        uint64_t p = static_cast<uint64_t>(out.phase) + step;
        while (p >= (1ull << 32)) {
            out.previous = out.current;
            out.current = next_card_sample();
            p -= 1ull << 32;
        }
        out.phase = static_cast<uint32_t>(p);
        const int64_t v =
            out.previous + ((static_cast<int64_t>(out.current - out.previous) * out.phase) >> 32);
        mix[static_cast<size_t>(2 * i)] = mix[static_cast<size_t>(2 * i + 1)] =
            static_cast<int32_t>(v);
    }
    if (HostMusicSource source = music.load(std::memory_order_acquire))
        source(mix.data(), frames, out.rate);
    for (int i = 0; i < 2 * frames; i++)
        dest[i] =
            static_cast<int16_t>(std::clamp<int32_t>(mix[static_cast<size_t>(i)], -32768, 32767));
    out.frames += frames;
    // A WAV file holds at most 4 GB: past that (about six hours) the file
    // ends where it is.
    if (out.wav && out.wav_data_bytes < WAV_DATA_MAX) {
        // WAV data is little-endian 16-bit, as the host's samples are.
        std::array<uint8_t, CHUNK_FRAMES * 4> bytes{};
        for (int i = 0; i < 2 * frames; i++)
            le_put16(&bytes[static_cast<size_t>(2 * i)], static_cast<uint16_t>(dest[i]));
        out.wav_data_bytes += static_cast<uint32_t>(
            std::fwrite(bytes.data(), 1, static_cast<size_t>(frames) * 4, out.wav));
        // The header's sizes are kept up to date every second, so a run that
        // is killed still leaves a file that plays.
        if (out.frames % out.rate < frames) write_wav_header();
    }
}

void render_frames(int16_t* dest, int frames) {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (rendering) return;
    rendering = true;
    while (frames > 0) {
        int n = std::min(frames, CHUNK_FRAMES);
        if (out.begun)
            render(dest, n);
        else
            std::fill_n(dest, 2 * n, int16_t{0});
        dest += 2 * n;
        frames -= n;
    }
    rendering = false;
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
    device_pulls.store(device, std::memory_order_release);
    rate_hz.store(out.rate, std::memory_order_release);
    out.wav = wav;
    if (out.wav) write_wav_header();
    out.begun = true;
}

void host_audio_pull(int16_t* out_stereo, int frames) {
    render_frames(out_stereo, frames);
}

void host_audio_pump(int64_t now_us) {
    // The device's thread may be waiting for this thread's interrupts while it
    // renders, so the flag is looked at before the lock is taken.
    if (device_pulls.load(std::memory_order_acquire)) return;
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (!out.begun || rendering) return;
    const int64_t due = now_us * out.rate / 1000000 - out.frames;
    std::array<int16_t, CHUNK_FRAMES * 2> scratch{};
    for (int64_t left = due; left > 0; left -= CHUNK_FRAMES) {
        int n = static_cast<int>(std::min<int64_t>(left, CHUNK_FRAMES));
        render_frames(scratch.data(), n);
    }
}

void host_audio_end() {
    std::lock_guard<std::recursive_mutex> hold(render_lock);
    if (out.wav) {
        write_wav_header();
        std::fclose(out.wav);
        out.wav = nullptr;
    }
    out.begun = false;
    device_pulls.store(false, std::memory_order_release);
}
