// snd_effects.cpp -- the effect pack, the voices, the mixer and the card's
// interrupt handler.
#include "sound/snd_effects.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dpmi.h"
#include "platform/host.h"
#include "sound/snd_dsp.h"
#include "sound/sound.h"

// Loads sound effects from a pack or from single files, and plays them by mixing active voices
// into blocks that a sound card fetches through DMA. The main flow claims a free voice and sets
// its in-use flag last. From then on the card's interrupt handler owns the voice's progress,
// adding its samples to the mix buffer and releasing it one interrupt after it finishes. Each
// block goes from the samples through the volume table to 32-bit sums, then into one half of the
// DMA buffer. Effects and tables are taken away only with interrupts disabled, so the handler
// never meets them half gone.
std::array<SndEffect*, SND_EFFECT_COUNT> snd_effects{};
std::array<SndVoice, SND_VOICES> snd_voices{};
std::array<std::atomic<uint8_t>, SND_VOICES> snd_voice_in_use{};
std::atomic<uint8_t> snd_master_volume{255};
std::array<int32_t, SND_BLOCK> snd_mix_buffer{};
SndDmaBuffer snd_dma;
std::atomic<uint32_t> snd_interrupts{0};

namespace {

// An empty name means there is no pack, and snd_load_effect then opens a file named after the
// effect.
std::string pack_name;
std::unique_ptr<SndVolumeTable> volume_table;
std::unique_ptr<SndClipTable> clip_table;

// Each block is twice the size of the buffer placed in it, so snd_place_buffer can move the buffer
// up by its own length and still stay inside.
constexpr uint16_t PARAGRAPHS_16BIT = 257; // 4096 bytes and one to spare
constexpr uint16_t PARAGRAPHS_8BIT = 129;  // 2048 bytes and one to spare
// One half holds one mixed block: 512 samples of two bytes here, of one byte on 8-bit output.
constexpr uint32_t HALF_BYTES_16BIT = 1024;
constexpr uint32_t HALF_BYTES_8BIT = 512;

// Joins four bytes, lowest first, whatever the host's byte order or the pointer's alignment. The
// casts come before the shifts so that a top byte of 80h or more does not shift into a sign bit.
uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The pack's names compare over at most 8 characters, without regard to
// case, up to a zero byte in either.
bool same_name(const char* entry, const char* name) {
    for (int i = 0; i < SND_PACK_NAME_BYTES; i++) {
        int a = static_cast<unsigned char>(entry[i]), b = static_cast<unsigned char>(name[i]);
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b) return false;
        if (a == 0) return true;
    }
    // An entry name of exactly 8 characters has no zero byte, so running out of characters without
    // a difference is a match too.
    return true;
}

// Leaves the stream at its start, which read_samples relies on for a plain file. Returns -1 when
// the length cannot be found.
long stream_size(FILE* fp) {
    if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(fp);
    return std::fseek(fp, 0, SEEK_SET) == 0 ? size : -1;
}

// A new effect of `size` samples read from the stream's current position.
SndEffect* read_samples(FILE* fp, uint32_t size) {
    auto effect = std::make_unique<SndEffect>();
    // An empty effect still gets one byte, so data is never null in a loaded effect; snd_mix_voice
    // handles the zero size.
    effect->data = new int8_t[size > 0 ? size : 1];
    effect->size = static_cast<int32_t>(size);
    if (size > 0 && std::fread(effect->data, 1, size, fp) != size) {
        // SndEffect has no destructor, so the samples are deleted by hand here, while the
        // unique_ptr frees the record.
        delete[] effect->data;
        return nullptr;
    }
    // The caller takes ownership of both record and samples; snd_free_effect deletes them once the
    // effect is in a slot.
    return effect.release();
}

void free_voice(SndVoice& voice, std::atomic<uint8_t>& in_use) {
    // The flag goes first, so the handler never mixes a half-reset voice.
    in_use.store(0, std::memory_order_release);
    voice = SndVoice{};
}

// The handler's own freeing of a finished voice: on the audio thread the main
// flow may take the voice the moment its flag clears, so the fields are reset
// first and the flag released after them.
void release_voice(SndVoice& voice, std::atomic<uint8_t>& in_use) {
    voice = SndVoice{};
    in_use.store(0, std::memory_order_release);
}

// Acknowledges the card's interrupt and ends it at both controllers
// (whichever one the card is on).
void acknowledge_interrupt() {
    // The read itself acknowledges the card, so its value is dropped.
    host_inp(snd_card.ack_port);
    host_outp(0xA0, 0x20);
    host_outp(0x20, 0x20);
}

} // namespace

