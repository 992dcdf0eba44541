// music.cpp -- the program's side of the resident music driver: DOS blocks for
// the driver's images, the loader that takes over INT 66h, registration, the
// music data, track requests and shutdown.
#include "sound/sound.h"

#include "app/state.h"
#include "platform/dpmi.h"
#include "platform/host.h"
#include "vldb/vl_files.h"

#include <cstdio>
#include <cstring>
#include <string>

const std::array<const char*, MUSIC_TRACKS> music_titles = {
    "Assortment",
    "Morvath' Castle",
    "Combat",
    "Dungeon",
    "Shop",
    "Township",
    "The Regent's Castle",
    "Wandering",
    "Hail Velmoria!",
    "Menhirs",
    "11h",
    "Lament",
    "Old Song",
    "Wyrm Theme",
    "Creation",
};

uint8_t drv_loaded = 0;
uint8_t drv_active = 0;
uint8_t drv_preresident = 0;

namespace {

constexpr int MUSIC_VECTOR = 0x66;
constexpr uint32_t RM_VECTOR_66_ADDRESS = MUSIC_VECTOR * 4; // 198h
constexpr uint16_t LOADER_ENTRY_OFFSET = 0x0200;
constexpr uint16_t IMAGE_SEGMENT_BIAS = 0x10; // images are addressed as .COM files at 100h
constexpr uint16_t REGISTER = 0x0200;
constexpr uint16_t UNREGISTER = 0x0203;
constexpr uint16_t FULL_VOLUME_PERCENT = 100;

struct DosBlockEntry {
    uint32_t address;
    uint16_t selector;
};

// The DOS block table: the first `count` entries are in use.
struct DrvMemory {
    std::array<DosBlockEntry, DRV_MAX_BLOCKS> blocks{};
    int count = 0;
};
DrvMemory drv_memory;

// The images in DOS memory and the loader's saved vector.
struct DrvImages {
    uint32_t driver = 0, device = 0, extra = 0;
    uint32_t loader = 0;
    uint16_t saved_segment = 0, saved_offset = 0;
    uint32_t music = 0;
};
DrvImages drv_images;

// Why music stayed off when the program (not the driver, which reports its
// own refusals) found the fault; empty otherwise.
std::string drv_failure;

// The name a user knows a file by: the temporary names stand for their files.
std::string known_name(const char* file) {
    if (host_run_name(MUSIC_DRIVER_TEMP) == file) return MUSIC_DRIVER_FILE;
    if (host_run_name(MUSIC_EXTRA_TEMP) == file) return MUSIC_EXTRA_FILE;
    if (host_run_name(MUSIC_LOADER_FILE) == file) return MUSIC_LOADER_FILE;
    if (host_run_name(MUSIC_DATA_FILE) == file) return MUSIC_DATA_FILE;
    if (host_run_name(MIDI_COPY_FILE) == file)
        return std::string(MIDI_COPY_FILE) + " (the MIDI driver file of the setup)";
    return file;
}

// Notes the failure to load a file into DOS memory.
void note_load_failure(const char* file) {
    long size = host_file_size(file);
    drv_failure = known_name(file) + (size < 0    ? " is missing"
                                      : size == 0 ? " is empty"
                                                  : " does not fit in DOS memory");
}

uint16_t segment_of(uint32_t address) {
    return static_cast<uint16_t>(address / 16);
}

// One INT 66h call: the driver's AX, or -1 when nothing answers the interrupt.
long drv_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0,
              uint16_t di = 0) {
    RealModeRegs regs;
    regs.eax = ax, regs.ebx = bx, regs.ecx = cx, regs.edx = dx, regs.esi = si, regs.edi = di;
    if (!host_rm_interrupt(MUSIC_VECTOR, regs)) return -1;
    return static_cast<uint16_t>(regs.eax);
}

bool has_text(uint32_t address, uint32_t at, const char* text) {
    size_t n = std::strlen(text);
    const uint8_t* p = host_linear(address + at);
    const uint8_t* end = host_linear(address + at + static_cast<uint32_t>(n) - 1);
    return p && end && std::memcmp(p, text, n) == 0;
}

// Where the loader is read from: "VECTOR.COM", or this run's copy of it
// out of the database.
std::string loader_file = "VECTOR.COM";

// The name to load a file from (vl_take_for_load); `extracted` tells whether
// it came out of the database (and so is to be removed after use).
std::string take(const char* name, bool& extracted) {
    std::string entry = name;
    std::string path = vl_take_for_load(entry.data(), extracted);
    return path.empty() ? name : path;
}

