// keys_test.cpp -- console codes of key presses, and script key names.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks both directions between key events and their text forms: what codes a press sends to a
// DOS-style console, and how a written name or a single character becomes an event. The tables
// feed host_key_codes either with events built field by field or with events that
// host_key_from_name made, so the name tests also lean on the code tests. A press gives nothing,
// one byte, or a zero followed by a second code. No state is shared between the tests.
struct KeyCase {
    const char* what;
    uint8_t scancode;
    bool extended, shift, ctrl, alt;
    // Zero means the host gave no text for the press, so the scan code and modifiers alone must
    // decide the result.
    uint32_t character;
    // An empty list means the press sends nothing, as for a Shift or Ctrl key alone.
    std::vector<int> codes;
};

// Leaves e.down at its default, which has to mean a press, since the table expects codes. The
// returned count says how much of out is filled; with 0 the vector is empty and the unset bytes
// are not read.
std::vector<int> codes_of(const KeyCase& c) {
    HostKeyEvent e;
    e.scancode = c.scancode;
    e.extended = c.extended;
    e.shift = c.shift;
    e.ctrl = c.ctrl;
    e.alt = c.alt;
    e.character = c.character;
    uint8_t out[2];
    int n = host_key_codes(e, out);
    return std::vector<int>(out, out + n);
}

TEST(KeyCodes, TableOfKeys) {
    // Where the host gives an ASCII character it wins over the key's place: scan code 0x15 with
    // 'z' gives 'z'. A character such as 0xE9 is passed over, and the key falls back to its US
    // meaning, '['. Ctrl with a letter gives its place in the alphabet, so ctrl-q is 17, while Alt
    // gives zero and the scan code, so alt-q is 0, 16. Keypad 8 sends 0, 72 like the up arrow
    // unless the host supplies '8'.
    const KeyCase cases[] = {
        {"a", 0x1E, false, false, false, false, 'a', {'a'}},
        {"A", 0x1E, false, true, false, false, 'A', {'A'}},
        {"host layout wins", 0x15, false, false, false, false, 'z', {'z'}},
        {"a without text", 0x1E, false, false, false, false, 0, {'a'}},
        {"shift-1 without text", 0x02, false, true, false, false, 0, {'!'}},
        {"enter", 0x1C, false, false, false, false, 0, {13}},
        {"keypad enter", 0x1C, true, false, false, false, 0, {13}},
        {"esc", 0x01, false, false, false, false, 0, {27}},
        {"backspace", 0x0E, false, false, false, false, 0, {8}},
        {"tab", 0x0F, false, false, false, false, 0, {9}},
        {"shift-tab", 0x0F, false, true, false, false, 0, {0, 15}},
        {"space", 0x39, false, false, false, false, ' ', {' '}},
        {"ctrl-a", 0x1E, false, false, true, false, 0, {1}},
        {"ctrl-q", 0x10, false, false, true, false, 0, {17}},
        {"ctrl-z", 0x2C, false, false, true, false, 0, {26}},
        {"ctrl-shift-q", 0x10, false, true, true, false, 0, {17}},
        {"ctrl-enter", 0x1C, false, false, true, false, 0, {10}},
        {"alt-q", 0x10, false, false, false, true, 0, {0, 16}},
        {"alt-w", 0x11, false, false, false, true, 0, {0, 17}},
        {"alt-m", 0x32, false, false, false, true, 0, {0, 50}},
        {"alt-1", 0x02, false, false, false, true, 0, {0, 120}},
        {"f1", 0x3B, false, false, false, false, 0, {0, 59}},
        {"f10", 0x44, false, false, false, false, 0, {0, 68}},
        {"f11", 0x57, false, false, false, false, 0, {0, 133}},
        {"f12", 0x58, false, false, false, false, 0, {0, 134}},
        {"shift-f1", 0x3B, false, true, false, false, 0, {0, 84}},
        {"ctrl-f1", 0x3B, false, false, true, false, 0, {0, 94}},
        {"alt-f1", 0x3B, false, false, false, true, 0, {0, 104}},
        {"shift-f12", 0x58, false, true, false, false, 0, {0, 136}},
        {"ctrl-f12", 0x58, false, false, true, false, 0, {0, 138}},
        {"alt-f12", 0x58, false, false, false, true, 0, {0, 140}},
        {"up", 0x48, true, false, false, false, 0, {0, 72}},
        {"down", 0x50, true, false, false, false, 0, {0, 80}},
        {"left", 0x4B, true, false, false, false, 0, {0, 75}},
        {"right", 0x4D, true, false, false, false, 0, {0, 77}},
        {"home", 0x47, true, false, false, false, 0, {0, 71}},
        {"end", 0x4F, true, false, false, false, 0, {0, 79}},
        {"pgup", 0x49, true, false, false, false, 0, {0, 73}},
        {"pgdn", 0x51, true, false, false, false, 0, {0, 81}},
        {"ins", 0x52, true, false, false, false, 0, {0, 82}},
        {"del", 0x53, true, false, false, false, 0, {0, 83}},
        {"ctrl-left", 0x4B, true, false, true, false, 0, {0, 115}},
        {"ctrl-right", 0x4D, true, false, true, false, 0, {0, 116}},
        {"ctrl-home", 0x47, true, false, true, false, 0, {0, 119}},
        {"ctrl-pgup", 0x49, true, false, true, false, 0, {0, 132}},
        {"alt-up", 0x48, true, false, false, true, 0, {0, 152}},
        {"alt-del", 0x53, true, false, false, true, 0, {0, 163}},
        {"keypad 8 without num lock", 0x48, false, false, false, false, 0, {0, 72}},
        {"keypad 8 with num lock", 0x48, false, false, false, false, '8', {'8'}},
        {"left shift alone", 0x2A, false, true, false, false, 0, {}},
        {"right ctrl alone", 0x1D, true, false, true, false, 0, {}},
        {"unknown scan code", 0x70, false, false, false, false, 0, {}},
        {"non-ASCII character", 0x1A, false, false, false, false, 0xE9, {'['}},
    };
    for (const auto& c : cases) EXPECT_EQ(codes_of(c), c.codes) << c.what;
}

