// music_driver.cpp -- the resident music driver fed damaged files through
// INT 66h as the program hands them over: the input is split into a device
// driver file (32 bytes, played on the PC speaker so that no soundfont is
// loaded for each input), extra data (24 bytes) and music data (the rest).
// Every track is asked for and played for a moment, and the driver must
// neither crash nor read outside conventional memory.
#include "platform/music_driver.h"
#include "fuzz/fuzz.h"
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/music_data.h"
#include "tests/support/music_calls.h"

#include <array>
#include <vector>

namespace {

uint16_t call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0,
              uint16_t di = 0) {
    const musiccall::Answer answer = musiccall::call(ax, bx, cx, dx, si, di);
    FUZZ_CHECK(answer.answered);
    return answer.ax;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    if (size < MUSIC_DEVICE_FILE_BYTES + MUSIC_EXTRA_FILE_BYTES) return 0;
    host_core_reset();
    std::vector<uint8_t> device(data, data + MUSIC_DEVICE_FILE_BYTES);
    device[5] = static_cast<uint8_t>(MusicDevice::SPEAKER);
    std::span<const uint8_t> extra(data + MUSIC_DEVICE_FILE_BYTES, MUSIC_EXTRA_FILE_BYTES);
    std::span<const uint8_t> music(data + MUSIC_DEVICE_FILE_BYTES + MUSIC_EXTRA_FILE_BYTES,
                                   size - MUSIC_DEVICE_FILE_BYTES - MUSIC_EXTRA_FILE_BYTES);
    std::array<uint8_t, MUSIC_LOADER_BYTES> loader{};
    std::copy(MUSIC_LOADER_ENTRY_SIGNATURE.begin(), MUSIC_LOADER_ENTRY_SIGNATURE.end(),
              loader.begin() + MUSIC_LOADER_ENTRY_OFFSET);
    std::array<uint8_t, MUSIC_DRIVER_HEADER_BYTES> driver{
        0xEB, 0x1E, 0x90, 'M', 'I', 'D', 'P', 'A', 'K', 1, MUSIC_DRIVER_VECTOR};
    uint32_t loader_at = musiccall::place(loader);
    uint32_t driver_at = musiccall::place(driver);
    uint32_t device_at = musiccall::place(device);
    uint32_t extra_at = musiccall::place(extra);
    uint32_t music_at = musiccall::place(music);
    FUZZ_CHECK(musiccall::install_loader(loader_at).answered);
    call(0x0301, static_cast<uint16_t>(driver_at / 16 - 0x10), 0x0200);
    call(0x0710, static_cast<uint16_t>(device_at / 16), 0, static_cast<uint16_t>(extra_at / 16));
    if (music_at)
        call(0x0704, 0, static_cast<uint16_t>(music_at / 16), 0,
             static_cast<uint16_t>(music.size()), static_cast<uint16_t>(music.size() >> 16));
    call(0x070F, data[0]);
    std::array<int32_t, 2 * 256> mix{};
    for (int track = 0; track <= MUSIC_DATA_MAX_SONGS; track += 1 + track / 4) {
        call(0x0702, static_cast<uint16_t>(track));
        // A few blocks at a low rate: events, loops and silence.
        for (int block = 0; block < 8; block++) music_driver_render(mix.data(), 256, 4000);
    }
    call(0x0705);
    call(0x0301, static_cast<uint16_t>(driver_at / 16 - 0x10), 0x0203);
    return 0;
}
