// driver_test.cpp -- the resident music driver as the program reaches it:
// INT 66h through our loader in conventional memory, its answers, what it
// plays on the audio clock (the beeper gives exact samples), looping, silence,
// volume, damaged files and a missing soundfont.
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/music_data.h"
#include "platform/music_driver.h"
#include "tests/music/music_files.h"
#include "tests/support/music_calls.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace musictest;

// A low rate keeps the rendering short and is still far above the C5 these tests play.
constexpr int RATE = 8000;
constexpr int KEY_C5 = 72; // 523.25 Hz

// Puts the bytes in conventional memory and gives their linear address. Zero counts as failure
// here; callers divide the address by 16 to get the segment that the driver's calls take.
uint32_t place(const Bytes& bytes) {
    uint32_t at = musiccall::place(bytes);
    EXPECT_NE(at, 0u);
    return at;
}

// Makes one interrupt call and returns AX. An unanswered call fails the test but does not end it,
// so the caller still gets whatever AX the answer holds.
uint16_t call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0,
              uint16_t di = 0) {
    const musiccall::Answer answer = musiccall::call(ax, bx, cx, dx, si, di);
    EXPECT_TRUE(answer.answered);
    return answer.ax;
}

// Holds interleaved stereo, so frame i has its left sample at index 2 * i. The ranges are frames,
// not samples, and must lie inside the mix; an empty range gives 0 from both methods.
struct Rendered {
    std::vector<int32_t> mix;
    // Peak of the left channel over frames [from, to).
    int32_t peak(int from, int to) const {
        int32_t p = 0;
        for (int i = from; i < to; i++) p = std::max(p, std::abs(mix[2 * static_cast<size_t>(i)]));
        return p;
    }
    // Sign changes of the left channel over [from, to): twice the frequency.
    int crossings(int from, int to) const {
        // Each frame is compared with the one before it, hence the start at from + 1. A zero
        // sample counts as not positive, so silence adds no crossings.
        int n = 0;
        for (int i = from + 1; i < to; i++)
            if ((mix[2 * static_cast<size_t>(i)] > 0) != (mix[2 * static_cast<size_t>(i) - 2] > 0))
                n++;
        return n;
    }
};

// Plays on from where the previous call left the song, since only the buffer is new and the driver
// keeps its place. The last block is cut to fit: 22050 frames in blocks of 512 end with one of 34.
Rendered render(int frames, int rate = RATE, int block = 100) {
    Rendered r;
    r.mix.assign(2 * static_cast<size_t>(frames), 0);
    for (int at = 0; at < frames; at += block)
        music_driver_render(r.mix.data() + 2 * at, std::min(block, frames - at), rate);
    return r;
}

class Driver : public ::testing::Test {
  protected:
    // Starts from a reset host and leaves only the loader installed, with no driver registered.
    // That installation is itself a traced call, so it takes the first trace line in each test.
    void SetUp() override {
        host_core_reset();
        const musiccall::Answer installed = musiccall::install_loader(place(loader_image()));
        ASSERT_TRUE(installed.answered);
        ASSERT_EQ(installed.ax, 0);
    }
    void TearDown() override { host_core_reset(); }

    // Registers the driver with a device, loads the music data: 0 or the
    // first error.
    uint16_t start(int device_kind, const Bytes& data, const Bytes* extra = nullptr) {
        musiccall::Placed p;
        p.driver = place(driver_image());
        p.device = place(device_image(device_kind));
        // Address 0 stands for no extra file.
        p.extra = extra ? place(*extra) : 0;
        p.music = place(data);
        p.music_bytes = static_cast<uint32_t>(data.size());
        return musiccall::start(p);
    }
};

TEST_F(Driver, CallsBeforeRegistrationAreRefusedAndTraced) {
    EXPECT_EQ(call(0x0702, 0), MUSIC_ERR_NOT_ACTIVE);
    EXPECT_EQ(call(0x0710, 0x1000), MUSIC_ERR_NOT_REGISTERED);
    EXPECT_EQ(music_driver_track(), -1);
    const auto& trace = music_driver_trace();
    // The installation in SetUp and the two refused calls: a refusal is traced too, with its error
    // as the AX after the arrow.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], "AX=0000 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0000");
    EXPECT_EQ(trace[1], "AX=0702 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 -> AX=0006");
}

