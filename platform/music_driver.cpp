// music_driver.cpp -- the resident music driver behind interrupt 66h: its
// functions, the sequencer that plays a track on the audio clock, the trace of
// calls and the driver that --resident-music leaves in memory.
#include "platform/music_driver.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/music_data.h"
#include "platform/synth.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

// Without an audio output the synthesiser is made at this rate; a mix at
// another rate makes it again.
constexpr int FALLBACK_RATE_HZ = 44100;
constexpr uint16_t REGISTER = 0x0200;
constexpr uint16_t UNREGISTER = 0x0203;
constexpr uint8_t CC_VOLUME = 7;
constexpr uint8_t CC_RESET_CONTROLLERS = 121;
constexpr uint8_t GM_DEFAULT_VOLUME = 100;

MusicExtraInfo full_volume() {
    MusicExtraInfo e;
    e.channel_volume_percent.fill(100);
    return e;
}

struct Sequencer {
    int track = -1;         // song playing, -1 none
    size_t next = 0;        // its next event
    int64_t pos_frames = 0; // frames since the song's (last loop's) start
};

struct Driver {
    bool installed = false; // the loader's installation call came
    bool registered = false;
    bool active = false;
    bool resident = false;
    MusicDeviceInfo device;
    MusicExtraInfo extra = full_volume();
    std::unique_ptr<MusicOutput> output;
    int output_rate_hz = 0;
    bool output_failed = false; // reported once; not tried again
    std::vector<MusicSong> songs;
    int volume_percent = 100;
    Sequencer seq;
    std::vector<std::string> trace;
};

Driver driver;
MusicDriverSettings settings;
std::string soundfont_dir;
FILE* trace_file = nullptr;
// INT 66h calls come from the program's thread, the mix from the audio thread.
std::recursive_mutex driver_lock;

void report(const std::string& text) {
    std::fprintf(stderr, "v3maped: music off: %s\n", text.c_str());
}

// Conventional memory from a linear address to its end (empty past it).
std::span<const uint8_t> memory_from(uint32_t linear) {
    if (linear >= HOST_LOW_MEMORY_SIZE) return {};
    return {host_linear(linear), HOST_LOW_MEMORY_SIZE - linear};
}

std::string soundfont_for(MusicDevice device) {
    std::string gm = SYNTH_GM_SOUNDFONT, fm = SYNTH_FM_SOUNDFONT;
    if (!soundfont_dir.empty()) {
        gm = soundfont_dir + "/" + std::filesystem::path(gm).filename().string();
        fm = soundfont_dir + "/" + std::filesystem::path(fm).filename().string();
    }
    std::error_code ec;
    if (device == MusicDevice::FM && std::filesystem::exists(fm, ec)) return fm;
    return gm;
}

// An output made before the driver's lock is taken: loading a soundfont takes
// a while, and the audio thread must not wait for it.
struct PreparedOutput {
    bool made = false;
    std::unique_ptr<MusicOutput> output;
    std::string error;
    int rate_hz = 0;
};

PreparedOutput prepare_output(const MusicDeviceInfo& device, int rate_hz) {
    PreparedOutput p;
    p.made = true;
    p.rate_hz = rate_hz;
    if (!settings.midi_out.empty())
        p.output = synth_open_alsa(settings.midi_out, p.error);
    else if (device.device == MusicDevice::SPEAKER)
        p.output = synth_open_beeper();
    else
        p.output =
            synth_open_fluid(soundfont_for(device.device), rate_hz, device.polyphony, p.error);
    return p;
}

// Makes a prepared output the driver's; false with the one line reported.
bool install_output(PreparedOutput& p) {
    if (!p.output) {
        report(p.error);
        driver.output_failed = true;
        return false;
    }
    driver.output = std::move(p.output);
    driver.output_rate_hz = p.rate_hz;
    return true;
}

bool open_output(int rate_hz) {
    PreparedOutput p = prepare_output(driver.device, rate_hz);
    return install_output(p);
}

uint8_t scaled_volume(int channel, int value) {
    return static_cast<uint8_t>(
        value * driver.extra.channel_volume_percent[static_cast<size_t>(channel)] / 100);
}

