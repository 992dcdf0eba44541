// keys.cpp -- what the DOS console reads for each key: one table from PC
// scan codes (set 1) to the codes of the plain, shifted, Ctrl and Alt key.
#include "platform/keys.h"
#include "platform/bytes.h"

#include <cctype>
#include <string>

namespace {

// A code as the console delivers it: 1..255 a character, X(s) the two reads
// 0 and then BIOS scan code s, NONE nothing at all.
constexpr uint16_t NONE = 0;
constexpr uint16_t X(int scan) {
    return static_cast<uint16_t>(0x100 | scan);
}

struct KeyRow {
    uint8_t scancode;
    bool extended;
    const char* name; // script name; null for keys named by their character
    uint16_t plain, shift, ctrl, alt;
};

// Character keys carry the characters of a US layout; a backend that knows
// the host's layout hands its character along and that one is used instead.
constexpr KeyRow KEY_TABLE[] = {
    {0x01, false, "esc", 27, 27, 27, X(1)},
    {0x02, false, nullptr, '1', '!', NONE, X(120)},
    {0x03, false, nullptr, '2', '@', X(3), X(121)},
    {0x04, false, nullptr, '3', '#', NONE, X(122)},
    {0x05, false, nullptr, '4', '$', NONE, X(123)},
    {0x06, false, nullptr, '5', '%', NONE, X(124)},
    {0x07, false, nullptr, '6', '^', 30, X(125)},
    {0x08, false, nullptr, '7', '&', NONE, X(126)},
    {0x09, false, nullptr, '8', '*', NONE, X(127)},
    {0x0A, false, nullptr, '9', '(', NONE, X(128)},
    {0x0B, false, nullptr, '0', ')', NONE, X(129)},
    {0x0C, false, nullptr, '-', '_', 31, X(130)},
    {0x0D, false, nullptr, '=', '+', NONE, X(131)},
    {0x0E, false, "backspace", 8, 8, 127, X(14)},
    {0x0F, false, "tab", 9, X(15), X(148), X(165)},
    {0x10, false, nullptr, 'q', 'Q', 17, X(0x10)},
    {0x11, false, nullptr, 'w', 'W', 23, X(0x11)},
    {0x12, false, nullptr, 'e', 'E', 5, X(0x12)},
    {0x13, false, nullptr, 'r', 'R', 18, X(0x13)},
    {0x14, false, nullptr, 't', 'T', 20, X(0x14)},
    {0x15, false, nullptr, 'y', 'Y', 25, X(0x15)},
    {0x16, false, nullptr, 'u', 'U', 21, X(0x16)},
    {0x17, false, nullptr, 'i', 'I', 9, X(0x17)},
    {0x18, false, nullptr, 'o', 'O', 15, X(0x18)},
    {0x19, false, nullptr, 'p', 'P', 16, X(0x19)},
    {0x1A, false, nullptr, '[', '{', 27, X(0x1A)},
    {0x1B, false, nullptr, ']', '}', 29, X(0x1B)},
    {0x1C, false, "enter", 13, 13, 10, X(0x1C)},
    {0x1D, false, "lctrl", NONE, NONE, NONE, NONE},
    {0x1E, false, nullptr, 'a', 'A', 1, X(0x1E)},
    {0x1F, false, nullptr, 's', 'S', 19, X(0x1F)},
    {0x20, false, nullptr, 'd', 'D', 4, X(0x20)},
    {0x21, false, nullptr, 'f', 'F', 6, X(0x21)},
    {0x22, false, nullptr, 'g', 'G', 7, X(0x22)},
    {0x23, false, nullptr, 'h', 'H', 8, X(0x23)},
    {0x24, false, nullptr, 'j', 'J', 10, X(0x24)},
    {0x25, false, nullptr, 'k', 'K', 11, X(0x25)},
    {0x26, false, nullptr, 'l', 'L', 12, X(0x26)},
    {0x27, false, nullptr, ';', ':', NONE, X(0x27)},
    {0x28, false, nullptr, '\'', '"', NONE, X(0x28)},
    {0x29, false, nullptr, '`', '~', NONE, X(0x29)},
    {0x2A, false, "lshift", NONE, NONE, NONE, NONE},
    {0x2B, false, nullptr, '\\', '|', 28, X(0x2B)},
    {0x2C, false, nullptr, 'z', 'Z', 26, X(0x2C)},
    {0x2D, false, nullptr, 'x', 'X', 24, X(0x2D)},
    {0x2E, false, nullptr, 'c', 'C', 3, X(0x2E)},
    {0x2F, false, nullptr, 'v', 'V', 22, X(0x2F)},
    {0x30, false, nullptr, 'b', 'B', 2, X(0x30)},
    {0x31, false, nullptr, 'n', 'N', 14, X(0x31)},
    {0x32, false, nullptr, 'm', 'M', 13, X(0x32)},
    {0x33, false, nullptr, ',', '<', NONE, X(0x33)},
    {0x34, false, nullptr, '.', '>', NONE, X(0x34)},
    {0x35, false, nullptr, '/', '?', NONE, X(0x35)},
    {0x36, false, "rshift", NONE, NONE, NONE, NONE},
    {0x37, false, "kp*", '*', '*', X(150), X(0x37)},
    {0x38, false, "lalt", NONE, NONE, NONE, NONE},
    {0x39, false, "space", ' ', ' ', ' ', ' '},
    {0x3A, false, "capslock", NONE, NONE, NONE, NONE},
    {0x3B, false, "f1", X(59), X(84), X(94), X(104)},
    {0x3C, false, "f2", X(60), X(85), X(95), X(105)},
    {0x3D, false, "f3", X(61), X(86), X(96), X(106)},
    {0x3E, false, "f4", X(62), X(87), X(97), X(107)},
    {0x3F, false, "f5", X(63), X(88), X(98), X(108)},
    {0x40, false, "f6", X(64), X(89), X(99), X(109)},
    {0x41, false, "f7", X(65), X(90), X(100), X(110)},
    {0x42, false, "f8", X(66), X(91), X(101), X(111)},
    {0x43, false, "f9", X(67), X(92), X(102), X(112)},
    {0x44, false, "f10", X(68), X(93), X(103), X(113)},
    {0x45, false, "numlock", NONE, NONE, NONE, NONE},
    {0x46, false, "scrolllock", NONE, NONE, NONE, NONE},
    // The keypad with Num Lock off: cursor keys, no Alt codes (Alt and the
    // keypad digits enter character numbers on a PC).
    {0x47, false, "kp7", X(71), '7', X(119), NONE},
    {0x48, false, "kp8", X(72), '8', X(141), NONE},
    {0x49, false, "kp9", X(73), '9', X(132), NONE},
    {0x4A, false, "kp-", '-', '-', X(142), X(0x4A)},
    {0x4B, false, "kp4", X(75), '4', X(115), NONE},
    {0x4C, false, "kp5", NONE, '5', X(143), NONE},
    {0x4D, false, "kp6", X(77), '6', X(116), NONE},
    {0x4E, false, "kp+", '+', '+', X(144), X(0x4E)},
    {0x4F, false, "kp1", X(79), '1', X(117), NONE},
    {0x50, false, "kp2", X(80), '2', X(145), NONE},
    {0x51, false, "kp3", X(81), '3', X(118), NONE},
    {0x52, false, "kp0", X(82), '0', X(146), NONE},
    {0x53, false, "kp.", X(83), '.', X(147), NONE},
    {0x57, false, "f11", X(133), X(135), X(137), X(139)},
    {0x58, false, "f12", X(134), X(136), X(138), X(140)},
    // Keys that send E0h first.
    {0x1C, true, "kpenter", 13, 13, 10, X(166)},
    {0x1D, true, "rctrl", NONE, NONE, NONE, NONE},
    {0x35, true, "kp/", '/', '/', X(149), X(164)},
    {0x38, true, "ralt", NONE, NONE, NONE, NONE},
    {0x47, true, "home", X(71), X(71), X(119), X(151)},
    {0x48, true, "up", X(72), X(72), X(141), X(152)},
    {0x49, true, "pgup", X(73), X(73), X(132), X(153)},
    {0x4B, true, "left", X(75), X(75), X(115), X(155)},
    {0x4D, true, "right", X(77), X(77), X(116), X(157)},
    {0x4F, true, "end", X(79), X(79), X(117), X(159)},
    {0x50, true, "down", X(80), X(80), X(145), X(160)},
    {0x51, true, "pgdn", X(81), X(81), X(118), X(161)},
    {0x52, true, "ins", X(82), X(82), X(146), X(162)},
    {0x53, true, "del", X(83), X(83), X(147), X(163)},
};

const KeyRow* find_row(uint8_t scancode, bool extended) {
    for (const auto& row : KEY_TABLE)
        if (row.scancode == scancode && row.extended == extended) return &row;
    return nullptr;
}

int emit(uint16_t code, uint8_t codes[2]) {
    if (code == NONE) return 0;
    if (code & 0x100) {
        codes[0] = 0;
        codes[1] = static_cast<uint8_t>(code & 0xFF);
        return 2;
    }
    codes[0] = static_cast<uint8_t>(code);
    return 1;
}

} // namespace

