// keys.h -- what the DOS console reads for each key, and the keys' names in
// scripts: one table from PC scan codes (set 1) to console codes and names.
#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <string>
#include <string_view>

// The console codes a key press gives: 0, 1 or 2 codes (0 then the BIOS scan
// code for keys without a character). Key releases give none.
int host_key_codes(const HostKeyEvent& event, uint8_t codes[2]);
// A script key name (a character, "enter", "f1", "ctrl-q", ...) as a key
// press on a US keyboard; false when the name is unknown.
bool host_key_from_name(std::string_view name, HostKeyEvent& event);
// The key that types character c on a US keyboard (with its shift); false when
// no key does.
bool host_key_from_char(int c, HostKeyEvent& event);
// The script name of a key event ("" when the key has none).
std::string host_key_name(const HostKeyEvent& event);
