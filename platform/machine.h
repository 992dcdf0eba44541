// machine.h -- the emulated PC's memory, I/O ports and video modes
// (host_linear, host_inp/host_outp and host_set_video_mode in host.h).
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t HOST_VIDEO_ADDRESS = 0xA0000;

// Puts memory, the DAC, the video mode and the devices behind the ports back
// to the power-on state.
void host_machine_reset();
// The message a text-only run (no display) ends with when the program
// switches to graphics (host_start).
void host_set_no_display_message(const std::string& message);
// Called by a mode set to graphics: on a text-only run, prints that message
// on standard error and ends the program with status 1.
void host_require_display();