int host_key_codes(const HostKeyEvent& event, uint8_t codes[2]) {
    if (!event.down) return 0;
    const KeyRow* row = find_row(event.scancode, event.extended);
    // Alt takes precedence over Ctrl, Ctrl over the character, as in the BIOS.
    if (event.alt) return row ? emit(row->alt, codes) : 0;
    if (event.ctrl) return row ? emit(row->ctrl, codes) : 0;
    // The host layout's character wins for printable keys. Only characters
    // the console can show in one byte of ASCII are delivered.
    if (event.character >= 32 && event.character < 127) {
        codes[0] = static_cast<uint8_t>(event.character);
        return 1;
    }
    if (!row) return 0;
    return emit(event.shift ? row->shift : row->plain, codes);
}

bool host_key_from_char(int c, HostKeyEvent& event) {
    event = HostKeyEvent{};
    if (c == '\n' || c == '\r') c = 13;
    for (const auto& row : KEY_TABLE) {
        if (row.extended || (row.name && c > 32 && c != 127)) continue;
        bool plain = row.plain == c, shifted = row.shift == c;
        if (!plain && !shifted) continue;
        event.scancode = row.scancode;
        event.shift = !plain;
        event.character = c >= 32 && c < 127 ? static_cast<uint32_t>(c) : 0;
        return true;
    }
    // Control characters: Ctrl and the letter.
    if (c >= 1 && c <= 26) {
        for (const auto& row : KEY_TABLE) {
            if (row.ctrl == c && !row.name) {
                event.scancode = row.scancode;
                event.ctrl = true;
                return true;
            }
        }
    }
    return false;
}