void send(const MusicEvent& e) {
    uint8_t d2 = e.data2;
    if ((e.status & 0xF0) == 0xB0 && e.data1 == CC_VOLUME) d2 = scaled_volume(e.status & 15, d2);
    driver.output->message(e.status, e.data1, d2);
}

void stop_track() {
    driver.seq = Sequencer{};
    if (driver.output) driver.output->all_notes_off();
}

void start_track(int track) {
    stop_track();
    if (!driver.output || track < 0 || track >= static_cast<int>(driver.songs.size()) ||
        driver.songs[static_cast<size_t>(track)].length_us == 0)
        return;
    for (int ch = 0; ch < MUSIC_CHANNELS; ch++) {
        auto status = static_cast<uint8_t>(0xB0 | ch);
        driver.output->message(status, CC_RESET_CONTROLLERS, 0);
        driver.output->message(status, CC_VOLUME, scaled_volume(ch, GM_DEFAULT_VOLUME));
        driver.output->message(static_cast<uint8_t>(0xC0 | ch), 0, 0);
    }
    driver.seq.track = track;
}

int64_t frame_of(uint64_t time_us, int rate_hz) {
    return static_cast<int64_t>(time_us * static_cast<uint64_t>(rate_hz) / 1000000u);
}

// Sends the events due at the sequencer's position; at the song's end it
// starts over from its beginning.
void play_due_events(int rate_hz) {
    const MusicSong& song = driver.songs[static_cast<size_t>(driver.seq.track)];
    for (;;) {
        while (driver.seq.next < song.events.size() &&
               frame_of(song.events[driver.seq.next].time_us, rate_hz) <= driver.seq.pos_frames)
            send(song.events[driver.seq.next++]);
        int64_t length = frame_of(song.length_us, rate_hz);
        if (driver.seq.next < song.events.size() || driver.seq.pos_frames < length) return;
        if (song.length_us < MUSIC_SONG_MIN_LOOP_US) {
            driver.seq.track = -1; // played once
            return;
        }
        driver.seq.pos_frames -= length;
        driver.seq.next = 0;
    }
}

// Frames from the position to the next event or the loop point.
int64_t frames_to_next(int rate_hz) {
    const MusicSong& song = driver.songs[static_cast<size_t>(driver.seq.track)];
    int64_t at = driver.seq.next < song.events.size()
                     ? frame_of(song.events[driver.seq.next].time_us, rate_hz)
                     : frame_of(song.length_us, rate_hz);
    return std::max<int64_t>(at - driver.seq.pos_frames, 1);
}

int output_rate_hz() {
    int rate = host_audio_rate_hz();
    return rate > 0 ? rate : FALLBACK_RATE_HZ;
}

uint16_t reg(uint32_t r) {
    return static_cast<uint16_t>(r);
}

uint16_t do_register(const RealModeRegs& r) {
    uint32_t image = (static_cast<uint32_t>(reg(r.ebx)) + 0x10) * 16;
    if (reg(r.ecx) == UNREGISTER) {
        stop_track();
        driver.output.reset();
        driver.registered = driver.active = false;
        driver.songs.clear();
        return MUSIC_OK;
    }
    if (reg(r.ecx) != REGISTER) return MUSIC_ERR_FUNCTION;
    if (!music_driver_image_valid(memory_from(image))) {
        report("the driver image (MIDI2.DAT) is not one this driver serves");
        return MUSIC_ERR_DRIVER_IMAGE;
    }
    driver.registered = true;
    return MUSIC_OK;
}

uint16_t do_activate(const RealModeRegs& r, PreparedOutput& prepared) {
    if (!driver.registered) return MUSIC_ERR_NOT_REGISTERED;
    MusicDeviceInfo device;
    if (!music_read_device(memory_from(static_cast<uint32_t>(reg(r.ebx)) * 16), device)) {
        report("the device driver file (midi1.dat) is damaged or not a device driver");
        return MUSIC_ERR_DEVICE_FILE;
    }
    MusicExtraInfo extra = full_volume();
    uint32_t extra_at = static_cast<uint32_t>(reg(r.edx)) * 16 + reg(r.esi);
    if (extra_at != 0 && !music_read_extra(memory_from(extra_at), extra)) {
        report("the extra data file (v3.ad) is damaged");
        return MUSIC_ERR_EXTRA_FILE;
    }
    driver.device = device;
    driver.extra = extra;
    driver.output.reset();
    if (!prepared.made) {
        host_audio_want_device();
        prepared = prepare_output(device, output_rate_hz());
    }
    if (!install_output(prepared)) return MUSIC_ERR_OUTPUT;
    driver.active = true;
    return MUSIC_OK;
}

