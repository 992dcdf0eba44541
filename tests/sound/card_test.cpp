// card_test.cpp -- the BLASTER setting, the card's set-up for each DSP
// version, and the DMA registers the player programs.
#include "platform/core.h"
#include "platform/sb16.h"
#include "sound/snd_card.h"
#include "sound/snd_effects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds BLASTER strings to the parser, then sets up an emulated card per DSP version and compares
// the fields of snd_card with what the emulated controllers read back. Tables of cases drive the
// first two tests. The card's jumpers must be configured before snd_card_init probes it, and
// snd_start comes only after that. snd_card, snd_dma and the machine's ports are global state, so
// the fixture resets the machine around each test and undoes whatever a test left running.
struct BlasterCase {
    const char* value;
    int result;
    uint32_t port, irq, dma_low, dma_high;
};

TEST(Blaster, FieldsAreReadAsTheStandardConversionReadsThem) {
    // The case table keeps only a pointer into this string, so it must live as long as the table.
    const std::string long_value = std::string(200, ' ') + "A240 I5 D3 H6";
    const BlasterCase cases[] = {
        {"A220 I7 D1", 1, 0x220, 7, 1, 0},
        {"a240 i10 d3 h7", 1, 0x240, 10, 3, 7}, // upper-cased first
        {"A220 I010 D1 H5", 1, 0x220, 8, 1, 5}, // a leading 0 is octal
        {"A220 I5 D1 H5 T6", 1, 0x220, 5, 1, 5},
        {"A220 I5", 0, 0x220, 5, 0, 0},    // no D
        {"I5 D1", 0, 0, 0, 0, 0},          // no A
        {"A220 I7 D4", 0, 0x220, 7, 4, 0}, // no such 8-bit channel
        {"A220 I16 D1", 0, 0x220, 16, 1, 0},
        {long_value.c_str(), 1, 0x240, 5, 3, 6},
        {nullptr, 0, 0, 0, 0, 0},
    };
    for (const BlasterCase& c : cases) {
        // The 99s are overwritten only if the parser writes its outputs; for a null value the
        // expected zeros must therefore come from the parser itself.
        uint32_t port = 99, irq = 99, lo = 99, hi = 99;
        int r = snd_parse_blaster_text(c.value, port, irq, lo, hi);
        std::string what = c.value ? c.value : "(none)";
        EXPECT_EQ(r, c.result) << what;
        // Refused strings other than null have only their result compared; the numbers in those
        // rows are not checked.
        if (r == 1 || !c.value) {
            EXPECT_EQ(port, c.port) << what;
            EXPECT_EQ(irq, c.irq) << what;
            EXPECT_EQ(lo, c.dma_low) << what;
            EXPECT_EQ(hi, c.dma_high) << what;
        }
    }
}

// Reads a 16-bit DMA register pair through the flip-flop.
uint16_t dma_word(uint16_t clear_reg, uint16_t reg) {
    // Any write here resets the controller's byte flip-flop, so the next two reads give the low
    // and then the high byte: FFh and 03h make 3FFh.
    host_outp(clear_reg, 0);
    uint8_t lo = host_inp(reg);
    uint8_t hi = host_inp(reg);
    return static_cast<uint16_t>(lo | hi << 8);
}

class Card : public ::testing::Test {
  protected:
    void SetUp() override { host_core_reset(); }
    void TearDown() override {
        // A test may end at any step, so each part is undone only if its own state says it is
        // still in effect.
        if (snd_dma.selector) snd_stop();
        if (snd_card.installed) snd_remove_irq();
        host_core_reset();
    }
    // Puts an SB16 with the given jumpers and DSP version in the machine.
    static void card(uint16_t port, int irq, int dma8, int dma16, const char* dsp) {
        SbSettings s;
        s.present = true;
        s.port = port;
        s.irq = irq;
        s.dma8 = dma8;
        // A dma16 of 0 stands for a setting without a usable high channel; the card itself is then
        // jumpered to 5.
        s.dma16 = dma16 ? dma16 : 5;
        ASSERT_TRUE(sb_parse_version(dsp, s));
        sb_configure(s);
    }
};

struct SetupCase {
    const char* dsp;
    const char* blaster;
    bool auto_init, wide;
    int vector;
    uint16_t mask_port;
    uint8_t mask_bit;
    uint16_t page_reg, address_reg, count_reg;
    uint8_t mode;
    uint16_t length;
};