void load_music_data() {
    bool extracted = false;
    const std::string path = take(MUSIC_DATA_FILE, extracted);
    uint32_t size = 0;
    drv_images.music = drv_load_image(path.c_str(), size);
    if (!drv_images.music) note_load_failure(path.c_str());
    if (drv_images.music) {
        drv_call(0x0704, static_cast<uint16_t>(drv_images.music % 16), segment_of(drv_images.music),
                 0, static_cast<uint16_t>(size), static_cast<uint16_t>(size >> 16));
        drv_call(0x070F, FULL_VOLUME_PERCENT, 0);
    }
    if (extracted) host_remove(path.c_str());
}

} // namespace

uint32_t drv_dos_alloc(uint32_t size) {
    if (drv_memory.count >= DRV_MAX_BLOCKS) return 0;
    uint64_t paragraphs = (uint64_t{size} + 15) / 16;
    if (paragraphs == 0 || paragraphs > 0xFFFF) return 0;
    uint16_t segment = 0, selector = 0, largest = 0;
    if (!host_dos_alloc(static_cast<uint16_t>(paragraphs), segment, selector, largest)) return 0;
    uint32_t address = static_cast<uint32_t>(segment) * 16;
    drv_memory.blocks[static_cast<size_t>(drv_memory.count++)] = {address, selector};
    return address;
}

void drv_dos_free(uint32_t address) {
    for (int i = 0; i < drv_memory.count; i++) {
        if (drv_memory.blocks[static_cast<size_t>(i)].address != address) continue;
        host_dos_free(drv_memory.blocks[static_cast<size_t>(i)].selector);
        drv_memory.blocks[static_cast<size_t>(i)] =
            drv_memory.blocks[static_cast<size_t>(--drv_memory.count)];
        return;
    }
}

