// output_test.cpp -- the card's sound on its way out: resampled to the
// output rate without audible images, mixed with the music with headroom,
// and the card's own samples whatever pieces the clock plays it in.
#include "platform/audio.h"
#include "platform/core.h"
#include "platform/resample.h"
#include "platform/sb16.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"
#include "sound/sound.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int OUT_RATE = 44100;

// The left channel of a 16-bit stereo WAV file as --audio-out writes it.
std::vector<int16_t> wav_left(const std::string& path) {
    std::vector<uint8_t> b = v3test::read_file(path);
    std::vector<int16_t> left;
    for (size_t i = 44; i + 3 < b.size(); i += 4)
        left.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    return left;
}

// Power per frequency, averaged over Hann-windowed pieces of N samples.
std::vector<double> spectrum(const std::vector<int16_t>& s) {
    constexpr size_t N = 4096;
    constexpr double PI = 3.14159265358979323846;
    std::vector<double> power(N / 2, 0.0);
    for (size_t at = 0; at + N <= s.size(); at += N / 2) {
        std::vector<std::complex<double>> a(N);
        for (size_t i = 0; i < N; i++)
            a[i] = s[at + i] * (0.5 - 0.5 * std::cos(2 * PI * static_cast<double>(i) / N));
        for (size_t i = 1, j = 0; i < N; i++) { // bit reversal, then butterflies
            size_t bit = N >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(a[i], a[j]);
        }
        for (size_t len = 2; len <= N; len <<= 1) {
            const std::complex<double> w = std::polar(1.0, -2 * PI / static_cast<double>(len));
            for (size_t i = 0; i < N; i += len) {
                std::complex<double> wk = 1;
                for (size_t k = 0; k < len / 2; k++, wk *= w) {
                    const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
            }
        }
        for (size_t k = 0; k < N / 2; k++) power[k] += std::norm(a[k]);
    }
    return power;
}

double band_power(const std::vector<double>& power, double from_hz, double to_hz) {
    const double hz_per_bin = OUT_RATE / 2.0 / static_cast<double>(power.size());
    double sum = 0;
    int bins = 0;
    for (size_t k = static_cast<size_t>(from_hz / hz_per_bin); k < to_hz / hz_per_bin; k++) {
        sum += power[k];
        bins++;
    }
    return sum / bins;
}

// Music at (nearly) full scale: a square wave of about 441 Hz.
void full_scale_music(int32_t* mix, int frames, int) {
    static int64_t t = 0;
    for (int i = 0; mix && i < frames; i++, t++) {
        const int32_t v = (t / 50) % 2 ? 32000 : -32000;
        mix[2 * i] += v;
        mix[2 * i + 1] += v;
    }
}
void constant_music(int32_t* mix, int frames, int) {
    for (int i = 0; mix && i < 2 * frames; i++) mix[i] += 8000;
}

class Output : public ::testing::Test {
  protected:
    void TearDown() override {
        host_audio_set_music_source(nullptr);
        if (snd_dma.selector) snd_stop();
        if (snd_card.installed) snd_remove_irq();
        for (int e = 0; e < SND_EFFECT_COUNT; e++) snd_free_effect(e);
        host_core_reset();
    }
    // A card of this DSP with the player started, writing out.wav.
    void start(const char* dsp) {
        host_core_reset();
        SbSettings s;
        s.present = true;
        ASSERT_TRUE(sb_parse_version(dsp, s));
        sb_configure(s);
        ASSERT_EQ(snd_card_init(0x220, 7, 1, 5), 1);
        ASSERT_EQ(snd_start(), 0);
        FILE* wav = std::fopen(path().c_str(), "wb");
        ASSERT_NE(wav, nullptr);
        host_audio_begin(wav, OUT_RATE, false);
    }
    static void effect(int e, const std::vector<int8_t>& samples) {
        snd_free_effect(e);
        auto* fx = new SndEffect;
        fx->size = static_cast<int32_t>(samples.size());
        fx->data = new int8_t[samples.size()];
        std::memcpy(fx->data, samples.data(), samples.size());
        snd_effects[static_cast<size_t>(e)] = fx;
    }
    static std::vector<int8_t> white_noise() {
        std::mt19937 random(7);
        std::vector<int8_t> s(30000);
        for (int8_t& v : s) v = static_cast<int8_t>(static_cast<int>(random() % 256) - 128);
        return s;
    }
    // Lets the virtual clock run for `seconds`, then finishes the WAV file.
    std::vector<int16_t> run(double seconds) {
        for (int64_t us = 0; us <= static_cast<int64_t>(seconds * 1e6); us += 1000)
            host_audio_pump(us);
        host_audio_end();
        return wav_left(path());
    }
    std::string path() const { return dir / "out.wav"; }
    v3test::TempDir dir;
};

TEST_F(Output, WhiteNoiseThroughTheCardLeavesNoAudibleImages) {
    if (!host_resampler_band_limited()) GTEST_SKIP() << "built with the linear resampler";
    // 8-bit output at about 22222 Hz and 16-bit at 22025 Hz: the card's band
    // ends near 11 kHz; above it there should be only images. The noise is
    // at half the 8-bit card's range (the filter's ringing on noise at full
    // range reaches past it), at an eighth of the 16-bit card's.
    for (const char* dsp : {"3.02", "4.05"}) {
        start(dsp);
        effect(4, white_noise());
        snd_play(4, 4, dsp[0] == '3' ? 128 : 255, 1);
        const std::vector<double> power = spectrum(run(2.0));
        const double in_band = band_power(power, 1000, 9000);
        const double images = band_power(power, 12000, 21000);
        EXPECT_GT(in_band, 0) << dsp;
        const double db = 10 * std::log10(in_band / images);
        EXPECT_GE(db, 60.0) << dsp;
        std::printf("images %.1f dB down (DSP %s)\n", db, dsp);
    }
}

TEST_F(Output, TheCardAndTheMusicEachKeepHalfTheRange) {
    // A steady effect sample and steady music: the card's level (the 8-bit
    // card's full range for one voice, an eighth of it on the 16-bit card)
    // and the music's both come out at half.
    struct Case {
        const char* dsp;
        int card; // the card's own sample for effect sample 100 at level 63
    };
    for (const Case& c : {Case{"3.02", (228 - 128) * 256}, Case{"4.05", 100 * 32}}) {
        start(c.dsp);
        host_audio_set_music_source(constant_music);
        effect(0, std::vector<int8_t>(30000, 100));
        snd_play(0, 0, 255, 1);
        const std::vector<int16_t> left = run(1.0);
        ASSERT_GT(left.size(), 40000u);
        EXPECT_NEAR(left[30000], (c.card + 8000) / 2, 2) << c.dsp;
        TearDown();
    }
}

TEST_F(Output, AFullScaleCardWithFullScaleMusicNeverClips) {
    for (const char* dsp : {"3.02", "4.05"}) {
        start(dsp);
        host_audio_set_music_source(full_scale_music);
        // Eight voices of noise saturate either card.
        effect(4, white_noise());
        for (int v = 0; v < SND_VOICES; v++) snd_play(4, 4, 255, 1);
        const std::vector<int16_t> left = run(1.0);
        int clipped = 0, peak = 0;
        for (int16_t s : left) {
            clipped += s == 32767 || s == -32768;
            peak = std::max(peak, std::abs(int{s}));
        }
        EXPECT_EQ(clipped, 0) << dsp;
        EXPECT_GT(peak, 28000) << dsp;
        TearDown();
    }
}

TEST_F(Output, TheCardsSamplesDoNotDependOnThePiecesItIsPlayedIn) {
    // 16-bit signed auto-initialised output of a DMA buffer of known words,
    // read back in pieces of several sizes, with and without the data: the
    // same samples and the same block ends.
    struct Run {
        std::vector<int16_t> samples;
        std::vector<size_t> block_ends;
    };
    auto play = [](int piece, bool heard) {
        host_core_reset();
        SbSettings s;
        s.present = true;
        sb_configure(s);
        uint8_t* buffer = host_linear(0x20000);
        for (int i = 0; i < 1000; i++) {
            buffer[2 * i] = static_cast<uint8_t>(i * 37);
            buffer[2 * i + 1] = static_cast<uint8_t>(i * 11);
        }
        // Channel 5: address 0x20000 / 2 in its 128 KB page, 1000 words, auto.
        host_outp(0xD4, 0x05);
        host_outp(0xD8, 0x00);
        host_outp(0xD6, 0x59);
        host_outp(0xC4, 0x00);
        host_outp(0xC4, 0x00);
        host_outp(0xC6, 0xE7);
        host_outp(0xC6, 0x03);
        host_outp(0x8B, 0x02);
        host_outp(0xD4, 0x01);
        // 16-bit auto-initialised, signed mono, blocks of 300 samples.
        for (uint8_t b : {0xB6, 0x10, 0x2B, 0x01}) host_outp(0x22C, b);
        Run r;
        std::vector<int16_t> got(static_cast<size_t>(piece));
        while (r.samples.size() < 2500) {
            int vector = -1;
            const int n = sb_play(heard ? got.data() : nullptr, piece, vector);
            if (heard)
                r.samples.insert(r.samples.end(), got.begin(), got.begin() + n);
            else
                r.samples.resize(r.samples.size() + static_cast<size_t>(n));
            if (vector >= 0) {
                r.block_ends.push_back(r.samples.size());
                host_inp(0x22F); // acknowledged
            }
        }
        return r;
    };
    const Run whole = play(512, true);
    ASSERT_GE(whole.block_ends.size(), 8u);
    EXPECT_EQ(whole.block_ends[0], 300u);
    for (size_t i = 0; i < 2500; i++)
        ASSERT_EQ(whole.samples[i],
                  static_cast<int16_t>((i % 1000 * 37 & 0xFF) | (i % 1000 * 11 & 0xFF) << 8))
            << i;
    auto ends_within = [](const Run& r) {
        std::vector<size_t> ends;
        for (size_t e : r.block_ends)
            if (e <= 2500) ends.push_back(e);
        return ends;
    };
    for (int piece : {1, 7, 64, 299}) {
        const Run r = play(piece, true);
        EXPECT_TRUE(
            std::equal(whole.samples.begin(), whole.samples.begin() + 2500, r.samples.begin()))
            << piece;
        EXPECT_EQ(ends_within(r), ends_within(whole)) << piece;
        EXPECT_EQ(ends_within(play(piece, false)), ends_within(whole)) << piece;
    }
    host_core_reset();
}

} // namespace