// ------------------------------------------------------------------- the pack

void snd_set_pack(const char* name) {
    pack_name = name ? name : "";
}

void snd_clear_pack() {
    pack_name.clear();
}

// Walks the table from the start of the pack and stops at the first matching name, so a later
// duplicate is never reached. The effect stays null unless the result is 0.
int snd_read_pack_effect(FILE* pack, long file_size, const char* name, SndEffect*& effect) {
    effect = nullptr;
    uint8_t header[SND_PACK_HEADER_BYTES];
    if (std::fseek(pack, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, pack) != sizeof header)
        return -1;
    // The count is signed: bytes FFh FFh give -1, the loop does not run and the result is 1, as
    // for a pack without entries.
    const int count = static_cast<int16_t>(header[0] | header[1] << 8);
    for (int i = 0; i < count; i++) {
        uint8_t raw[SND_PACK_ENTRY_BYTES];
        if (std::fread(raw, 1, sizeof raw, pack) != sizeof raw) return -1;
        SndPackEntry entry{};
        std::memcpy(entry.name, raw, SND_PACK_NAME_BYTES);
        entry.position = read_u32(raw + 8);
        entry.count = read_u32(raw + 12);
        if (!same_name(entry.name, name)) continue;
        // The samples must lie within the file: a broken count would
        // otherwise ask for gigabytes.
        if (file_size < 0 || entry.position > static_cast<uint64_t>(file_size) ||
            entry.count > static_cast<uint64_t>(file_size) - entry.position)
            return -1;
        if (std::fseek(pack, static_cast<long>(entry.position), SEEK_SET) != 0) return -1;
        effect = read_samples(pack, entry.count);
        return effect ? 0 : -1;
    }
    return 1;
}

int snd_load_effect(int slot, const char* name) {
    if (slot < 0 || slot >= SND_EFFECT_COUNT) return -1;
    SndEffect* effect = nullptr;
    if (!pack_name.empty()) {
        HostFile pack(host_fopen(pack_name.c_str(), "rb"));
        if (!pack.fp) return -1;
        int status = snd_read_pack_effect(pack.fp, stream_size(pack.fp), name, effect);
        if (status == 1) host_fatal(SND_EXIT_NO_CARD, ""); // no such effect: not our pack
        if (status != 0) return -1;
    } else {
        HostFile file(host_fopen(name, "rb"));
        if (!file.fp) return -1;
        long size = stream_size(file.fp);
        if (size < 0 || size > INT32_MAX) return -1;
        effect = read_samples(file.fp, static_cast<uint32_t>(size));
        if (!effect) return -1;
    }
    // The old effect goes only after the new one has been read whole, so a load that returns -1
    // leaves the slot as it was.
    snd_free_effect(slot);
    snd_effects[static_cast<size_t>(slot)] = effect;
    return 0;
}

void snd_free_effect(int slot) {
    if (slot < 0 || slot >= SND_EFFECT_COUNT) return;
    SndEffect* effect = snd_effects[static_cast<size_t>(slot)];
    if (!effect) return;
    // The voices still playing it are freed first, with the handler held
    // off, so it never mixes samples that are gone.
    host_disable_interrupts();
    for (int v = 0; v < SND_VOICES; v++)
        if (snd_voices[static_cast<size_t>(v)].effect == effect)
            free_voice(snd_voices[static_cast<size_t>(v)],
                       snd_voice_in_use[static_cast<size_t>(v)]);
    // The slot is emptied before interrupts return, and the memory is deleted only after that,
    // when neither a voice nor the slot points to it.
    snd_effects[static_cast<size_t>(slot)] = nullptr;
    host_enable_interrupts();
    delete[] effect->data;
    delete effect;
}

void snd_free_effects() {
    for (int e = 0; e < SND_EFFECT_COUNT; e++) snd_free_effect(e);
}

// ------------------------------------------------------------------- tables

void snd_build_volume_table(SndVolumeTable& table) {
    for (int j = 0; j < 64; j++)
        for (int b = 0; b < 256; b++) {
            // The column is the sample's raw byte, so 80h to FFh stand for -128 to -1, and the
            // mixer can index with unsigned bytes.
            const int s = static_cast<int8_t>(b);
            table[static_cast<size_t>(j)][static_cast<size_t>(b)] = s * j * 32 / 63;
        }
}

// Turns a sum into an unsigned output byte with silence at 128: 0 gives 128, 300 gives 255 and
// -1024 gives 0. The index is offset by 1024 to allow negative sums.
void snd_build_clip_table(SndClipTable& table) {
    for (int v = -1024; v < 1024; v++)
        table[static_cast<size_t>(v + 1024)] = static_cast<uint8_t>(std::clamp(v, -128, 127) + 128);
}

