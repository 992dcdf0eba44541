// audio_test.cpp -- the real program in a window with an audio device: the
// device's thread drives the sound card, and without a device the card plays
// on by the clock; --audio-out records the sound either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/sdl/xvfb.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

struct Wav {
    int rate = 0;
    std::vector<int16_t> samples;
};

bool read_wav(const std::string& path, Wav& wav) {
    std::vector<uint8_t> b = v3test::read_file(path);
    if (b.size() < 44 || b[22] != 2 || b[34] != 16) return false;
    wav.rate = b[24] | b[25] << 8 | b[26] << 16;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        wav.samples.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    return true;
}

int peak(const Wav& wav, double from, double to) {
    int best = 0;
    for (size_t i = static_cast<size_t>(from * wav.rate) * 2;
         i < static_cast<size_t>(to * wav.rate) * 2 && i < wav.samples.size(); i++)
        best = std::max(best, std::abs(int{wav.samples[i]}));
    return best;
}

class SdlAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sdltest::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
        const fs::path data = fs::path(v3test::build_dir()) / "data";
        ASSERT_TRUE(fs::is_directory(data));
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        fs::copy(data, work.path, fs::copy_options::recursive);
        ASSERT_TRUE(v3test::write_text(work / "s.txt", "@1.5 quit\n"));
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("BLASTER");
    }
    v3test::RunResult start() {
        return v3test::run(v3test::build_dir() + "/v3maped",
                           {"--script=" + (work / "s.txt"), "--audio-out=" + (work / "a.wav"),
                            "--scale=1", "-skip"},
                           work.path, "", 60);
    }
    sdltest::Xvfb server;
    v3test::TempDir work;
};

TEST_F(SdlAudio, TheDevicePullsTheCardsSound) {
    // SDL's disk driver is a device that writes what it is given to a file.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (work / "device.raw").c_str(), 1);
    v3test::RunResult r = start();
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Wav wav;
    ASSERT_TRUE(read_wav(work / "a.wav", wav));
    EXPECT_GT(peak(wav, 0, 0.6), 1000) << "the start-up ZOOM, rate " << wav.rate;
    // The device was handed the same sound (16-bit stereo at its rate).
    std::vector<uint8_t> device = v3test::read_file(work / "device.raw");
    int device_peak = 0;
    for (size_t i = 0; i + 1 < device.size(); i += 2)
        device_peak = std::max(device_peak,
                               std::abs(int{static_cast<int16_t>(device[i] | device[i + 1] << 8)}));
    EXPECT_EQ(device_peak, peak(wav, 0, 10));
}

TEST_F(SdlAudio, WithoutACardTheDeviceOpensOnlyOnceMusicCanSound) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (work / "device.raw").c_str(), 1);
    auto run_without_card = [&] {
        return v3test::run(v3test::build_dir() + "/v3maped",
                           {"--script=" + (work / "s.txt"), "--sb=none", "--scale=1", "-skip"},
                           work.path, "", 60);
    };
    // No card and no music: nothing can sound, so no device is opened.
    v3test::RunResult r = run_without_card();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(work / "device.raw"));
    // The PC speaker's music (no library needed): the device opens and is
    // handed the title's notes.
    ASSERT_TRUE(v3test::write_text(work / "v3maped.cfg", "game\\\nyes\nPCSPKR.adv\n10\n"));
    r = run_without_card();
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<uint8_t> device = v3test::read_file(work / "device.raw");
    int device_peak = 0;
    for (size_t i = 0; i + 1 < device.size(); i += 2)
        device_peak = std::max(device_peak,
                               std::abs(int{static_cast<int16_t>(device[i] | device[i + 1] << 8)}));
    EXPECT_GT(device_peak, 1000) << device.size() << " bytes";
}

TEST_F(SdlAudio, TheDeviceRestsInSilenceAndComesBackForTheNextSoundFromItsStart) {
    // The opening zoom, four seconds of silence, then Ctrl-Q: the window
    // goes and the quit's boom plays out. SDL's disk driver writes its file
    // anew at each opening, in real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (work / "device.raw").c_str(), 1);
    ASSERT_TRUE(v3test::write_text(work / "s.txt", "@5 key ctrl-q\n"));
    v3test::RunResult r =
        v3test::run(v3test::build_dir() + "/v3maped",
                    {"--script=" + (work / "s.txt"), "--scale=1", "-skip"}, work.path, "", 60);
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<uint8_t> device = v3test::read_file(work / "device.raw");
    int start_peak = 0;
    for (size_t i = 0; i + 1 < std::min<size_t>(device.size(), 48000 * 4 / 20); i += 2)
        start_peak = std::max(start_peak,
                              std::abs(int{static_cast<int16_t>(device[i] | device[i + 1] << 8)}));
    // The device came back for the boom alone (the zoom is not in the file),
    // and its first twentieth of a second already sounds: nothing of the
    // boom's start was lost while it opened.
    EXPECT_LT(device.size(), 2u * 48000 * 4) << "the device never rested";
    EXPECT_GT(start_peak, 1000);
}

TEST_F(SdlAudio, WithoutADeviceTheCardPlaysOnByTheClock) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    v3test::RunResult r = start();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("playing silently"), std::string::npos) << r.err;
    Wav wav;
    ASSERT_TRUE(read_wav(work / "a.wav", wav));
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_GT(peak(wav, 0, 0.8), 1000);
}

TEST_F(SdlAudio, AnAlsaDeviceThatCannotOpenGivesOnlyTheProgramsLine) {
    // An empty ALSA configuration knows no device on any machine, as a
    // machine without a sound card does not.
    ASSERT_TRUE(v3test::write_text(work / "alsa.conf", ""));
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", (work / "alsa.conf").c_str(), 1);
    v3test::RunResult r = start();
    unsetenv("ALSA_CONFIG_PATH");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    // The program's line comes first (a sanitizer's report may follow), once,
    // and it says what the program does about it.
    const std::string line = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(line.rfind("v3maped: cannot open the audio device (", 0), 0u) << r.err;
    EXPECT_NE(line.find("); playing silently\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("v3maped:", 1), std::string::npos) << r.err;
}

} // namespace
