// player_test.cpp -- the effect player: volume levels and saturation, the
// voice table, looping, single-cycle output, DMA buffer placement, playback
// through the card, and the pack reader.
#include "platform/audio.h"
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/sb16.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A card and a started player, with effects made by the test.
class Player : public ::testing::Test {
  protected:
    void TearDown() override {
        // Output and interrupt go before the effects, so no interrupt mixes from samples that are
        // being freed. The loop visits every slot, including those the test left empty.
        if (snd_dma.selector) snd_stop();
        if (snd_card.installed) snd_remove_irq();
        for (int e = 0; e < SND_EFFECT_COUNT; e++) snd_free_effect(e);
        host_core_reset();
    }
    // Can be called repeatedly in one test, because it resets the machine first. With dma16 0 the
    // player is told of no high channel while the card keeps channel 5.
    void start(const char* dsp, int dma16 = 5) {
        host_core_reset();
        SbSettings s;
        s.present = true;
        s.dma16 = dma16 ? dma16 : 5;
        ASSERT_TRUE(sb_parse_version(dsp, s));
        sb_configure(s);
        ASSERT_EQ(snd_card_init(0x220, 7, 1, static_cast<uint32_t>(dma16)), 1);
        ASSERT_EQ(snd_start(), 0);
        // No WAV file is given; the tests move the sound on themselves with host_audio_pump or
        // host_audio_pull, or call the interrupt handler directly.
        host_audio_begin(nullptr, 44100, false);
    }
    // Puts an effect of these samples into slot e.
    static void effect(int e, std::vector<int8_t> samples) {
        // The slot owns its effect and is overwritten below, so the old one has to be freed first.
        snd_free_effect(e);
        auto* fx = new SndEffect;
        fx->size = static_cast<int32_t>(samples.size());
        // The extra byte gives an empty effect an allocation of its own; size still holds the true
        // count.
        fx->data = new int8_t[samples.size() + 1];
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!samples.empty()) std::memcpy(fx->data, samples.data(), samples.size());
        snd_effects[static_cast<size_t>(e)] = fx;
    }
    static int in_use() {
        int n = 0;
        for (auto& f : snd_voice_in_use) n += f.load();
        return n;
    }
};

TEST_F(Player, LevelsComeFromVoiceAndMasterVolume) {
    start("4.05");
    effect(0, std::vector<int8_t>(SND_BLOCK, 127));
    struct Case {
        int voice, master, expected;
    };
    // 255 * 255 / 1024 = 63.5: row 63, 127 * 32; master 3 gives row 0.
    const Case cases[] = {{255, 255, 4064}, {255, 3, 0}, {128, 255, 127 * 31 * 32 / 63}};
    // In the last case 128 * 255 / 1024 gives row 31, and 127 * 31 * 32 / 63 is 1999 after
    // truncation.
    for (const Case& c : cases) {
        snd_set_volume(c.master);
        // Frees the voice of the previous round, so that snd_play takes voice 0 again, the one
        // mixed below.
        snd_stop_tag(0);
        snd_play(0, 0, c.voice, 0);
        snd_mix_buffer.fill(0);
        snd_mix_voice(0);
        EXPECT_EQ(snd_mix_buffer[0], c.expected) << c.voice << " " << c.master;
        EXPECT_EQ(snd_mix_buffer[SND_BLOCK - 1], c.expected);
    }
    // Rows are indexed by the sample's byte value, so -128 is entry 128. Row 63 scales by 32,
    // giving -4096; in row 1, -1 * 32 / 63 is about -0.5 and becomes 0.
    EXPECT_EQ((*snd_volume_table())[63][static_cast<uint8_t>(-128)], -4096);
    EXPECT_EQ((*snd_volume_table())[1][static_cast<uint8_t>(-1)], 0); // truncated toward zero
}