// The music data read before the driver's lock is taken: a big (or damaged)
// file takes a while to read, and the audio thread must not wait for it.
struct PreparedMusic {
    bool read = false;
    std::vector<MusicSong> songs;
    std::string error; // empty when the songs were read
};

PreparedMusic read_music(const RealModeRegs& r) {
    PreparedMusic m;
    const uint32_t at = static_cast<uint32_t>(reg(r.ecx)) * 16 + reg(r.ebx);
    const uint32_t size = reg(r.esi) | static_cast<uint32_t>(reg(r.edi)) << 16;
    std::span<const uint8_t> bytes = memory_from(at);
    if (size > bytes.size()) {
        m.error = "it lies past conventional memory";
    } else if (!music_read_data(bytes.first(size), m.songs, m.error)) {
        if (m.error.empty()) m.error = "it cannot be read";
        m.songs.clear();
    }
    m.read = true;
    return m;
}

uint16_t do_load_music(const RealModeRegs& r, PreparedMusic& music) {
    if (!driver.active) return MUSIC_ERR_NOT_ACTIVE;
    if (!music.read) music = read_music(r);
    stop_track();
    driver.songs.clear();
    if (!music.error.empty()) {
        report("the music data (gmmusic.dat) is damaged: " + music.error);
        return MUSIC_ERR_MUSIC_DATA;
    }
    driver.songs = std::move(music.songs);
    return MUSIC_OK;
}

uint16_t dispatch(RealModeRegs& r, PreparedOutput& prepared, PreparedMusic& music) {
    uint16_t ax = reg(r.eax);
    if (ax == 0) { // the loader's installation
        driver.installed = true;
        return MUSIC_OK;
    }
    if (ax == 0x0301) return do_register(r);
    if (ax == 0x0710) return do_activate(r, prepared);
    if (!driver.active) return MUSIC_ERR_NOT_ACTIVE;
    switch (ax) {
    case 0x0704:
        return do_load_music(r, music);
    case 0x070F:
        driver.volume_percent = std::min<int>(reg(r.ebx), 100);
        return MUSIC_OK;
    case 0x0702:
        start_track(reg(r.ebx));
        return MUSIC_OK;
    case 0x0705:
        stop_track();
        return MUSIC_OK;
    default:
        return MUSIC_ERR_FUNCTION;
    }
}

// The driver's entry point, as our loader's code and as the resident driver.
void driver_entry(RealModeRegs& regs) {
    music_driver_call(regs);
}

// The program loads our loader into a DOS block of its own choice; the bytes
// at its entry point lead here.
void bind_loader() {
    host_bind_rm_code(MUSIC_LOADER_ENTRY_SIGNATURE, driver_entry);
}

} // namespace

void music_driver_begin(const MusicDriverSettings& s) {
    std::lock_guard<std::recursive_mutex> hold(driver_lock);
    settings = s;
    host_audio_set_music_source(music_driver_render);
    bind_loader();
    if (trace_file) std::fclose(trace_file);
    trace_file =
        settings.trace_path.empty() ? nullptr : std::fopen(settings.trace_path.c_str(), "w");
    if (!settings.trace_path.empty() && !trace_file)
        std::fprintf(stderr, "v3maped: cannot write the music trace %s\n",
                     settings.trace_path.c_str());
    if (!settings.resident) return;
    // A driver loaded before the program: its entry point with "MIDI" six
    // bytes before it, an IRET where real code would be, and INT 66h on it.
    uint32_t entry = MUSIC_RESIDENT_SEGMENT * 16u + MUSIC_RESIDENT_OFFSET;
    uint8_t* p = host_linear(entry - 6);
    const uint8_t stub[] = {'M', 'I', 'D', 'I', 0, 0, 0xCF};
    std::copy(std::begin(stub), std::end(stub), p);
    host_bind_rm_routine(entry, driver_entry);
    host_set_rm_vector(MUSIC_INTERRUPT, MUSIC_RESIDENT_SEGMENT, MUSIC_RESIDENT_OFFSET);
    driver.resident = driver.installed = driver.registered = true;
    // It plays General MIDI; its output opens at the first call that needs it.
    driver.device = MusicDeviceInfo{};
    driver.extra = full_volume();
}

