// fuzz_blaster.cpp -- the BLASTER value and the --sb and --dsp options on any
// text: a value read as valid names a card the controllers can be set up for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sb16.h"
#include "sound/snd_card.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string value = text.substr(0, text.find('\0'));
    uint32_t port = 0, irq = 0, lo = 0, hi = 0;
    if (snd_parse_blaster_text(value.c_str(), port, irq, lo, hi) == 1 &&
        (lo > 3 || irq > 15 || port > 0xFFF0))
        std::abort();
    SbSettings card;
    if (sb_parse_settings(text, card) && card.present &&
        (card.port < 0x210 || card.port > 0x280 || card.irq < 2 || card.irq > 15 ||
         (card.dma8 != 0 && card.dma8 != 1 && card.dma8 != 3) ||
         (card.dma16 != 0 && (card.dma16 < 5 || card.dma16 > 7))))
        std::abort();
    sb_parse_version(text, card);
    return 0;
}