TEST_F(Player, EightFullScaleVoicesSaturate) {
    struct Case {
        const char* dsp;
        int8_t sample;
        int expected; // byte (8-bit) or signed word (16-bit)
    };
    // On the 16-bit card eight voices of -128 sum to 8 * -4096 = -32768, the very bottom of the
    // range. On the 8-bit card one voice already spans the range around 128, so eight must be
    // clamped to 0 or 255.
    const Case cases[] = {{"3.02", -128, 0}, {"3.02", 127, 255}, {"4.05", -128, -32768}};
    for (const Case& c : cases) {
        start(c.dsp);
        effect(1, std::vector<int8_t>(SND_BLOCK, c.sample));
        for (int v = 0; v < SND_VOICES; v++) snd_play(1, 1, 255, 0);
        // Cleared once for all eight voices, since each snd_mix_voice adds to what is already
        // there.
        snd_mix_buffer.fill(0);
        for (int v = 0; v < SND_VOICES; v++) snd_mix_voice(v);
        // Converts the mix into the first half of the DMA buffer, which starts at snd_dma.start
        // and is read back next.
        snd_convert_block(0);
        const uint8_t* half = host_linear(snd_dma.start);
        if (snd_card.output_16bit)
            EXPECT_EQ(static_cast<int16_t>(half[0] | half[1] << 8), c.expected) << c.dsp;
        else
            EXPECT_EQ(half[0], c.expected) << c.dsp << " " << int{c.sample};
        // Stopped here because start() resets the machine at the top of the next round.
        snd_stop();
        snd_remove_irq();
    }
}

TEST_F(Player, ANinthClickIsLostAndStopTagFreesOnlyItsVoices) {
    start("4.05");
    effect(EFFECT_CLICK, std::vector<int8_t>(2000, 10));
    effect(EFFECT_DROP, std::vector<int8_t>(2000, 10));
    for (int i = 0; i < 9; i++) snd_play(EFFECT_CLICK, EFFECT_CLICK, 255, 0);
    EXPECT_EQ(in_use(), 8);
    snd_play(EFFECT_DROP, EFFECT_DROP, 255, 0);
    // With every voice taken, the drop must not displace a click, so all the tags stay as they
    // were.
    for (const SndVoice& v : snd_voices) EXPECT_EQ(v.tag, EFFECT_CLICK);
    snd_stop_tag(EFFECT_CLICK);
    EXPECT_EQ(in_use(), 0);
    // A freed voice is left with position -1 and no effect.
    EXPECT_EQ(snd_voices[0].position, -1);
    EXPECT_EQ(snd_voices[0].effect, nullptr);
}

TEST_F(Player, ALoopShorterThanABlockRepeatsSeamlessly) {
    start("4.05");
    // A hundred different values, -50 to 49, so a slip of a single sample at the seam would show.
    std::vector<int8_t> ramp(100);
    for (int i = 0; i < 100; i++) ramp[static_cast<size_t>(i)] = static_cast<int8_t>(i - 50);
    effect(4, ramp);
    snd_play(4, 4, 255, 1);
    const auto& row = (*snd_volume_table())[63];
    for (int block = 0; block < 2; block++) {
        snd_mix_buffer.fill(0);
        snd_mix_voice(0);
        for (int i = 0; i < SND_BLOCK; i++) {
            // The voice's position carries over between blocks: block 1 begins at sample 512,
            // which is ramp entry 12.
            const int k = (block * SND_BLOCK + i) % 100;
            ASSERT_EQ(snd_mix_buffer[static_cast<size_t>(i)],
                      row[static_cast<uint8_t>(ramp[static_cast<size_t>(k)])])
                << "block " << block << " sample " << i;
        }
    }
    EXPECT_EQ(snd_voices[0].finished, 0);
}

