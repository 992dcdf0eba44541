// dpmi_test.cpp -- DOS memory blocks, the vector tables and simulated
// real-mode interrupts.
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/irq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class Dpmi : public ::testing::Test {
  protected:
    void SetUp() override { host_core_reset(); }
};

TEST_F(Dpmi, BlocksArePlacedBelowVideoMemoryAndReusedAfterAFree) {
    uint16_t seg1 = 0, sel1 = 0, seg2 = 0, sel2 = 0, largest = 0;
    ASSERT_TRUE(host_dos_alloc(257, seg1, sel1, largest));
    ASSERT_TRUE(host_dos_alloc(16, seg2, sel2, largest));
    EXPECT_GE(seg1, 0x1000);
    EXPECT_EQ(seg2, seg1 + 257); // packed after the first
    EXPECT_NE(sel1, sel2);
    EXPECT_TRUE(host_dos_free(sel1));
    EXPECT_FALSE(host_dos_free(sel1)); // once only
    uint16_t seg3 = 0, sel3 = 0;
    ASSERT_TRUE(host_dos_alloc(200, seg3, sel3, largest));
    EXPECT_EQ(seg3, seg1); // the freed gap is taken again
}

TEST_F(Dpmi, ARefusedBlockReportsTheLargestFreeSize) {
    uint16_t seg = 0, sel = 0, largest = 0;
    ASSERT_TRUE(host_dos_alloc(0x8000, seg, sel, largest));
    EXPECT_FALSE(host_dos_alloc(0x2000, seg, sel, largest));
    EXPECT_EQ(largest, 0xA000 - 0x1000 - 0x8000);
    EXPECT_FALSE(host_dos_alloc(0, seg, sel, largest)); // nothing to give
}

RealModeRegs seen;
void routine(RealModeRegs& regs) {
    seen = regs;
    regs.eax = 0x1234;
}

TEST_F(Dpmi, RealModeInterruptRunsTheRoutineItsVectorPointsTo) {
    RealModeRegs regs;
    regs.eax = 0x0702;
    EXPECT_FALSE(host_rm_interrupt(0x66, regs)); // vector 0:0
    host_set_rm_vector(0x66, 0x2000, 0x0200);
    EXPECT_EQ(host_linear(0x198)[2], 0x00); // segment's low byte at 19Ah
    EXPECT_EQ(host_linear(0x198)[3], 0x20);
    EXPECT_FALSE(host_rm_interrupt(0x66, regs)); // nothing bound there
    host_bind_rm_routine(0x20200, routine);
    ASSERT_TRUE(host_rm_interrupt(0x66, regs));
    EXPECT_EQ(seen.eax, 0x0702u);
    EXPECT_EQ(regs.eax, 0x1234u);
    uint16_t seg = 0, off = 0;
    host_get_rm_vector(0x66, seg, off);
    EXPECT_EQ(seg, 0x2000);
    EXPECT_EQ(off, 0x0200);
}

TEST_F(Dpmi, CodeIsKnownByTheBytesAtItsEntryWhereNoAddressIsBound) {
    constexpr uint8_t SIGNATURE[] = {0xEB, 0x06, 'T', 'E', 'S', 'T'};
    host_bind_rm_code(SIGNATURE, routine);
    RealModeRegs regs;
    regs.eax = 0x0001;
    // Wherever a program puts the code, its entry leads to the routine.
    for (uint32_t at : {0x12340u, 0x9FFF0u}) {
        SCOPED_TRACE(at);
        std::copy(std::begin(SIGNATURE), std::end(SIGNATURE), host_linear(at));
        host_set_rm_vector(0x66, static_cast<uint16_t>(at / 16), 0);
        seen = RealModeRegs{};
        ASSERT_TRUE(host_rm_interrupt(0x66, regs));
        EXPECT_EQ(seen.eax, 0x0001u);
        regs.eax = 0x0001;
    }
    // One byte short of the signature is other code.
    host_linear(0x12345)[0] = 'X';
    host_set_rm_vector(0x66, 0x1234, 0);
    EXPECT_FALSE(host_rm_interrupt(0x66, regs));
    // A routine bound to the address itself comes first.
    host_linear(0x12345)[0] = 'T';
    host_bind_rm_routine(0x12340, [](RealModeRegs& r) { r.eax = 0xD1EC; });
    ASSERT_TRUE(host_rm_interrupt(0x66, regs));
    EXPECT_EQ(regs.eax, 0xD1ECu);
    // Code at the very end of memory is compared only as far as memory goes.
    uint8_t* tail = host_linear(HOST_LOW_MEMORY_SIZE - 3);
    std::copy(std::begin(SIGNATURE), std::begin(SIGNATURE) + 3, tail);
    host_set_rm_vector(0x66, 0xFFFF, 0x000D); // FFFF:000D is 10FFFDh
    EXPECT_FALSE(host_rm_interrupt(0x66, regs));
    // A reset forgets the bindings.
    host_dpmi_reset();
    host_set_rm_vector(0x66, 0x9FFF, 0);
    EXPECT_FALSE(host_rm_interrupt(0x66, regs));
}

