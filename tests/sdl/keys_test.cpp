// keys_test.cpp -- SDL scancodes to PC set-1 scan codes.
#include "platform/sdl/sdl_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

TEST(SdlKeys, KeysGiveTheirPcScanCodes) {
    struct Case {
        int sdl; // an int: the values past the end are no SDL_Scancode
        int pc;
        bool extended;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, false},
        {SDL_SCANCODE_1, 0x02, false},
        {SDL_SCANCODE_0, 0x0B, false},
        {SDL_SCANCODE_BACKSPACE, 0x0E, false},
        {SDL_SCANCODE_TAB, 0x0F, false},
        {SDL_SCANCODE_Q, 0x10, false},
        {SDL_SCANCODE_W, 0x11, false},
        {SDL_SCANCODE_P, 0x19, false},
        {SDL_SCANCODE_RETURN, 0x1C, false},
        {SDL_SCANCODE_A, 0x1E, false},
        {SDL_SCANCODE_L, 0x26, false},
        {SDL_SCANCODE_Z, 0x2C, false},
        {SDL_SCANCODE_M, 0x32, false},
        {SDL_SCANCODE_SPACE, 0x39, false},
        {SDL_SCANCODE_F1, 0x3B, false},
        {SDL_SCANCODE_F10, 0x44, false},
        {SDL_SCANCODE_F11, 0x57, false},
        {SDL_SCANCODE_F12, 0x58, false},
        {SDL_SCANCODE_LSHIFT, 0x2A, false},
        {SDL_SCANCODE_RSHIFT, 0x36, false},
        {SDL_SCANCODE_LCTRL, 0x1D, false},
        {SDL_SCANCODE_LALT, 0x38, false},
        {SDL_SCANCODE_RCTRL, 0x1D, true},
        {SDL_SCANCODE_RALT, 0x38, true},
        // The cursor block sends E0h; the keypad keys at the same codes do not.
        {SDL_SCANCODE_UP, 0x48, true},
        {SDL_SCANCODE_KP_8, 0x48, false},
        {SDL_SCANCODE_DOWN, 0x50, true},
        {SDL_SCANCODE_KP_2, 0x50, false},
        {SDL_SCANCODE_LEFT, 0x4B, true},
        {SDL_SCANCODE_RIGHT, 0x4D, true},
        {SDL_SCANCODE_HOME, 0x47, true},
        {SDL_SCANCODE_END, 0x4F, true},
        {SDL_SCANCODE_PAGEUP, 0x49, true},
        {SDL_SCANCODE_PAGEDOWN, 0x51, true},
        {SDL_SCANCODE_INSERT, 0x52, true},
        {SDL_SCANCODE_DELETE, 0x53, true},
        {SDL_SCANCODE_KP_PERIOD, 0x53, false},
        {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
        {SDL_SCANCODE_KP_MINUS, 0x4A, false},
        {SDL_SCANCODE_KP_PLUS, 0x4E, false},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
        // Keys a PC keyboard lacks, and values out of range.
        {SDL_SCANCODE_UNKNOWN, 0, false},
        {SDL_SCANCODE_MUTE, 0, false},
        {SDL_SCANCODE_F13, 0, false},
        {-1, 0, false},
        {SDL_NUM_SCANCODES, 0, false},
    };
    for (const Case& c : cases) {
        const SdlPcKey key = sdl_pc_key(c.sdl);
        EXPECT_EQ(key.scancode, c.pc) << "SDL scancode " << c.sdl;
        EXPECT_EQ(key.extended, c.extended) << "SDL scancode " << c.sdl;
    }
}

// A typo in the table shows as two host keys sending the same PC key, or as a
// make code that collides with a break code (make + 80h).
TEST(SdlKeys, EveryPcKeyComesFromOneHostKey) {
    std::map<std::pair<int, bool>, int> owner;
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        const SdlPcKey key = sdl_pc_key(sdl);
        if (key.scancode == 0) continue;
        EXPECT_LT(key.scancode, 0x80) << "SDL scancode " << sdl;
        auto [it, fresh] = owner.emplace(std::make_pair(key.scancode, key.extended), sdl);
        // The ISO key left of Enter is the US backslash, by position.
        const bool iso_alias =
            sdl == SDL_SCANCODE_NONUSHASH && it->second == SDL_SCANCODE_BACKSLASH;
        EXPECT_TRUE(fresh || iso_alias) << "SDL scancodes " << it->second << " and " << sdl
                                        << " both give " << int(key.scancode);
    }
    // The whole main block, the function keys and the keypad are there.
    for (int pc = 0x01; pc <= 0x53; ++pc)
        EXPECT_TRUE(owner.count({pc, false})) << "no host key gives PC key " << pc;
}

} // namespace