TEST_F(Player, AnEffectEndsAndItsVoiceIsFreedByTheNextInterrupt) {
    start("4.05");
    // 600 samples are one full block of 512 and 88 more, so the last sample lands at index 87 of
    // the second block.
    effect(2, std::vector<int8_t>(600, 50));
    snd_play(2, 2, 255, 0);
    // The handler is called directly, with no audio pumped, so each call mixes exactly one further
    // block.
    snd_irq_handler(); // 512 samples
    EXPECT_EQ(snd_voices[0].finished, 0);
    snd_irq_handler(); // the last 88, then silence
    EXPECT_EQ(snd_voices[0].finished, 1);
    EXPECT_EQ(snd_mix_buffer[87], 4064 * 50 / 127);
    EXPECT_EQ(snd_mix_buffer[88], 0);
    // Finishing and freeing are separate steps: the second interrupt only marks the voice
    // finished, and this third one releases it.
    snd_irq_handler();
    EXPECT_EQ(in_use(), 0);
    // An empty effect finishes at once instead of holding its voice.
    effect(3, {});
    // Played with the loop flag although there is nothing to repeat: the first interrupt has to
    // mark it finished and the second to free it.
    snd_play(3, 3, 255, 1);
    snd_irq_handler();
    snd_irq_handler();
    EXPECT_EQ(in_use(), 0);
}

// Reads the current address of an 8-bit channel.
uint16_t dma_address(int channel) {
    // Resets the byte flip-flop so the low byte is read first. Channel n has its address at port
    // 2n, and a read gives the current address, which moves on during a transfer.
    host_outp(0x0C, 0);
    uint8_t lo = host_inp(static_cast<uint16_t>(2 * channel));
    uint8_t hi = host_inp(static_cast<uint16_t>(2 * channel));
    return static_cast<uint16_t>(lo | hi << 8);
}

TEST_F(Player, SingleCycleOutputRestartsHalfZeroFirstThenAlternates) {
    // DSP 2.00 has no auto-initialised output here, so each interrupt must start the next transfer
    // itself.
    start("2.00", 0);
    ASSERT_FALSE(snd_card.auto_init);
    const uint16_t half0 = snd_dma.half_address[0], half1 = snd_dma.half_address[1];
    EXPECT_EQ(half1, half0 + 512);
    int64_t us = 0;
    std::vector<uint16_t> restarted;
    uint32_t seen = 0;
    // A block of 512 samples lasts about 23 ms, so steps of 1 ms see each interrupt separately.
    // The one-second limit ends the loop if interrupts stop coming.
    while (restarted.size() < 4 && us < 1000000) {
        us += 1000;
        host_audio_pump(us);
        if (snd_interrupts.load() != seen) {
            seen = snd_interrupts.load();
            // Read within a millisecond of the restart, when the card has moved only some 22 bytes
            // into the half.
            restarted.push_back(dma_address(1));
        }
    }
    // Each interrupt restarted the transfer on the half it names; the card has
    // moved on within it since.
    ASSERT_EQ(restarted.size(), 4u);
    for (size_t i = 0; i < restarted.size(); i++) {
        const uint16_t base = i % 2 == 0 ? half0 : half1;
        EXPECT_GE(restarted[i], base) << i;
        EXPECT_LT(restarted[i], base + 512) << i;
    }
}

TEST_F(Player, TheBufferIsShiftedOffADmaPageBoundary) {
    struct Case {
        uint32_t a;
        bool wide;
        uint32_t b;
    };
    const Case cases[] = {
        {0x1FC00, false, 0x1FC00}, // ends exactly at the boundary
        {0x1FC10, false, 0x20010}, {0x1F800, true, 0x1F800},
        {0x1F810, true, 0x20010},  {0x3F810, true, 0x40010},
    };
    // The buffer is 400h bytes, or 800h when wide, and one that would cross a boundary moves up by
    // its own length. 1FC10h + 400h = 20010h passes 20000h, so 20010h becomes the start.
    for (const Case& c : cases) EXPECT_EQ(snd_place_buffer(c.a, c.wide), c.b) << std::hex << c.a;

    // A real block just below a boundary: page and address follow the shift.
    host_core_reset();
    uint16_t seg = 0, sel = 0, largest = 0;
    ASSERT_TRUE(host_dos_alloc(0x0FD0, seg, sel, largest)); // 10000h..1FCFFh
    start("3.02");
    // start() reset the machine; take the filler again and start over.
    snd_stop();
    // The filler covers FD0h paragraphs again, which puts the player's next block at 1FD00h. This
    // relies on snd_stop having given back the block taken by start().
    ASSERT_TRUE(host_dos_alloc(0x0FD0, seg, sel, largest));
    ASSERT_EQ(snd_start(), 0);
    EXPECT_EQ(snd_dma.block, 0x1FD00u);
    // 1FD00h + 400h = 20100h passes 20000h, so the start moves there: page 2, address 0100h.
    EXPECT_EQ(snd_dma.start, 0x20100u);
    EXPECT_EQ(snd_dma.page, 2);
    EXPECT_EQ(snd_dma.address, 0x0100);
}