int calls = 0;
std::vector<int> order;
bool send_eoi = true;
void handler() {
    calls++;
    order.push_back(7);
    if (send_eoi) host_outp(0x20, 0x20);
}
void keyboard_handler() {
    order.push_back(1);
    host_outp(0x20, 0x20);
}
void slave_handler() {
    order.push_back(10);
    host_outp(0xA0, 0x20);
    host_outp(0x20, 0x20);
}

class Interrupts : public Dpmi {
  protected:
    void SetUp() override {
        Dpmi::SetUp();
        calls = 0;
        order.clear();
        send_eoi = true;
    }
};

TEST_F(Interrupts, TheMaskGatesDeliveryAndAnUnmaskDeliversTheLatchedRequest) {
    host_raise_interrupt(0x0F); // no handler, IRQ 7 masked at power-on: nothing runs
    host_set_pm_vector(0x0F, handler);
    EXPECT_EQ(host_get_pm_vector(0x0F), &handler);
    EXPECT_EQ(host_inp(0x21) & 0x80, 0x80);
    host_raise_interrupt(0x0F);
    EXPECT_EQ(calls, 0);
    host_outp(0x21, host_inp(0x21) & 0x7F); // unmask IRQ 7: the latched request goes
    EXPECT_EQ(calls, 1);
    host_raise_interrupt(0x0F);
    EXPECT_EQ(calls, 2);
}

TEST_F(Interrupts, ARaiseWhileDisabledOnTheSameThreadWaitsForTheMatchingEnable) {
    host_set_pm_vector(0x0F, handler);
    host_outp(0x21, 0x00);
    host_disable_interrupts();
    host_disable_interrupts();
    host_raise_interrupt(0x0F);
    host_enable_interrupts();
    EXPECT_EQ(calls, 0); // still inside the outer cli
    host_enable_interrupts();
    EXPECT_EQ(calls, 1);
    host_enable_interrupts(); // an unmatched sti is harmless
    EXPECT_EQ(calls, 1);
}

TEST_F(Interrupts, NoFurtherDeliveryUntilTheEndOfInterrupt) {
    host_set_pm_vector(0x0F, handler);
    host_outp(0x21, 0x00);
    send_eoi = false;
    host_raise_interrupt(0x0F);
    host_raise_interrupt(0x0F); // IRQ 7 still in service
    EXPECT_EQ(calls, 1);
    send_eoi = true;
    host_outp(0x20, 0x20); // the end of interrupt lets the latched one through
    EXPECT_EQ(calls, 2);
}

TEST_F(Interrupts, KeyboardAndSlaveRequestsGoByPriority) {
    host_set_pm_vector(0x0F, handler);
    host_set_pm_vector(0x09, keyboard_handler);
    host_set_pm_vector(0x72, slave_handler);
    host_outp(0x21, 0x00);
    host_outp(0xA1, 0x00);
    host_disable_interrupts();
    host_raise_interrupt(0x0F);
    host_raise_interrupt(0x72); // IRQ 10 on the slave, behind the cascade IRQ 2
    host_raise_interrupt(0x09);
    host_enable_interrupts();
    EXPECT_EQ(order, (std::vector<int>{1, 10, 7}));
    order.clear();
    host_outp(0x21, 0x02); // IRQ 1 masked
    host_raise_interrupt(0x09);
    EXPECT_TRUE(order.empty());
    host_outp(0x21, 0x00);
    EXPECT_EQ(order, (std::vector<int>{1}));
}

} // namespace
