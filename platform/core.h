// core.h -- the host layer's core: the clock, input polling and frame
// pacing, the event sink that backends and scripts feed, start and reset.
// The devices it drives have headers of their own.
#pragma once

#include "platform/backend.h"
#include "platform/host.h"

#include <cstdint>
#include <memory>

// The core's receiver of backend and script input.
HostEventSink& host_sink();
// Microseconds since start: virtual headless (and before host_start).
int64_t host_now_us();
// Frames shown so far.
int64_t host_frames_shown();
// One input poll: backend events, due script events, a pending quit.
void host_poll();
// Shows the screen in the window when a frame time has passed since it was
// last shown (writes that finish no frame, printing).
void host_show_if_due();
// Puts the devices, the clock and the input back to their power-on state
// (tests).
void host_core_reset();
// Takes over the parsed options and the opened backend (host_start).
void host_core_begin(const HostOptions& options, std::unique_ptr<HostBackend> backend, bool script);