TEST_F(Player, AnEffectReachesTheOutputWithinTwoBlocks) {
    for (const char* dsp : {"3.02", "4.05"}) {
        start(dsp);
        effect(0, std::vector<int8_t>(4000, 100));
        std::vector<int16_t> out(2 * 64);
        // 80 pulls of 64 frames are about 116 ms, several blocks, so the card is in mid-run when
        // the effect starts.
        for (int i = 0; i < 80; i++) { // the card runs a while: silence
            host_audio_pull(out.data(), 64);
            for (int16_t s : out) ASSERT_EQ(s, 0) << dsp;
        }
        snd_play(0, 0, 255, 0);
        int frames = 0;
        bool heard = false;
        // Gives up after one second of output. The limit checked below works out as 2050 + 64 =
        // 2114 frames.
        while (!heard && frames < 44100) {
            host_audio_pull(out.data(), 64);
            for (int16_t s : out) heard = heard || s != 0;
            frames += 64;
        }
        EXPECT_TRUE(heard) << dsp;
        // Two blocks of 512 at about 22 kHz, and one pull of slack.
        EXPECT_LE(frames, 2 * 512 * 44100 / 22025 + 64) << dsp;
        snd_stop();
        snd_remove_irq();
    }
}

TEST_F(Player, StoppingAndFreeingWhileTheAudioThreadPlaysLeavesNothingBehind) {
    // The device's thread keeps the card and its interrupt going while the
    // main flow starts and stops output and replaces effects being played.
    // Nothing may be written outside the buffer (the vector table at 0 stays
    // as it was) and, under AddressSanitizer, nothing freed may be read.
    for (const char* dsp : {"4.05", "3.02", "2.00"}) {
        start(dsp);
        host_audio_begin(nullptr, 44100, true);
        uint8_t* vectors = host_linear(0);
        // The 256 real-mode vectors of four bytes each fill the first 1024 bytes. The pattern goes
        // in after start(), whose reset comes first.
        std::memset(vectors, 0x5A, 1024);
        std::atomic<bool> running{true};
        std::thread device([&] {
            std::vector<int16_t> out(2 * 64);
            while (running.load()) host_audio_pull(out.data(), 64);
        });
        for (int round = 0; round < 150; round++) {
            // Replaces the effect while voices of the previous round may still be playing it.
            effect(0, std::vector<int8_t>(700, static_cast<int8_t>(round)));
            // Odd voices loop and so never finish by themselves; they are still using the effect
            // when the next round frees it.
            for (int v = 0; v < 4; v++) snd_play(0, 0, 255, v % 2);
            std::this_thread::yield();
            if (round % 3 == 0) {
                snd_stop();
                ASSERT_EQ(snd_start(), 0);
            }
        }
        // Output is stopped while the device thread is still pulling; only then is the thread told
        // to end and joined, so host_audio_end runs with no pull in progress.
        snd_stop();
        running.store(false);
        device.join();
        host_audio_end();
        for (int i = 0; i < 1024; i++) ASSERT_EQ(vectors[i], 0x5A) << dsp << " byte " << i;
        snd_remove_irq();
    }
}

// ------------------------------------------------------------------- pack