TEST(KeyCodes, ReleaseGivesNothing) {
    // The same key and character as the table's first row, which gives 'a'; only the down flag
    // differs, so it alone must silence the event.
    HostKeyEvent e;
    e.scancode = 0x1E;
    e.character = 'a';
    e.down = false;
    uint8_t out[2];
    EXPECT_EQ(host_key_codes(e, out), 0);
}

TEST(KeyNames, ScriptNamesTypeWhatTheySay) {
    struct NameCase {
        const char* name;
        std::vector<int> codes;
    };
    // Case matters for a single character but not for a named key, so "Enter" and "F12" work. In
    // "ctrl--" the last dash is the key itself, not a separator. With both Ctrl and Alt held, Alt
    // decides: "ctrl-alt-del" gives 0, 163, the same as alt-del in the table above.
    const NameCase cases[] = {
        {"a", {'a'}},           {"A", {'A'}},
        {"?", {'?'}},           {"#", {'#'}},
        {"-", {'-'}},           {"enter", {13}},
        {"Enter", {13}},        {"esc", {27}},
        {"space", {' '}},       {"tab", {9}},
        {"backspace", {8}},     {"up", {0, 72}},
        {"pgdn", {0, 81}},      {"f1", {0, 59}},
        {"F12", {0, 134}},      {"ctrl-q", {17}},
        {"ctrl-Q", {17}},       {"alt-x", {0, 45}},
        {"shift-a", {'A'}},     {"shift-f2", {0, 85}},
        {"ctrl--", {31}},       {"ctrl-alt-del", {0, 163}},
        {"shift-tab", {0, 15}}, {"kp8", {0, 72}},
    };
    for (const auto& c : cases) {
        HostKeyEvent e;
        // An assertion, because the codes of an event that was not filled in would mean nothing.
        ASSERT_TRUE(host_key_from_name(c.name, e)) << c.name;
        uint8_t out[2];
        int n = host_key_codes(e, out);
        EXPECT_EQ(std::vector<int>(out, out + n), c.codes) << c.name;
    }
    // Refused are an empty name, a prefix with no key after it, a function key past f12, a known
    // name with an extra letter, and a character outside ASCII.
    for (const char* bad : {"", "ctrl-", "f13", "enterr", "alt-", "é"}) {
        HostKeyEvent e;
        EXPECT_FALSE(host_key_from_name(bad, e)) << bad;
    }
}

// Goes from name to event to name to event and compares the two events, not the two names, so
// host_key_name may choose another spelling as long as it reads back as the same key. "lshift" is
// included although it sends no codes, because scripts must still be able to name it.
TEST(KeyNames, NameOfAnEventReadsBackAsTheSameKey) {
    for (const char* name : {"a", "Z", "5", "%", "enter", "esc", "space", "f11", "up", "del",
                             "ctrl-q", "alt-x", "shift-f2", "ctrl-shift-a", "lshift", "kp/"}) {
        HostKeyEvent e;
        ASSERT_TRUE(host_key_from_name(name, e)) << name;
        std::string written = host_key_name(e);
        HostKeyEvent back;
        ASSERT_TRUE(host_key_from_name(written, back)) << name << " -> " << written;
        EXPECT_EQ(back.scancode, e.scancode) << name;
        // The scan code alone is not enough: the up arrow and keypad 8 share 0x48 and differ only
        // in this flag.
        EXPECT_EQ(back.extended, e.extended) << name;
        EXPECT_EQ(back.shift, e.shift) << name;
        EXPECT_EQ(back.ctrl, e.ctrl) << name;
        EXPECT_EQ(back.alt, e.alt) << name;
        EXPECT_EQ(back.character, e.character) << name;
    }
}

// Turns a plain character into the US key and modifiers that type it. A newline becomes Enter, and
// a capital needs Shift.
TEST(KeyNames, CharactersMapToUsKeys) {
    HostKeyEvent e;
    ASSERT_TRUE(host_key_from_char('\n', e));
    EXPECT_EQ(e.scancode, 0x1C);
    ASSERT_TRUE(host_key_from_char('Q', e));
    EXPECT_EQ(e.scancode, 0x10);
    EXPECT_TRUE(e.shift);
    // Control bytes count through the alphabet, so 3 is the third letter: scan code 0x2E, the C
    // key, with Ctrl held.
    ASSERT_TRUE(host_key_from_char(3, e)); // Ctrl-C as a byte
    EXPECT_EQ(e.scancode, 0x2E);
    EXPECT_TRUE(e.ctrl);
    // No US key types this character, so the call must report failure rather than pick a near one.
    EXPECT_FALSE(host_key_from_char(0xE9, e));
}

} // namespace
