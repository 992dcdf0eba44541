// dpmi_test.cpp -- DOS memory blocks, the vector tables and simulated
// real-mode interrupts.
#include "platform/core.h"
#include "platform/dpmi.h"

#include <gtest/gtest.h>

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

int calls = 0;
void handler() {
    calls++;
}

TEST_F(Dpmi, DeviceInterruptsReachTheProtectedModeVector) {
    calls = 0;
    host_raise_interrupt(0x0F); // no handler: nothing happens
    host_set_pm_vector(0x0F, handler);
    EXPECT_EQ(host_get_pm_vector(0x0F), &handler);
    host_disable_interrupts();
    host_raise_interrupt(0x0F); // the same thread may still run it
    host_enable_interrupts();
    host_enable_interrupts(); // an unmatched sti is harmless
    EXPECT_EQ(calls, 1);
}

} // namespace