uint32_t drv_load_image(const char* name, uint32_t& size) {
    size = 0;
    HostFile file(host_fopen(name, "rb"));
    if (!file.fp || std::fseek(file.fp, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(file.fp);
    if (length <= 0 || std::fseek(file.fp, 0, SEEK_SET) != 0) return 0;
    uint32_t address = drv_dos_alloc(static_cast<uint32_t>(length));
    if (!address) return 0;
    size_t got = std::fread(host_linear(address), 1, static_cast<size_t>(length), file.fp);
    if (got != static_cast<size_t>(length)) {
        drv_dos_free(address);
        return 0;
    }
    size = static_cast<uint32_t>(length);
    return address;
}

void music_init() {
    host_print("Initializing MIDI support\n");
    drv_failure.clear();
    // The driver's two images always come out of the database, into files
    // of this run's own that go again once loaded.
    const std::string driver_temp = host_run_name(MUSIC_DRIVER_TEMP);
    const std::string extra_temp = host_run_name(MUSIC_EXTRA_TEMP);
    std::string entry = MUSIC_DRIVER_FILE;
    vl_take_file(entry.data(), driver_temp.c_str());
    entry = MUSIC_EXTRA_FILE;
    vl_take_file(entry.data(), extra_temp.c_str());
    bool loader_taken = false;
    loader_file = take(MUSIC_LOADER_FILE, loader_taken);
    if (drv_load_set(driver_temp.c_str(), host_run_name(MIDI_COPY_FILE).c_str(),
                     extra_temp.c_str())) {
        drv_activate();
        if (drv_active) {
            host_print("MIDI Initialization Successful\n");
            load_music_data();
        }
    }
    host_remove(driver_temp.c_str());
    host_remove(extra_temp.c_str());
    if (loader_taken) host_remove(loader_file.c_str());
    loader_file = "VECTOR.COM";
    // The console stays as it was; the reason goes to standard error only.
    if (!drv_failure.empty())
        host_print_error(("v3maped: music off: " + drv_failure + "\n").c_str());
}

int drv_load_set(const char* driver_file, const char* device_file, const char* extra_file) {
    if (drv_loaded) return 0;
    if (drv_resident()) {
        drv_preresident = 1;
        drv_loaded = 1;
        return 1;
    }
    uint32_t size = 0;
    drv_images.driver = drv_load_image(driver_file, size);
    if (!drv_images.driver) {
        note_load_failure(driver_file);
        return 0;
    }
    drv_images.device = drv_load_image(device_file, size);
    if (!drv_images.device) {
        note_load_failure(device_file);
        drv_dos_free(drv_images.driver);
        drv_images.driver = 0;
        return 0;
    }
    if (extra_file) {
        drv_images.extra = drv_load_image(extra_file, size);
        if (!drv_images.extra) {
            note_load_failure(extra_file);
            drv_dos_free(drv_images.device);
            drv_dos_free(drv_images.driver);
            drv_images.device = drv_images.driver = 0;
            return 0;
        }
    }
    drv_loaded = 1;
    return 1;
}

bool drv_resident() {
    const uint8_t* v = host_linear(RM_VECTOR_66_ADDRESS);
    uint32_t offset = static_cast<uint32_t>(v[0] | v[1] << 8);
    uint32_t segment = static_cast<uint32_t>(v[2] | v[3] << 8);
    if (segment == 0 && offset == 0) return false;
    uint32_t entry = segment * 16 + offset;
    return entry >= 6 && has_text(entry - 6, 0, "MIDI");
}

void drv_activate() {
    if (!drv_loaded) return;
    if (drv_preresident) {
        drv_active = 1;
        return;
    }
    if (!drv_load_loader()) return;
    if (drv_register() == 0) drv_active = 1;
}

int drv_load_loader() {
    if (drv_images.loader) return 1;
    uint32_t size = 0;
    uint32_t address = drv_load_image(loader_file.c_str(), size);
    if (!address) {
        note_load_failure(MUSIC_LOADER_FILE);
        return 0;
    }
    if (!has_text(address, 3, "VECTOR")) {
        drv_failure = std::string(MUSIC_LOADER_FILE) + " is not the music loader";
        drv_dos_free(address);
        return 0;
    }
    auto segment = static_cast<uint16_t>(address / 16 - IMAGE_SEGMENT_BIAS);
    host_get_rm_vector(MUSIC_VECTOR, drv_images.saved_segment, drv_images.saved_offset);
    host_set_rm_vector(MUSIC_VECTOR, segment, LOADER_ENTRY_OFFSET);
    if (drv_call(0) < 0) {
        // Nothing answered at the loader's entry: the interrupt must not be
        // left pointing into the block that is freed now.
        host_set_rm_vector(MUSIC_VECTOR, drv_images.saved_segment, drv_images.saved_offset);
        drv_failure = "the music loader does not answer INT 66h";
        drv_dos_free(address);
        return 0;
    }
    drv_images.loader = address;
    return 1;
}

int drv_register() {
    if (!drv_images.driver || !has_text(drv_images.driver, 3, "MIDPAK")) {
        drv_failure = std::string(MUSIC_DRIVER_FILE) + " is not a music driver image";
        return DRV_REGISTER_FAILED;
    }
    auto driver_segment = static_cast<uint16_t>(segment_of(drv_images.driver) - IMAGE_SEGMENT_BIAS);
    // A driver that answers with an error has said why itself.
    long answer = drv_call(0x0301, driver_segment, REGISTER);
    if (answer == 0)
        answer = drv_call(0x0710, segment_of(drv_images.device), 0, segment_of(drv_images.extra),
                          static_cast<uint16_t>(drv_images.extra % 16));
    else if (answer > 0)
        return DRV_REGISTER_FAILED;
    if (answer < 0) {
        drv_failure = "nothing answers INT 66h";
        return DRV_REGISTER_FAILED;
    }
    return static_cast<int>(answer);
}

void music_play(int track) {
    if (drv_active) drv_call(0x0702, static_cast<uint16_t>(track));
}

void drv_stop() {
    if (!drv_active) return;
    drv_call(0x0705);
    if (drv_preresident) {
        drv_preresident = 0;
    } else {
        auto driver_segment =
            static_cast<uint16_t>(segment_of(drv_images.driver) - IMAGE_SEGMENT_BIAS);
        drv_call(0x0301, driver_segment, UNREGISTER);
    }
    drv_active = 0;
}

void drv_unload() {
    if (drv_images.driver) {
        if (drv_images.extra) drv_dos_free(drv_images.extra);
        drv_dos_free(drv_images.device);
        drv_dos_free(drv_images.driver);
        drv_images.extra = drv_images.device = drv_images.driver = 0;
    }
    // The music data goes with the driver that played it.
    if (drv_images.music) drv_dos_free(drv_images.music);
    drv_images.music = 0;
    drv_loaded = 0;
}

void drv_unload_loader() {
    if (!drv_images.loader) return;
    host_set_rm_vector(MUSIC_VECTOR, drv_images.saved_segment, drv_images.saved_offset);
    drv_dos_free(drv_images.loader);
    drv_images.loader = 0;
}

void drv_reset() {
    drv_memory = DrvMemory{};
    drv_images = DrvImages{};
    drv_loaded = drv_active = drv_preresident = 0;
}
