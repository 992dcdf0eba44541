// sound.h -- digital sound effects and MIDI music as the rest of the program
// calls them: start-up and shutdown, playing an effect, starting a track.
#pragma once

#include <array>
#include <cstdint>

// Effect numbers (the effect pack's order).
enum SoundEffect : int {
    EFFECT_CLICK = 0,
    EFFECT_ZOOM = 1,
    EFFECT_DROP = 2,
    EFFECT_WELCOME = 3,
    EFFECT_WATER = 4,
    EFFECT_SFTBOOM = 5,
};

// Set by the start-up once sound and music set-up is over; tells snd_shutdown
// that there is something to shut down.
extern uint8_t snd_started;

// Starts digital sound (card, effects, playback); may clear sound_on.
void snd_init();
// Deletes midi1.dat; stops music and digital sound when they were started
// (once: later calls only delete the copy). An orderly end lets the effects
// that end by themselves play out first (up to a second).
void snd_shutdown(bool finish_effects = true);
// Starts an effect on a free voice with a tag, a volume 0..255, once or
// looping; nothing when all eight voices are busy.
void snd_play(int effect, int tag, int volume, int loop);
// Frees every voice started with `tag` (the only end of a looping effect).
void snd_stop_tag(int tag);
// The master volume of the effects, 0..255 (values outside are brought to
// the nearer end), from the next block; 255 at every start of playback.
void snd_set_volume(int volume);
// The master volume of the effects, 0..255.
int snd_volume();

// ------------------------------------------------------------------ music
//
// Music is played by a resident driver reached through INT 66h. The program
// loads the driver's files into DOS memory, installs the loader that takes
// over the interrupt, registers the driver with its device driver and music
// data, and then only asks for a track or for silence.

inline constexpr int MUSIC_TRACKS = 15;
inline constexpr int MUSIC_TRACK_SILENCE = 15; // "*No Music*"
// The tracks' titles, in track order (the music menu's entries).
extern const std::array<const char*, MUSIC_TRACKS> music_titles;

inline constexpr char MUSIC_DRIVER_FILE[] = "MIDI2.DAT";
inline constexpr char MUSIC_DRIVER_TEMP[] = "$TEMP2.$$$";
inline constexpr char MUSIC_EXTRA_FILE[] = "v3.ad";
inline constexpr char MUSIC_EXTRA_TEMP[] = "$TEMP3.$$$";
inline constexpr char MUSIC_LOADER_FILE[] = "vector.com";
inline constexpr char MUSIC_DATA_FILE[] = "gmmusic.dat";
inline constexpr int DRV_MAX_BLOCKS = 256;
inline constexpr int DRV_REGISTER_FAILED = 9999;

extern uint8_t drv_loaded;      // the driver set is in DOS memory, or one was resident
extern uint8_t drv_active;      // registered and initialised: requests reach it
extern uint8_t drv_preresident; // a driver was resident before the program started

// Loads the resident music driver, its device driver and the music data.
void music_init();
// Asks the driver for a track (nothing when the driver is not active).
void music_play(int track);

// A DOS block of at least `size` bytes: its linear address, 0 when the
// extender refuses or the block table is full.
uint32_t drv_dos_alloc(uint32_t size);
// Frees a block drv_dos_alloc gave; an unknown address is ignored.
void drv_dos_free(uint32_t address);
// Reads a whole file into a new DOS block: its address and size (0 when the
// file cannot be read or no block is available).
uint32_t drv_load_image(const char* name, uint32_t& size);
// Loads the driver, device driver and extra images (extra may be null): 1 when
// loaded (or a driver is resident), 0 on failure.
int drv_load_set(const char* driver_file, const char* device_file, const char* extra_file);
// True when a music driver answers INT 66h already ("MIDI" before its entry).
bool drv_resident();
// Installs the loader and registers the loaded set; sets drv_active on success.
void drv_activate();
// Loads "vector.com" and points INT 66h at it (once a run): 1 on success.
int drv_load_loader();
// Registers the driver and its device driver: 0 when active, else an error.
int drv_register();
// Stops the music and unregisters the driver the program registered.
void drv_stop();
// Frees the images the program loaded.
void drv_unload();
// Gives INT 66h back to its previous handler and frees the loader.
void drv_unload_loader();
// Forgets every block, image and flag (a new run, for tests).
void drv_reset();