TEST_F(Driver, DamagedFilesAreRefusedWithTheirErrors) {
    struct Case {
        const char* what;
        Bytes driver, device, extra;
        uint16_t ax;
    };
    Bytes bad_version = driver_image();
    // Byte 9 follows the MIDPAK signature, which driver_image writes at bytes 3 to 8 and leaves
    // intact here.
    bad_version[9] = 2;
    Bytes bad_device = device_image(9);
    // 101 is the smallest percentage above the limit.
    Bytes loud_extra = extra_image(101);
    const Case cases[] = {
        {"driver of another version", bad_version, device_image(3), {}, MUSIC_ERR_DRIVER_IMAGE},
        {"unknown device kind", driver_image(), bad_device, {}, MUSIC_ERR_DEVICE_FILE},
        {"device file without its signature",
         driver_image(),
         Bytes(32, 0),
         {},
         MUSIC_ERR_DEVICE_FILE},
        {"volume above 100 %", driver_image(), device_image(3), loud_extra, MUSIC_ERR_EXTRA_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_core_reset();
        // SetUp is run again by hand because each case needs a loader with nothing registered from
        // the case before.
        SetUp();
        uint32_t driver = place(c.driver);
        uint32_t dev = place(c.device);
        uint32_t extra = c.extra.empty() ? 0 : place(c.extra);
        // The segment passed is 10h paragraphs below the image, which puts the image at offset
        // 0100h in it. An image at linear 10000h gives BX=0FF0h.
        uint16_t ax = call(0x0301, static_cast<uint16_t>(driver / 16 - 0x10), 0x0200);
        // The device is registered only if the driver was accepted, so ax ends up holding the
        // first error of the two calls.
        if (ax == 0)
            ax =
                call(0x0710, static_cast<uint16_t>(dev / 16), 0, static_cast<uint16_t>(extra / 16));
        EXPECT_EQ(ax, c.ax);
        EXPECT_EQ(call(0x0702, 0), MUSIC_ERR_NOT_ACTIVE);
    }
}

TEST_F(Driver, ATrackPlaysFromItsStartAndLoopsCleanly) {
    // A quarter note of C5 (0.5 s), then a quarter's rest: the song is 1 s.
    ASSERT_EQ(start(3, music_data({one_note_song(KEY_C5, 480, 960)})), 0);
    EXPECT_EQ(call(0x0702, 0), 0);
    EXPECT_EQ(music_driver_track(), 0);
    // Three passes in one render, so that a note left sounding or a drift at the loop point would
    // show in the second or third. For second 1 the note covers frames 8000 to 11999 and the rest
    // runs to 15999.
    Rendered r = render(3 * RATE);
    for (int second = 0; second < 3; second++) {
        SCOPED_TRACE(second);
        int at = second * RATE;
        // 523 Hz: about 523 sign changes in half a second.
        EXPECT_NEAR(r.crossings(at + 10, at + RATE / 2 - 10), 523, 8);
        EXPECT_GT(r.peak(at, at + RATE / 2), 1000);
        // One frame is allowed for the note to end; after it the beeper must give exact zeros.
        EXPECT_EQ(r.peak(at + RATE / 2 + 1, at + RATE), 0);
    }
}

TEST_F(Driver, ASongShorterThanASecondPlaysOnceOnly) {
    // Only a damaged file has one; looping it would replay its events at once.
    ASSERT_EQ(start(3, music_data({one_note_song(KEY_C5, 240, 480)})), 0);
    call(0x0702, 0);
    Rendered r = render(RATE);
    EXPECT_GT(r.peak(0, RATE / 4), 1000);
    EXPECT_EQ(r.peak(RATE / 4 + 1, RATE), 0);
    EXPECT_EQ(music_driver_track(), -1);
}

TEST_F(Driver, TrackFifteenAndStopSilenceAndVolumeScales) {
    // The note fills the whole one-second song, so both quarter-second renders that are compared
    // fall inside it and differ only by the volume.
    ASSERT_EQ(start(3, music_data({one_note_song(KEY_C5, 960, 960)})), 0);
    call(0x0702, 0);
    int32_t full = render(RATE / 4).peak(0, RATE / 4);
    EXPECT_GT(full, 1000);
    // BX is the volume in percent. It takes effect on the track already playing, and the margin of
    // 2 below leaves room for rounding.
    call(0x070F, 50);
    EXPECT_NEAR(render(RATE / 4).peak(0, RATE / 4), full / 2, 2);
    EXPECT_EQ(call(0x0702, 15), 0); // not a track of the data: silence
    EXPECT_EQ(music_driver_track(), -1);
    EXPECT_EQ(render(RATE / 4).peak(0, RATE / 4), 0);
    // Choosing silence did not shut the driver down: a track can be started again without
    // registering anew.
    call(0x0702, 0);
    EXPECT_GT(render(RATE / 4).peak(0, RATE / 4), 0);
    call(0x0705);
    EXPECT_EQ(render(RATE / 4).peak(0, RATE / 4), 0);
}

TEST_F(Driver, DamagedMusicDataPlaysNothing) {
    Bytes data = music_data({one_note_song(KEY_C5, 480, 960)});
    // The index still claims the full length. The file is 95 bytes, 48 of header and index and 47
    // of song, so after the cut the entry runs 5 bytes past the end.
    data.resize(data.size() - 5); // the song cut short
    EXPECT_EQ(start(3, data), MUSIC_ERR_MUSIC_DATA);
    call(0x0702, 0);
    EXPECT_EQ(music_driver_track(), -1);
    EXPECT_EQ(render(RATE / 4).peak(0, RATE / 4), 0);
}

TEST_F(Driver, AMissingSoundfontLeavesTheDriverInactive) {
    v3test::TempDir empty;
    // Must come before start, which is where the missing soundfont is reported.
    music_driver_set_soundfont_dir(empty.path);
    EXPECT_EQ(start(1, music_data({one_note_song(KEY_C5, 480, 960)})), MUSIC_ERR_OUTPUT);
    EXPECT_EQ(call(0x0702, 0), MUSIC_ERR_NOT_ACTIVE);
    music_driver_set_soundfont_dir("");
}

TEST_F(Driver, TheGeneralMidiSynthesiserSoundsAtOnceAndTheSameEveryTime) {
    if (!v3test::HAS_FLUIDSYNTH) GTEST_SKIP() << "no FluidSynth in this build";
    std::vector<int32_t> first;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        // Both runs begin from a full reset, so that nothing left in the synthesiser by the first
        // can alter the second; the mixes are then compared sample for sample.
        host_core_reset();
        SetUp();
        ASSERT_EQ(start(1, music_data({one_note_song(60, 480, 960)})), 0);
        call(0x0702, 0);
        Rendered r = render(44100 / 2, 44100, 512);
        // Sound within the first 20 ms after the request.
        EXPECT_GT(r.peak(0, 882), 100);
        if (run == 0)
            first = r.mix;
        else
            EXPECT_EQ(r.mix, first);
    }
}

