// snd_dsp.h -- the Sound Blaster card as its settings and its DSP describe
// it: the BLASTER setting, the DSP's ports and version, the interrupt and DMA
// registers the effect player programs, and the DSP's primitives.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dpmi.h"

// The card as BLASTER and the DSP describe it.
struct SoundCard {
    // From BLASTER.
    uint32_t port = 0;
    uint32_t irq = 0;
    uint32_t dma_low = 0;
    uint32_t dma_high = 0; // 0 when absent
    // DSP ports.
    uint16_t reset_port = 0, read_port = 0, write_port = 0, read_status_port = 0;
    uint16_t ack_port = 0; // read once per interrupt
    float version = 0.0f;  // major + minor / 100
    bool auto_init = false;
    bool output_16bit = false;
    // The interrupt.
    int vector = 0;
    uint16_t mask_port = 0;
    uint8_t mask_bit = 0;
    // The DMA channel's registers and values for the output width.
    uint16_t dma_mask_reg = 0;
    uint8_t dma_mask_value = 0, dma_unmask_value = 0;
    uint16_t dma_mode_reg = 0;
    uint8_t dma_mode = 0; // auto-initialised or single cycle, by auto_init
    uint8_t dma_mode_single = 0;
    uint16_t dma_clear_reg = 0, dma_address_reg = 0, dma_count_reg = 0, dma_page_reg = 0;
    uint16_t transfer_length = 0; // 1024 or 512 units
    bool installed = false;
    HostInterruptHandler previous_handler = nullptr;
};
extern SoundCard snd_card;

// The exit status when the card does not answer, or the pack lacks an effect.
inline constexpr int SND_EXIT_NO_CARD = 255;

// Fills the four numbers from BLASTER: 1 when A, I and D were all found (and
// D is 0..3, I 0..15, A a port), else 0.
int snd_parse_blaster(uint32_t& port, uint32_t& irq, uint32_t& dma_low, uint32_t& dma_high);
// The same for a given value (nullptr: no variable).
int snd_parse_blaster_text(const char* value, uint32_t& port, uint32_t& irq, uint32_t& dma_low,
                           uint32_t& dma_high);
// One field of an upper-cased BLASTER value: the number after the first
// `letter` (hexadecimal for A); false when the letter is not there.
bool snd_blaster_field(std::string_view value, char letter, bool hex, uint32_t& number);

// Writes one byte to the DSP once it is ready (gives up after a bounded wait).
void snd_dsp_write(uint8_t value);
// Reads one byte from the DSP once one waits (FFh after a bounded wait).
uint8_t snd_dsp_read();
// Halts the DSP's output (and, on 8-bit output, turns the speaker off).
void snd_dsp_output_off();
// Resets the DSP: 1 when it answered AAh.
int snd_dsp_reset();
