// snd_effects.h -- the effect player: six effects from the effect pack, eight
// voices mixed in the card's interrupt handler, one 512-sample block an
// interrupt, streamed to the card through the DMA buffer's two halves.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>

inline constexpr int SND_VOICES = 8;
inline constexpr int SND_BLOCK = 512;
inline constexpr int SND_EFFECT_COUNT = 6;
inline constexpr std::array<const char*, SND_EFFECT_COUNT> SND_EFFECT_NAMES = {
    "CLICK", "ZOOM", "DROP", "WELCOME", "WATER", "SFTBOOM"};

// Pack layout: a signed 16-bit entry count, then 16-byte entries.
inline constexpr int SND_PACK_HEADER_BYTES = 2;
inline constexpr int SND_PACK_ENTRY_BYTES = 16;
inline constexpr int SND_PACK_NAME_BYTES = 8;

// One loaded effect: signed 8-bit mono samples.
struct SndEffect {
    int8_t* data = nullptr;
    int32_t size = 0;
};
extern std::array<SndEffect*, SND_EFFECT_COUNT> snd_effects;

// One entry of the pack's table.
struct SndPackEntry {
    char name[SND_PACK_NAME_BYTES];
    uint32_t position;
    uint32_t count;
};

// A voice; free when its in-use flag is clear. The main flow fills every
// field before it sets the flag (release); the handler reads the flag first
// (acquire).
struct SndVoice {
    const SndEffect* effect = nullptr;
    int tag = -1;
    int volume = 0;
    int loop = 0;
    int32_t position = -1;
    int finished = 0;
};
extern std::array<SndVoice, SND_VOICES> snd_voices;
extern std::array<std::atomic<uint8_t>, SND_VOICES> snd_voice_in_use;
extern std::atomic<uint8_t> snd_master_volume;

// The mixer's buffers: the block's sums, the 64 volume rows of 256 entries
// and (8-bit output) the clip table for -1024..1023.
using SndVolumeTable = std::array<std::array<int32_t, 256>, 64>;
using SndClipTable = std::array<uint8_t, 2048>;
extern std::array<int32_t, SND_BLOCK> snd_mix_buffer;

// The DMA buffer as the player placed it.
struct SndDmaBuffer {
    uint16_t selector = 0; // of the DOS block; 0 when none
    uint32_t block = 0;    // the block's linear address (A)
    uint32_t start = 0;    // the buffer's (B)
    uint16_t address = 0;  // the DMA address value of the whole buffer
    uint8_t page = 0;      // and its page value
    std::array<uint16_t, 2> half_address{};
    std::array<uint8_t, 2> half_page{};
    int half = 0; // h: which half the next conversion fills
};
extern SndDmaBuffer snd_dma;
// Interrupts handled since snd_start.
extern std::atomic<uint32_t> snd_interrupts;

// Later loads read from this pack.
void snd_set_pack(const char* pack_name);
// Later loads read a file named after the effect.
void snd_clear_pack();
// Fills slot `slot` with effect `name`: 0, or -1 when the pack (or the file)
// cannot be read whole. A name missing from the pack ends the program with
// status 255.
int snd_load_effect(int slot, const char* name);
// Reads effect `name` from an open pack of `file_size` bytes: 0 with the
// effect, 1 when the pack has no such entry, -1 when the pack is broken
// (its entry's samples lie outside the file).
int snd_read_pack_effect(FILE* pack, long file_size, const char* name, SndEffect*& effect);
// Frees an effect's data and record and empties the slot.
void snd_free_effect(int slot);
// Frees all six.
void snd_free_effects();

// The DMA buffer placement for a DOS block at linear address `a`: where the
// buffer starts so that its transfer stays within one DMA page.
uint32_t snd_place_buffer(uint32_t a, bool output_16bit);

// Allocates the DMA buffer and tables, clears the voices, starts output: 0,
// or -1 when there is no conventional memory for the buffer.
int snd_start();
// Stops output, masks the DMA channel, frees the tables and the DMA buffer.
void snd_stop();
// Waits (at most about a second) until the effects that end by themselves
// have been heard to their end.
void snd_drain();
// Programs the DMA controller and starts the DSP.
void snd_start_dma();
// Restarts a single-cycle transfer on half h.
void snd_restart_block();
// The card's interrupt: one block mixed and converted, the interrupt ended.
void snd_irq_handler();
// Adds voice v's next block into the mix buffer.
void snd_mix_voice(int v);
// Converts the mix buffer into half h of the DMA buffer.
void snd_convert_block(int half);
// Builds the volume table into `table`.
void snd_build_volume_table(SndVolumeTable& table);
// Builds the clip table into `table`.
void snd_build_clip_table(SndClipTable& table);
// The volume table and clip table in use (null outside snd_start..snd_stop).
SndVolumeTable* snd_volume_table();
SndClipTable* snd_clip_table();