std::vector<uint8_t> pack_of(std::vector<std::pair<std::string, std::vector<int8_t>>> effects,
                             int count = INT_MIN) {
    // Builds a pack: a two-byte count, a 16-byte entry per effect (name, position, size), then the
    // samples, all numbers low byte first. INT_MIN means the real count, because other negative
    // counts are themselves test input.
    const int n = static_cast<int>(effects.size());
    if (count == INT_MIN) count = n;
    std::vector<uint8_t> pack(2 + 16 * static_cast<size_t>(n), 0);
    pack[0] = static_cast<uint8_t>(count);
    pack[1] = static_cast<uint8_t>(count >> 8);
    for (int i = 0; i < n; i++) {
        // The entry is filled in completely before the insert below, which may move the vector's
        // storage and leave this pointer dangling.
        uint8_t* e = pack.data() + 2 + 16 * i;
        std::memcpy(e, effects[static_cast<size_t>(i)].first.c_str(),
                    std::min<size_t>(8, effects[static_cast<size_t>(i)].first.size()));
        // The samples go at the present end of the pack: with one effect the table ends at 2 + 16,
        // so they begin at 18.
        const uint32_t pos = static_cast<uint32_t>(pack.size());
        const uint32_t size = static_cast<uint32_t>(effects[static_cast<size_t>(i)].second.size());
        for (int b = 0; b < 4; b++) {
            e[8 + b] = static_cast<uint8_t>(pos >> (8 * b));
            e[12 + b] = static_cast<uint8_t>(size >> (8 * b));
        }
        pack.insert(pack.end(), effects[static_cast<size_t>(i)].second.begin(),
                    effects[static_cast<size_t>(i)].second.end());
    }
    return pack;
}

int read_from(std::vector<uint8_t> bytes, const char* name, std::vector<int8_t>& samples) {
    // fmemopen works on the vector's own storage, so the by-value copy must outlive the stream.
    FILE* fp = fmemopen(bytes.data(), bytes.size(), "rb");
    SndEffect* fx = nullptr;
    int r = snd_read_pack_effect(fp, static_cast<long>(bytes.size()), name, fx);
    std::fclose(fp);
    samples.clear();
    // A returned effect belongs to the caller, and its samples and the struct are freed
    // separately. In these tests 0 means found, 1 no such entry and -1 a broken pack.
    if (fx) {
        samples.assign(fx->data, fx->data + fx->size);
        delete[] fx->data;
        delete fx;
    }
    return r;
}

TEST(Pack, EntriesAreFoundByNameWithoutRegardToCase) {
    const auto pack = pack_of({{"click", {1, 2, 3}}, {"ZOOM", {4, 5}}, {"ZOOM", {6}}});
    std::vector<int8_t> s;
    EXPECT_EQ(read_from(pack, "CLICK", s), 0);
    EXPECT_EQ(s, (std::vector<int8_t>{1, 2, 3}));
    EXPECT_EQ(read_from(pack, "zoom", s), 0);
    EXPECT_EQ(s, (std::vector<int8_t>{4, 5})); // the first such entry wins
    EXPECT_EQ(read_from(pack, "DROP", s), 1);
    // A name that is only the beginning of the entry's name does not match.
    EXPECT_EQ(read_from(pack_of({{"SFTBOOMX", {7}}}), "SFTBOOM", s), 1);
    EXPECT_EQ(read_from(pack_of({{"WELCOME1", {7}}}), "WELCOME123", s), 0); // eight characters
}

TEST(Pack, BrokenPacksAreRefusedNotFollowed) {
    std::vector<int8_t> s;
    auto pack = pack_of({{"CLICK", {1, 2, 3}}});
    auto truncated = pack;
    truncated.resize(truncated.size() - 1); // the samples run past the end
    EXPECT_EQ(read_from(truncated, "CLICK", s), -1);
    auto huge = pack;
    // The first entry starts at byte 2 and its size takes bytes 12 to 15, so this sets the top
    // byte: 3 becomes 7F000003h.
    huge[2 + 15] = 0x7F; // a count of about two billion
    EXPECT_EQ(read_from(huge, "CLICK", s), -1);
    // Five entries would need 2 + 80 bytes, but this pack has only 19.
    EXPECT_EQ(read_from(pack_of({{"CLICK", {1}}}, 5), "ZOOM", s), -1);  // table cut short
    EXPECT_EQ(read_from(pack_of({{"CLICK", {1}}}, -3), "CLICK", s), 1); // no entries
    // One byte is too short even for the count.
    EXPECT_EQ(read_from({0x01}, "CLICK", s), -1);
}

} // namespace
