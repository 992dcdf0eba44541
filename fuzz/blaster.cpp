// blaster.cpp -- the BLASTER environment variable's value (up to a zero byte)
// and the same text as the --sb and --dsp options: a value read as valid names
// settings the card's registers can be derived from, and a card an SB16 could be.
#include "fuzz/fuzz.h"
#include "platform/sb16.h"
#include "sound/snd_card.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    uint32_t port = 0, irq = 0, dma_low = 0, dma_high = 0;
    fuzz_run([&] {
        if (snd_parse_blaster_text(text.c_str(), port, irq, dma_low, dma_high) == 1)
            FUZZ_CHECK(dma_low <= 3 && irq <= 15 && port <= 0xFFF0);
        SbSettings card;
        if (sb_parse_settings(text, card) && card.present)
            FUZZ_CHECK(card.port >= 0x210 && card.port <= 0x280 && card.irq >= 2 &&
                       card.irq <= 15 && (card.dma8 == 0 || card.dma8 == 1 || card.dma8 == 3) &&
                       (card.dma16 == 0 || (card.dma16 >= 5 && card.dma16 <= 7)));
        if (sb_parse_version(text, card)) FUZZ_CHECK(card.major >= 1 && card.major <= 4);
    });
    return 0;
}