TEST_F(Card, EachDspVersionGetsItsOutputAndRegisters) {
    // Only the 4.05 rows with a high channel of 5 or more expect 16-bit output; 4.00 with H5, and
    // 4.05 with H4 or no H, stay on the 8-bit channel.
    const SetupCase cases[] = {
        {"2.00", "A220 I7 D1", false, false, 0x0F, 0x21, 0x80, 0x83, 0x02, 0x03, 0x49, 512},
        {"2.01", "A220 I7 D1", true, false, 0x0F, 0x21, 0x80, 0x83, 0x02, 0x03, 0x59, 1024},
        {"3.02", "A220 I7 D1", true, false, 0x0F, 0x21, 0x80, 0x83, 0x02, 0x03, 0x59, 1024},
        {"4.00", "A220 I5 D1 H5", true, false, 0x0D, 0x21, 0x20, 0x83, 0x02, 0x03, 0x59, 1024},
        {"4.05", "A220 I5 D1 H4", true, false, 0x0D, 0x21, 0x20, 0x83, 0x02, 0x03, 0x59, 1024},
        {"4.05", "A220 I5 D1", true, false, 0x0D, 0x21, 0x20, 0x83, 0x02, 0x03, 0x59, 1024},
        {"4.05", "a240 i10 d3 h7", true, true, 0x72, 0xA1, 0x04, 0x8A, 0xCC, 0xCE, 0x5B, 1024},
        {"4.05", "A220 I7 D0 H5", true, true, 0x0F, 0x21, 0x80, 0x8B, 0xC4, 0xC6, 0x59, 1024},
    };
    for (const SetupCase& c : cases) {
        host_core_reset();
        uint32_t port = 0, irq = 0, lo = 0, hi = 0;
        ASSERT_EQ(snd_parse_blaster_text(c.blaster, port, irq, lo, hi), 1);
        card(static_cast<uint16_t>(port), static_cast<int>(irq), static_cast<int>(lo),
             hi >= 5 ? static_cast<int>(hi) : 0, c.dsp);
        std::string what = std::string(c.dsp) + " " + c.blaster;
        ASSERT_EQ(snd_card_init(port, irq, lo, hi), 1) << what;
        EXPECT_FLOAT_EQ(snd_card.version, std::stof(c.dsp)) << what;
        EXPECT_EQ(snd_card.auto_init, c.auto_init) << what;
        EXPECT_EQ(snd_card.output_16bit, c.wide) << what;
        EXPECT_EQ(snd_card.vector, c.vector) << what;
        EXPECT_EQ(snd_card.mask_port, c.mask_port) << what;
        EXPECT_EQ(snd_card.mask_bit, c.mask_bit) << what;
        EXPECT_EQ(snd_card.dma_page_reg, c.page_reg) << what;
        EXPECT_EQ(snd_card.dma_address_reg, c.address_reg) << what;
        EXPECT_EQ(snd_card.dma_count_reg, c.count_reg) << what;
        EXPECT_EQ(snd_card.dma_mode, c.mode) << what;
        EXPECT_EQ(snd_card.transfer_length, c.length) << what;
        EXPECT_EQ(host_inp(c.mask_port) & c.mask_bit, 0) << what << ": the IRQ is unmasked";
        ASSERT_EQ(snd_start(), 0);
        // The controller holds what snd_start_dma programmed.
        const uint16_t clear = c.wide ? 0xD8 : 0x0C;
        EXPECT_EQ(host_inp(c.page_reg), snd_dma.page) << what;
        EXPECT_EQ(dma_word(clear, c.address_reg), snd_dma.address) << what;
        // The controller counts down past zero, so it holds the length less one: 1024 gives 3FFh.
        // Nothing pumps audio after snd_start here, so the count has not moved.
        EXPECT_EQ(dma_word(clear, c.count_reg), c.length - 1) << what;
        snd_stop();
        snd_remove_irq();
        EXPECT_NE(host_inp(c.mask_port) & c.mask_bit, 0) << what << ": masked after removal";
    }
}

TEST_F(Card, ACardAtAnotherPortDoesNotAnswer) {
    card(0x220, 7, 1, 5, "4.05");
    EXPECT_EQ(snd_card_init(0x240, 7, 1, 5), 0);
    // A failed set-up leaves version 0 and installed false, so TearDown does not try to remove an
    // interrupt.
    EXPECT_EQ(snd_card.version, 0.0f);
    EXPECT_FALSE(snd_card.installed);
}

TEST_F(Card, TheExitStopSilencesTheCardAndGivesTheVectorBack) {
    card(0x220, 7, 1, 5, "4.05");
    ASSERT_EQ(snd_card_init(0x220, 7, 1, 5), 1);
    ASSERT_EQ(snd_start(), 0);
    snd_exit_stop();
    EXPECT_FALSE(snd_card.installed);
    // IRQ 7 is vector 08h + 7 = 0Fh.
    EXPECT_EQ(host_get_pm_vector(0x0F), nullptr);
    snd_exit_stop(); // once more: harmless
    snd_stop();
}

} // namespace