// Uses plain TEST, not the Driver fixture, because the fixture would install the loader on the
// interrupt that the resident driver must already hold.
TEST(ResidentDriver, IsInPlaceWithItsMarkAndPlaysWithoutRegistration) {
    if (!v3test::HAS_FLUIDSYNTH) GTEST_SKIP() << "no FluidSynth in this build";
    host_core_reset();
    music_driver_begin({"", "", true});
    uint16_t seg = 0, off = 0;
    host_get_rm_vector(MUSIC_INTERRUPT, seg, off);
    ASSERT_NE(seg | off, 0);
    // The mark is looked for 6 bytes before the interrupt's entry point.
    EXPECT_EQ(std::memcmp(host_linear(seg * 16u + off - 6), "MIDI", 4), 0);
    Bytes data = music_data({one_note_song(60, 480, 960)});
    uint32_t music = place(data);
    // Music data is handed over directly, its segment in CX and its length in SI, with no 0301h or
    // 0710h call before it.
    EXPECT_EQ(
        call(0x0704, 0, static_cast<uint16_t>(music / 16), 0, static_cast<uint16_t>(data.size())),
        0);
    EXPECT_EQ(call(0x0702, 0), 0);
    EXPECT_EQ(music_driver_track(), 0);
    // No TearDown runs for this test, so it must clear the resident driver itself.
    host_core_reset();
}

} // namespace
