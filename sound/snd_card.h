// snd_card.h -- the card's set-up with the effect player's interrupt
// handler, the start-up of digital sound and the exit-time stop.
#pragma once

#include <cstdint>

#include "sound/snd_dsp.h"

// Fills snd_card, resets the DSP, installs the handler: 1, or 0 when the DSP
// does not answer the reset.
int snd_card_init(uint32_t port, uint32_t irq, uint32_t dma_low, uint32_t dma_high);

// Puts snd_irq_handler on the card's vector (mask bit set around the change).
void snd_install_irq();
// Puts the previous handler back; the interrupt stays masked.
void snd_remove_irq();
// The exit-time stop: output off, DMA masked, handler removed, DSP reset.
void snd_exit_stop();
