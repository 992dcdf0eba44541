// blaster.cpp -- the BLASTER environment variable's value (up to a zero byte):
// a value read as valid names settings the card's registers can be derived
// from.
#include "fuzz/fuzz.h"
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
    });
    return 0;
}