SndVolumeTable* snd_volume_table() {
    return volume_table.get();
}

SndClipTable* snd_clip_table() {
    return clip_table.get();
}

// ------------------------------------------------------------------- output

uint32_t snd_place_buffer(uint32_t a, bool output_16bit) {
    if (output_16bit) return (a / 2 % 65536) + 1024 > 65536 ? a + 2048 : a;
    return (a % 65536) + 1024 > 65536 ? a + 1024 : a;
}

// Voices, buffer and tables are all ready before snd_start_dma, because interrupts can arrive from
// then on. A failed allocation returns before any port is touched.
int snd_start() {
    for (int v = 0; v < SND_VOICES; v++)
        free_voice(snd_voices[static_cast<size_t>(v)], snd_voice_in_use[static_cast<size_t>(v)]);
    const bool wide = snd_card.output_16bit;
    uint16_t segment = 0, selector = 0, largest = 0;
    if (!host_dos_alloc(wide ? PARAGRAPHS_16BIT : PARAGRAPHS_8BIT, segment, selector, largest))
        return -1;
    SndDmaBuffer& d = snd_dma;
    d = SndDmaBuffer{};
    d.selector = selector;
    d.block = static_cast<uint32_t>(segment) * 16;
    d.start = snd_place_buffer(d.block, wide);
    const uint32_t half = wide ? HALF_BYTES_16BIT : HALF_BYTES_8BIT;
    if (wide) {
        // A 16-bit channel takes its address in words: a start of 20400h gives 0200h here and page
        // 2.
        d.address = static_cast<uint16_t>(d.start / 2 % 65536);
        std::memset(host_linear(d.start), 0, 2 * half);
    } else {
        d.address = static_cast<uint16_t>(d.start % 65536);
        // Single-cycle output restarts on one half at a time, so each half needs its own address
        // and page.
        for (int h = 0; h < 2; h++) {
            const uint32_t at = d.start + half * static_cast<uint32_t>(h);
            d.half_address[static_cast<size_t>(h)] = static_cast<uint16_t>(at % 65536);
            d.half_page[static_cast<size_t>(h)] = static_cast<uint8_t>(at / 65536);
        }
        // Silence is 80h for unsigned 8-bit samples, and 0 for the signed 16-bit ones above.
        std::memset(host_linear(d.start), 0x80, 2 * half);
        clip_table = std::make_unique<SndClipTable>();
        snd_build_clip_table(*clip_table);
    }
    d.page = static_cast<uint8_t>(d.start / 65536);
    d.half = 0;
    volume_table = std::make_unique<SndVolumeTable>();
    snd_build_volume_table(*volume_table);
    snd_master_volume.store(255, std::memory_order_release);
    snd_interrupts.store(0, std::memory_order_relaxed);
    snd_start_dma();
    return 0;
}

// The channel stays masked while its registers change, so no transfer runs on a half-written
// address. The DSP is started last, once the controller is ready to serve it.
void snd_start_dma() {
    const SoundCard& c = snd_card;
    // The controller counts one less than the number of transfers: 1024 units are written as 1023,
    // FFh then 03h.
    const uint16_t last = static_cast<uint16_t>(c.transfer_length - 1);
    host_outp(c.dma_mask_reg, c.dma_mask_value);
    // Clearing the byte flip-flop makes the next write to the address register count as the low
    // byte; the low-then-high pairs below depend on it.
    host_outp(c.dma_clear_reg, 0);
    host_outp(c.dma_mode_reg, c.dma_mode);
    host_outp(c.dma_address_reg, static_cast<uint8_t>(snd_dma.address));
    host_outp(c.dma_address_reg, static_cast<uint8_t>(snd_dma.address >> 8));
    host_outp(c.dma_count_reg, static_cast<uint8_t>(last));
    host_outp(c.dma_count_reg, static_cast<uint8_t>(last >> 8));
    host_outp(c.dma_page_reg, snd_dma.page);
    host_outp(c.dma_mask_reg, c.dma_unmask_value);
    if (c.output_16bit) {
        // 22025 Hz (5609h), 16-bit auto-initialised with the FIFO, mono
        // signed, blocks of 512 samples.
        for (uint8_t b : {0x41, 0x56, 0x09, 0xB6, 0x10, 0xFF, 0x01}) snd_dsp_write(b);
        return;
    }
    // Speaker on, time constant 211 (about 22222 Hz).
    for (uint8_t b : {0xD1, 0x40, 0xD3}) snd_dsp_write(b);
    if (c.auto_init)
        for (uint8_t b : {0x48, 0xFF, 0x01, 0x1C}) snd_dsp_write(b);
    else
        for (uint8_t b : {0x14, 0xFF, 0x01}) snd_dsp_write(b);
}

