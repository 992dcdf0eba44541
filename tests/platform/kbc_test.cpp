// kbc_test.cpp -- the keyboard controller a program's own interrupt 9
// handler reads: set-1 bytes, the status port, disabling, and the console
// getting nothing while the handler is installed.
#include "platform/core.h"
#include "platform/dpmi.h"
#include "platform/key_buffer.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> received;
int status_seen = 0;

// Reads the byte the way a handler does: status, then data.
void reading_handler() {
    status_seen = host_inp(0x64);
    received.push_back(host_inp(0x60));
    host_outp(0x20, 0x20); // end of interrupt
}

class Kbc : public ::testing::Test {
  protected:
    void SetUp() override {
        host_core_reset();
        received.clear();
        status_seen = 0;
    }
    void TearDown() override { host_core_reset(); }
    static void send(const char* name, bool down) {
        HostKeyEvent e;
        ASSERT_TRUE(host_key_from_name(name, e)) << name;
        e.down = down;
        host_sink().key(e);
    }
};

TEST_F(Kbc, ScanCodesOfPressesAndReleases) {
    struct Case {
        const char* key;
        bool down;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a", true, {0x1E}},          {"a", false, {0x9E}},        {"esc", true, {0x01}},
        {"up", true, {0xE0, 0x48}},   {"up", false, {0xE0, 0xC8}}, {"kp8", true, {0x48}},
        {"pgdn", true, {0xE0, 0x51}}, {"=", true, {0x0D}},
    };
    host_set_pm_vector(9, reading_handler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        received.clear();
        send(c.key, c.down);
        host_poll();
        EXPECT_EQ(received, c.bytes);
        EXPECT_EQ(status_seen & 0x03, 0x01); // a byte waits; never busy for commands
    }
    EXPECT_EQ(host_inp(0x64) & 0x01, 0); // read: the output buffer is empty
    EXPECT_FALSE(host_keys_waiting());
}

TEST_F(Kbc, OneEventAPollAndNoneWhileDisabled) {
    host_set_pm_vector(9, reading_handler);
    send("x", true);
    send("x", false);
    host_outp(0x64, 0xAD);
    host_poll();
    EXPECT_TRUE(received.empty());
    host_outp(0x64, 0xAE);
    host_poll();
    EXPECT_EQ(received, std::vector<uint8_t>{0x2D});
    host_poll();
    EXPECT_EQ(received, (std::vector<uint8_t>{0x2D, 0xAD}));
}

int calls = 0;
void late_handler() {
    ++calls; // reads nothing now, as when the interrupt is held back
    host_outp(0x20, 0x20);
}

TEST_F(Kbc, ANewByteWaitsUntilTheLastOneIsRead) {
    calls = 0;
    host_set_pm_vector(9, late_handler);
    send("up", true);
    host_poll();
    host_poll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(host_inp(0x60), 0xE0);
    host_poll();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(host_inp(0x60), 0x48);
    host_poll();
    EXPECT_EQ(calls, 2);
}

// Keys pressed for the handler that it had not read when it went are dropped:
// the console receives nothing of them, only what comes after.
TEST_F(Kbc, RemovingTheHandlerDropsWhatWaits) {
    host_set_pm_vector(9, reading_handler);
    send("q", true);
    send("q", false);
    send("w", true);
    host_poll();
    host_set_pm_vector(9, nullptr);
    EXPECT_FALSE(host_keys_waiting());
    host_poll();
    EXPECT_FALSE(host_keys_waiting());
    send("e", true); // straight to the console again
    EXPECT_TRUE(host_keys_waiting());
    EXPECT_EQ(received, std::vector<uint8_t>{0x10});
}

} // namespace
