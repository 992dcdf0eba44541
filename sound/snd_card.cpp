// snd_card.cpp -- the card's set-up with the effect player's interrupt
// handler, the start-up of digital sound, the shutdown of sound and music and
// the exit-time stop.
#include "sound/snd_card.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state.h"
#include "platform/host.h"
#include "sound/snd_effects.h"
#include "sound/sound.h"
#include "vldb/vl_files.h"

uint8_t snd_started = 0;

namespace {

constexpr char EFFECT_PACK[] = "v3maped.dat";

// The DMA registers of the 16-bit channels 5..7.
constexpr uint16_t DMA16_ADDRESS[3] = {0xC4, 0xC8, 0xCC};
constexpr uint16_t DMA16_COUNT[3] = {0xC6, 0xCA, 0xCE};
constexpr uint16_t DMA16_PAGE[3] = {0x8B, 0x89, 0x8A};
constexpr uint16_t DMA8_PAGE[4] = {0x87, 0x83, 0x81, 0x82};

bool exit_stop_registered = false;
bool effects_free_registered = false;

// The exit-time freeing of the effects: registered after the exit-time stop,
// so it runs before it; the card is stopped and its handler removed first,
// so no interrupt can come while the samples go.
void exit_free_effects() {
    snd_exit_stop();
    snd_free_effects();
}

// Silences the card after a failure that leaves the program without sound.
void give_up_sound() {
    snd_remove_irq();
    snd_dsp_reset();
    sound_on = 0;
}

} // namespace

void snd_install_irq() {
    host_disable_interrupts();
    host_outp(snd_card.mask_port, host_inp(snd_card.mask_port) | snd_card.mask_bit);
    snd_card.previous_handler = host_get_pm_vector(snd_card.vector);
    host_set_pm_vector(snd_card.vector, snd_irq_handler);
    host_outp(snd_card.mask_port, host_inp(snd_card.mask_port) & ~snd_card.mask_bit);
    host_enable_interrupts();
    snd_card.installed = true;
}

void snd_remove_irq() {
    host_disable_interrupts();
    host_outp(snd_card.mask_port, host_inp(snd_card.mask_port) | snd_card.mask_bit);
    host_set_pm_vector(snd_card.vector, snd_card.previous_handler);
    host_enable_interrupts();
    snd_card.installed = false;
}

int snd_card_init(uint32_t port, uint32_t irq, uint32_t dma_low, uint32_t dma_high) {
    SoundCard& c = snd_card;
    c = SoundCard{};
    c.port = port;
    c.irq = irq;
    c.dma_low = dma_low;
    c.dma_high = dma_high;
    c.reset_port = static_cast<uint16_t>(port + 0x06);
    c.read_port = static_cast<uint16_t>(port + 0x0A);
    c.write_port = static_cast<uint16_t>(port + 0x0C);
    c.read_status_port = static_cast<uint16_t>(port + 0x0E);
    if (!snd_dsp_reset()) return 0;

    snd_dsp_write(0xE1);
    uint8_t major = snd_dsp_read();
    uint8_t minor = snd_dsp_read();
    c.version = static_cast<float>(major) + static_cast<float>(minor) * 0.01f;
    c.auto_init = c.version > 2.0f;
    c.output_16bit = c.version > 4.0f && dma_high >= 5 && dma_high <= 7;

    if (irq < 8) {
        c.vector = static_cast<int>(irq) + 0x08;
        c.mask_port = 0x21;
    } else {
        c.vector = static_cast<int>(irq) + 0x68;
        c.mask_port = 0xA1;
    }
    c.mask_bit = static_cast<uint8_t>(1u << (irq % 8));

    if (c.output_16bit) {
        const size_t k = dma_high - 5;
        c.dma_mask_reg = 0xD4;
        c.dma_mask_value = static_cast<uint8_t>(dma_high);
        c.dma_unmask_value = static_cast<uint8_t>(dma_high - 4);
        c.dma_mode_reg = 0xD6;
        c.dma_mode = static_cast<uint8_t>(0x58 + (dma_high - 4));
        c.dma_mode_single = static_cast<uint8_t>(0x48 + (dma_high - 4));
        c.dma_clear_reg = 0xD8;
        c.dma_address_reg = DMA16_ADDRESS[k];
        c.dma_count_reg = DMA16_COUNT[k];
        c.dma_page_reg = DMA16_PAGE[k];
        c.ack_port = static_cast<uint16_t>(port + 0x0F);
    } else {
        c.dma_mask_reg = 0x0A;
        c.dma_mask_value = static_cast<uint8_t>(dma_low + 4);
        c.dma_unmask_value = static_cast<uint8_t>(dma_low);
        c.dma_mode_reg = 0x0B;
        c.dma_mode_single = static_cast<uint8_t>(0x48 + dma_low);
        c.dma_mode = c.auto_init ? static_cast<uint8_t>(0x58 + dma_low) : c.dma_mode_single;
        c.dma_clear_reg = 0x0C;
        c.dma_address_reg = static_cast<uint16_t>(2 * dma_low);
        c.dma_count_reg = static_cast<uint16_t>(2 * dma_low + 1);
        c.dma_page_reg = DMA8_PAGE[dma_low];
        c.ack_port = static_cast<uint16_t>(port + 0x0E);
    }
    c.transfer_length = c.auto_init ? 1024 : 512;

    snd_install_irq();
    if (!exit_stop_registered) {
        host_at_exit(snd_exit_stop);
        exit_stop_registered = true;
    }
    return 1;
}

