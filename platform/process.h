// The process the plugin runs in: its id, which tells the streams of two
// host processes on one machine apart, and whether the process is ending,
// which decides what may still be done as the plugin's module goes.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstdint>

namespace platform {

std::uint32_t processId();

// True once the system has begun ending the process (Windows tells the
// module so as it detaches it): other modules, Winsock among them, may
// already be gone, so the plugin's static destructors touch no socket. Never
// set on Linux, where the C library and the sockets outlast every module.
bool processEnding();
void markProcessEnding();

}  // namespace platform