void music_driver_call(RealModeRegs& regs) {
    RealModeRegs in = regs;
    uint16_t ax = reg(regs.eax);
    PreparedOutput prepared;
    MusicDeviceInfo device;
    bool resident_waits = false;
    {
        std::lock_guard<std::recursive_mutex> hold(driver_lock);
        // The resident driver was set up before the program: it becomes
        // active with the first call that needs it to play.
        resident_waits = driver.resident && driver.registered && !driver.active &&
                         !driver.output_failed && ax != 0 && ax != 0x0301;
        device = driver.device;
    }
    if ((ax == 0x0710 && music_read_device(memory_from(reg(regs.ebx) * 16u), device)) ||
        resident_waits) {
        // The output is made at the device's rate, so the device comes first.
        host_audio_want_device();
        prepared = prepare_output(device, output_rate_hz());
    }
    PreparedMusic music;
    if (ax == 0x0704) music = read_music(regs);
    std::lock_guard<std::recursive_mutex> hold(driver_lock);
    if (resident_waits && !driver.active && install_output(prepared)) driver.active = true;
    uint16_t result = dispatch(regs, prepared, music);
    regs.eax = (regs.eax & 0xFFFF0000u) | result;
    char line[96];
    std::snprintf(line, sizeof line, "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X -> AX=%04X",
                  reg(in.eax), reg(in.ebx), reg(in.ecx), reg(in.edx), reg(in.esi), reg(in.edi),
                  result);
    driver.trace.emplace_back(line);
    if (trace_file) {
        std::fprintf(trace_file, "%s\n", line);
        std::fflush(trace_file);
    }
}

void music_driver_render(int32_t* mix_stereo, int frames, int rate_hz) {
    std::lock_guard<std::recursive_mutex> hold(driver_lock);
    if (!driver.output || frames <= 0 || rate_hz <= 0) return;
    bool synthesiser = settings.midi_out.empty() && driver.device.device != MusicDevice::SPEAKER;
    if (rate_hz != driver.output_rate_hz && !synthesiser) driver.output_rate_hz = rate_hz;
    if (rate_hz != driver.output_rate_hz) {
        // The mix runs at another rate than the synthesiser was made for.
        int track = driver.seq.track;
        driver.output.reset();
        if (!open_output(rate_hz)) {
            driver.active = false;
            return;
        }
        start_track(track);
    }
    float gain = static_cast<float>(driver.volume_percent) / 100.0f;
    while (frames > 0) {
        int n = frames;
        if (driver.seq.track >= 0) play_due_events(rate_hz);
        if (driver.seq.track >= 0)
            n = static_cast<int>(std::min<int64_t>(frames, frames_to_next(rate_hz)));
        if (mix_stereo) {
            driver.output->render(mix_stereo, n, rate_hz, gain);
            mix_stereo += 2 * n;
        }
        if (driver.seq.track >= 0) driver.seq.pos_frames += n;
        frames -= n;
    }
}

const std::vector<std::string>& music_driver_trace() {
    return driver.trace;
}

int music_driver_track() {
    std::lock_guard<std::recursive_mutex> hold(driver_lock);
    return driver.seq.track;
}

void music_driver_set_soundfont_dir(const std::string& dir) {
    std::lock_guard<std::recursive_mutex> hold(driver_lock);
    soundfont_dir = dir;
}

void music_driver_reset() {
    std::lock_guard<std::recursive_mutex> hold(driver_lock);
    driver = Driver{};
    settings = MusicDriverSettings{};
    bind_loader();
}