bool host_key_from_name(std::string_view name, HostKeyEvent& event) {
    bool shift = false, ctrl = false, alt = false;
    for (;;) {
        std::string head = ascii_lower(name.substr(0, 6));
        if (name.size() > 5 && head.compare(0, 5, "ctrl-") == 0)
            ctrl = true, name.remove_prefix(5);
        else if (name.size() > 4 && head.compare(0, 4, "alt-") == 0)
            alt = true, name.remove_prefix(4);
        else if (name.size() > 6 && head == "shift-")
            shift = true, name.remove_prefix(6);
        else
            break;
    }
    if (name.empty()) return false;
    bool found = false;
    if (name.size() == 1) {
        int c = static_cast<unsigned char>(name[0]);
        // With Ctrl or Alt a letter names its key whatever its case.
        if ((ctrl || alt) && std::isupper(c)) c = std::tolower(c);
        found = host_key_from_char(c, event) && event.character != 0;
    }
    if (!found) {
        std::string wanted = ascii_lower(name);
        for (const auto& row : KEY_TABLE) {
            if (row.name && wanted == row.name) {
                event = HostKeyEvent{};
                event.scancode = row.scancode;
                event.extended = row.extended;
                if (row.plain == ' ') event.character = ' ';
                found = true;
                break;
            }
        }
    }
    if (!found) return false;
    event.down = true;
    event.shift = event.shift || shift;
    event.ctrl = ctrl;
    event.alt = alt;
    // What a US layout types for this key with these modifiers.
    if (ctrl || alt)
        event.character = 0;
    else if (const KeyRow* row = find_row(event.scancode, event.extended); row && !row->name) {
        uint16_t c = event.shift ? row->shift : row->plain;
        event.character = c < 0x100 ? c : 0;
    }
    return true;
}

std::string host_key_name(const HostKeyEvent& event) {
    // A typed character names itself, so the replay types the same text
    // whatever layout the recording was made with.
    if (!event.ctrl && !event.alt && event.character > 32 && event.character < 127)
        return std::string(1, static_cast<char>(event.character));
    const KeyRow* row = find_row(event.scancode, event.extended);
    if (!row) return "";
    std::string prefix;
    if (event.ctrl) prefix += "ctrl-";
    if (event.alt) prefix += "alt-";
    if (row->name) {
        if (event.shift) prefix += "shift-";
        return prefix + row->name;
    }
    // Character keys are named by the character a US layout gives them.
    uint16_t c = event.shift && !event.ctrl && !event.alt ? row->shift : row->plain;
    if (event.shift && (event.ctrl || event.alt)) prefix += "shift-";
    return prefix + static_cast<char>(c);
}
