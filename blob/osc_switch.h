// Where the blob tracks go over OSC, if anywhere. Sending is off until the
// environment variable VYX_OSC is set or a file "osc.txt" sits in one of the
// diagnostics' candidate folders; the variable's value, or the file's first
// line, names the destination as address:port. The variable wins over the
// files (it is set for one process, the files serve every process), and the
// first folder holding a file wins over the others.
//
// The switch is process-wide and scanned like the performance log's marker:
// at most every three seconds for the whole process, so a file created or
// deleted while the host runs starts or stops the flow within that time. A
// text that names no destination is ignored, with one line through the log
// function (again only once the text changes). Nothing is ever resolved
// through DNS: the render thread must not wait on a name server.
//
// No GL: this lives in vyx_core.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/udp_socket.h"

namespace trackosc {

// One complete line for the host's log, without its newline.
using LogLine = void (*)(const char* line);

inline constexpr const char* kEnvironmentVariable = "VYX_OSC";
inline constexpr const char* kSwitchFileName = "osc.txt";
// What is read of a switch file: far more than any destination line.
inline constexpr std::size_t kSwitchFileBytes = 256;

// "address:port" with a numeric IPv4 address ("127.0.0.1:9000"), a numeric
// IPv6 address in brackets ("[::1]:9000") or "localhost" (127.0.0.1, any
// case), and a decimal port from 1 to 65535. Nothing else: no host names,
// no blanks, no IPv6 zone.
std::optional<platform::UdpEndpoint> parseDestination(std::string_view text);

// The first line of a switch file (or the variable's value) as a person
// typed it: without a UTF-8 byte order mark, the line end and blanks around
// it.
std::string firstLine(std::string_view fileStart);

struct OscSwitch {
  double nextScan = 0.0;  // steady-clock seconds
  std::optional<platform::UdpEndpoint> destination;
  std::string source;     // "VYX_OSC" or the path of the file, for the log
  std::string complaint;  // the source and text last complained about
};
OscSwitch& oscSwitch();

bool oscScanDue(const OscSwitch& state, double now);
// Reads VYX_OSC, or the first line of osc.txt in the first of `folders`
// (each ending in a separator) that has one, into the destination; logs one
// line for a text that names none.
void scanOscSwitch(OscSwitch& state, double now, const std::vector<std::string>& folders, LogLine log);

}  // namespace trackosc