void snd_init() {
    uint32_t port = 0, irq = 0, dma_low = 0, dma_high = 0;
    if (!snd_parse_blaster(port, irq, dma_low, dma_high)) {
        host_print("No BLASTER environment variable found (or invalid) No Audio being used.\n");
        sound_on = 0;
        return;
    }
    if (!snd_card_init(port, irq, dma_low, dma_high)) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "--==> Error initializing sound card!\n"
                      "Will exit:  Please check sound settings: (From BLASTER settings)\n"
                      "Apparantly a Sound Blaster or Sound Blaster Pro\n"
                      "Sound Blaster IO Port (Default is usually 220): %X\n"
                      "Sound Blaster IRQ (Usually 5 or 7): %d\n"
                      "Sound Blaster DMA (Usually 1): %d\n"
                      "Sound Blaster DMAhi SB16 only: %d\n"
                      "Digital Signal Processor Version %.2f-\n",
                      port, static_cast<int>(irq), static_cast<int>(dma_low),
                      static_cast<int>(dma_high), static_cast<double>(snd_card.version));
        host_fatal(SND_EXIT_NO_CARD, text);
    }
    host_printf("Z3Irariv:io%X-irq%u-dl%u-dh%u-", port, irq, dma_low, dma_high);
    host_printf("dsp%.2f-", static_cast<double>(snd_card.version));
    host_print(snd_card.output_16bit ? "b16-" : "b8-");
    host_print(snd_card.auto_init ? "Ai\n" : "Sc\n");

    // The pack comes from the database when it is not on disk, and is
    // removed again only then.
    char pack_name[sizeof EFFECT_PACK];
    std::copy_n(EFFECT_PACK, sizeof EFFECT_PACK, pack_name);
    bool taken = false;
    const std::string pack = vl_take_for_load(pack_name, taken);
    snd_set_pack(pack.c_str());
    int status = pack.empty() ? -1 : 0;
    for (int e = 0; e < SND_EFFECT_COUNT && status == 0; e++)
        status = snd_load_effect(e, SND_EFFECT_NAMES[static_cast<size_t>(e)]);
    snd_clear_pack();
    if (taken) host_remove(pack.c_str());
    if (status != 0) {
        // A pack that cannot be read leaves the editor silent rather than
        // ending it.
        host_printf("Cannot read the sound effects from %s: no sound effects this time.\n",
                    EFFECT_PACK);
        snd_free_effects();
        give_up_sound();
        return;
    }
    if (!effects_free_registered) {
        host_at_exit(exit_free_effects);
        effects_free_registered = true;
    }
    host_print("Sound initialization successful...\n");
    if (snd_start() != 0) {
        host_print("No memory below 1 MB for the sound buffer: no sound effects this time.\n");
        give_up_sound();
        return;
    }
}

void snd_exit_stop() {
    if (snd_card.write_port == 0) return; // the card was never set up
    snd_dsp_output_off();
    host_outp(snd_card.dma_mask_reg, snd_card.dma_mask_value);
    if (snd_card.installed) snd_remove_irq();
    snd_dsp_reset();
}

void snd_shutdown(bool finish_effects) {
    host_remove(host_run_name(MIDI_COPY_FILE).c_str());
    if (!snd_started) return;
    snd_started = 0; // once, whichever way out comes first
    if (music_on) {
        drv_stop();
        drv_unload();
        drv_unload_loader();
    }
    if (sound_on) {
        // The effect asked for just before an orderly end (Quit's boom) is
        // heard out; an error exit does not wait for it.
        if (finish_effects) snd_drain();
        snd_stop();
        snd_remove_irq();
        snd_dsp_reset();
        snd_free_effects();
    }
}
