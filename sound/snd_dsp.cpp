// snd_dsp.cpp -- the BLASTER setting and the DSP's primitives.
#include "sound/snd_dsp.h"

#include <cstdlib>
#include <string>

#include "platform/host.h"

SoundCard snd_card;

namespace {

// With no card at the port every status read gives FFh; a card that stays
// busy this long is taken for absent.
constexpr int DSP_WAIT_POLLS = 65536;
constexpr int DSP_RESET_READS = 100;
constexpr uint8_t DSP_READY = 0xAA;
constexpr uint32_t PORT_LAST = 0xFFF0; // the DSP's ports lie within base + 0Fh

} // namespace

bool snd_blaster_field(std::string_view value, char letter, bool hex, uint32_t& number) {
    size_t at = value.find(letter);
    if (at == std::string_view::npos) return false;
    size_t end = value.find(' ', at + 1);
    std::string text(value.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
    if (hex) text = "0x" + text;
    // The standard unsigned conversion with automatic base: "0x" hexadecimal,
    // a leading 0 octal, otherwise decimal; it stops at the first character
    // that does not fit. A value past 32 bits counts as that largest value.
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 0);
    number = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    return true;
}

int snd_parse_blaster_text(const char* value, uint32_t& port, uint32_t& irq, uint32_t& dma_low,
                           uint32_t& dma_high) {
    port = irq = dma_low = dma_high = 0;
    if (!value) return 0;
    // A copy of the whole value, however long, upper-cased.
    std::string upper(value);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!snd_blaster_field(upper, 'A', true, port) || !snd_blaster_field(upper, 'I', false, irq) ||
        !snd_blaster_field(upper, 'D', false, dma_low))
        return 0;
    if (!snd_blaster_field(upper, 'H', false, dma_high)) dma_high = 0;
    // Settings no card can have would program the wrong controller registers.
    if (dma_low > 3 || irq > 15 || port > PORT_LAST) return 0;
    return 1;
}

int snd_parse_blaster(uint32_t& port, uint32_t& irq, uint32_t& dma_low, uint32_t& dma_high) {
    return snd_parse_blaster_text(host_getenv("BLASTER"), port, irq, dma_low, dma_high);
}

void snd_dsp_write(uint8_t value) {
    for (int i = 0; i < DSP_WAIT_POLLS; i++) {
        if ((host_inp(snd_card.write_port) & 0x80) == 0) {
            host_outp(snd_card.write_port, value);
            return;
        }
    }
}

uint8_t snd_dsp_read() {
    for (int i = 0; i < DSP_WAIT_POLLS; i++)
        if (host_inp(snd_card.read_status_port) & 0x80) return host_inp(snd_card.read_port);
    return 0xFF;
}

void snd_dsp_output_off() {
    if (snd_card.output_16bit) {
        snd_dsp_write(0xD5);
    } else {
        snd_dsp_write(0xD0);
        snd_dsp_write(0xD3);
    }
}

int snd_dsp_reset() {
    host_outp(snd_card.reset_port, 1);
    // The card wants the reset line held a few microseconds.
    volatile int delay = 0;
    for (int i = 0; i < 100; i++) delay = i;
    (void)delay;
    host_outp(snd_card.reset_port, 0);
    for (int i = 0; i < DSP_RESET_READS; i++)
        if (snd_dsp_read() == DSP_READY) return i < DSP_RESET_READS - 1 ? 1 : 0;
    return 0;
}