void snd_restart_block() {
    const SoundCard& c = snd_card;
    const size_t h = static_cast<size_t>(snd_dma.half);
    host_outp(c.dma_mask_reg, c.dma_mask_value);
    host_outp(c.dma_clear_reg, 0);
    host_outp(c.dma_mode_reg, c.dma_mode_single);
    host_outp(c.dma_address_reg, static_cast<uint8_t>(snd_dma.half_address[h]));
    host_outp(c.dma_address_reg, static_cast<uint8_t>(snd_dma.half_address[h] >> 8));
    // The count 01FFh is 511, one less than the 512 bytes of a half; the DSP gets the same length
    // below.
    host_outp(c.dma_count_reg, 0xFF);
    host_outp(c.dma_count_reg, 0x01);
    host_outp(c.dma_page_reg, snd_dma.half_page[h]);
    host_outp(c.dma_mask_reg, c.dma_unmask_value);
    for (uint8_t b : {0x14, 0xFF, 0x01}) snd_dsp_write(b);
}

// Looping voices are left out of the wait, as they never end by themselves. The one-second limit
// still ends it if the handler stops releasing voices.
void snd_drain() {
    constexpr int STEP_MS = 10;
    constexpr int LIMIT_MS = 1000;
    // The last block mixed still has the DMA buffer's two halves to go.
    constexpr int TAIL_MS = 2 * SND_BLOCK * 1000 / 22025 + STEP_MS;
    bool waited = false;
    for (int ms = 0; ms < LIMIT_MS; ms += STEP_MS) {
        bool playing = false;
        for (int v = 0; v < SND_VOICES; v++)
            if (snd_voice_in_use[static_cast<size_t>(v)].load(std::memory_order_acquire) &&
                !snd_voices[static_cast<size_t>(v)].loop)
                playing = true;
        if (!playing) break;
        host_delay(STEP_MS);
        waited = true;
    }
    if (waited) host_delay(TAIL_MS);
}

void snd_stop() {
    snd_dsp_output_off();
    host_outp(snd_card.dma_mask_reg, snd_card.dma_mask_value);
    // The handler may be running on the audio thread: the tables and the
    // buffer's record go only once it has finished, and together, so a
    // handler that comes later finds nothing to fill.
    host_disable_interrupts();
    volume_table.reset();
    clip_table.reset();
    // The selector is saved before the record is cleared, and the block is freed only after a zero
    // selector tells the handler to leave memory alone.
    const uint16_t selector = snd_dma.selector;
    snd_dma = SndDmaBuffer{};
    host_enable_interrupts();
    if (selector != 0) host_dos_free(selector);
}

// ------------------------------------------------------------------- mixing

void snd_mix_voice(int v) {
    SndVoice& voice = snd_voices[static_cast<size_t>(v)];
    const SndEffect* effect = voice.effect;
    if (!volume_table) return;
    if (!effect) { // nothing to play: freed by the next interrupt
        voice.finished = 1;
        return;
    }
    // With both volumes at 255 this is 65025 / 1024 = 63, the last row, so the index stays in
    // range.
    const int level = voice.volume * snd_master_volume.load(std::memory_order_acquire) / 1024;
    const std::array<int32_t, 256>& row = (*volume_table)[static_cast<size_t>(level)];
    const int32_t size = effect->size;
    // Without this test a looping effect of size 0 would never reduce n, and the loop below would
    // not end.
    if (size <= 0) { // nothing to play: done at once (a looping one too)
        voice.finished = 1;
        return;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(effect->data);
    int32_t position = voice.position;
    int n =
        voice.loop ? SND_BLOCK : static_cast<int>(std::min<int32_t>(SND_BLOCK, size - position));
    int32_t* out = snd_mix_buffer.data();
    // Each pass mixes up to the end of the effect or of the block. A looping effect of 200 samples
    // takes passes of 200, 200 and 112, and resumes at 112. One of 700 that does not loop gives
    // 512, then 188, and is finished.
    while (n > 0) {
        const int e = static_cast<int>(std::min<int32_t>(n, size - position));
        const uint8_t* in = data + position;
        for (int i = 0; i < e; i++) out[i] += row[in[i]];
        out += e;
        position += e;
        n -= e;
        if (position == size) {
            if (!voice.loop) {
                voice.finished = 1;
                break;
            }
            position = 0;
        }
    }
    voice.position = position;
}

void snd_convert_block(int half) {
    if (snd_card.output_16bit) {
        uint8_t* out = host_linear(snd_dma.start + HALF_BYTES_16BIT * static_cast<uint32_t>(half));
        for (int i = 0; i < SND_BLOCK; i++) {
            // No clipping is needed, as the volume table keeps a sum of eight voices within 16
            // bits. The low byte is stored first.
            const auto w = static_cast<uint16_t>(snd_mix_buffer[static_cast<size_t>(i)]);
            out[2 * i] = static_cast<uint8_t>(w);
            out[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
        return;
    }
    if (!clip_table) return;
    uint8_t* out = host_linear(snd_dma.start + HALF_BYTES_8BIT * static_cast<uint32_t>(half));
    const uint8_t* clip = clip_table->data() + 1024;
    // The shift undoes the table's factor of 32. Sums from -32768 to 32512 become -1024 to 1016,
    // all inside the clip table.
    for (int i = 0; i < SND_BLOCK; i++) out[i] = clip[snd_mix_buffer[static_cast<size_t>(i)] >> 5];
}

void snd_irq_handler() {
    if (snd_dma.selector == 0) {
        // Output has stopped: no buffer to fill and no transfer to restart.
        acknowledge_interrupt();
        return;
    }
    // In single-cycle mode the next transfer is started before anything else, and the block
    // converted is the one the previous interrupt mixed. In auto-initialised mode the card keeps
    // running, so the block is mixed first and converted in the same interrupt.
    if (!snd_card.auto_init) {
        snd_restart_block();
        snd_convert_block(snd_dma.half);
        snd_dma.half ^= 1;
    }
    // Finished voices go before the mixing, so none is mixed again past its end.
    for (int v = 0; v < SND_VOICES; v++)
        if (snd_voice_in_use[static_cast<size_t>(v)].load(std::memory_order_acquire) &&
            snd_voices[static_cast<size_t>(v)].finished)
            release_voice(snd_voices[static_cast<size_t>(v)],
                          snd_voice_in_use[static_cast<size_t>(v)]);
    snd_mix_buffer.fill(0);
    for (int v = 0; v < SND_VOICES; v++)
        if (snd_voice_in_use[static_cast<size_t>(v)].load(std::memory_order_acquire))
            snd_mix_voice(v);
    if (snd_card.auto_init) {
        snd_convert_block(snd_dma.half);
        snd_dma.half ^= 1;
    }
    snd_interrupts.fetch_add(1, std::memory_order_relaxed);
    acknowledge_interrupt();
}

// ------------------------------------------------------------------- voices

void snd_play(int effect, int tag, int volume, int loop) {
    if (effect < 0 || effect >= SND_EFFECT_COUNT || !snd_effects[static_cast<size_t>(effect)])
        return;
    for (int v = 0; v < SND_VOICES; v++) {
        std::atomic<uint8_t>& in_use = snd_voice_in_use[static_cast<size_t>(v)];
        if (in_use.load(std::memory_order_acquire)) continue;
        SndVoice& voice = snd_voices[static_cast<size_t>(v)];
        voice.effect = snd_effects[static_cast<size_t>(effect)];
        voice.tag = tag;
        // Keeping the low 8 bits holds the mixer's row index within the table; 256 becomes 0, not
        // full volume.
        voice.volume = volume & 0xFF;
        voice.position = 0;
        voice.finished = 0;
        voice.loop = loop;
        // Set last: the release store makes the fields above visible to the handler before it sees
        // the flag.
        in_use.store(1, std::memory_order_release);
        return;
    }
}

// Stops every voice with this tag, looping ones included; this is how a looping effect ends while
// its slot stays loaded.
void snd_stop_tag(int tag) {
    // On the audio thread the handler could be mixing one of these voices:
    // with interrupts disabled it has finished and cannot start meanwhile.
    host_disable_interrupts();
    for (int v = 0; v < SND_VOICES; v++)
        if (snd_voices[static_cast<size_t>(v)].tag == tag)
            free_voice(snd_voices[static_cast<size_t>(v)],
                       snd_voice_in_use[static_cast<size_t>(v)]);
    host_enable_interrupts();
}

void snd_set_volume(int volume) {
    // Out-of-range values are clamped, so 300 gives 255. Playing voices follow from their next
    // block, since the mixer reads the master volume each time.
    snd_master_volume.store(static_cast<uint8_t>(std::clamp(volume, 0, 255)),
                            std::memory_order_release);
}

int snd_volume() {
    return snd_master_volume.load(std::memory_order_acquire);
}
