// Where one kind of track output goes, if anywhere. Each output is off until
// its environment variable is set or its switch file sits in one of the
// diagnostics' candidate folders; the variable's value, or the file's first
// line, names the destination. The variable wins over the files (it is set
// for one process, the files serve every process), and the first folder
// holding a file wins over the others. The outputs are switched apart, by
// the rules of the table below, through the same code.
//
// Each switch is process-wide and scanned like the performance log's marker:
// at most every three seconds for the whole process, so a file created or
// deleted while the host runs starts or stops the flow within that time. A
// text that names no destination is ignored, with one line through the log
// function (again only once the text changes). Nothing is ever resolved
// through DNS: the render thread must not wait on a name server.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/udp_socket.h"

namespace blob {

// One complete line for the host's log, without its newline.
using LogLine = void (*)(const char* line);

struct SwitchRules {
  const char* logName;        // starts each log line: "OSC: ..."
  const char* variable;       // the environment variable
  const char* fileName;       // the switch file in the candidate folders
  std::uint16_t defaultPort;  // for a text that gives an address alone; 0: the port must be given
  const char* example;        // a destination, for the complaint about a bad text
};

inline constexpr SwitchRules kOscSwitch{"OSC", "VYX_OSC", "osc.txt", 0, "127.0.0.1:9000"};
// 3333 is the port TUIO clients listen on unless told otherwise.
inline constexpr SwitchRules kTuioSwitch{"TUIO", "VYX_TUIO", "tuio.txt", 3333, "127.0.0.1:3333"};

// What is read of a switch file: far more than any destination line.
inline constexpr std::size_t kSwitchFileBytes = 256;

// "address:port" with a numeric IPv4 address ("127.0.0.1:9000"), a numeric
// IPv6 address in brackets ("[::1]:9000") or "localhost" (127.0.0.1, any
// case), and a decimal port from 1 to 65535; the address alone when a
// default port is given. Nothing else: no host names, no blanks, no IPv6
// zone.
std::optional<platform::UdpEndpoint> parseDestination(std::string_view text, std::uint16_t defaultPort = 0);

// The first line of a switch file (or the variable's value) as a person
// typed it: without a UTF-8 byte order mark, the line end and blanks around
// it.
std::string firstLine(std::string_view fileStart);

struct TrackSwitch {
  double nextScan = 0.0;  // steady-clock seconds
  std::optional<platform::UdpEndpoint> destination;
  std::string source;     // the variable's name or the path of the file, for the log
  std::string complaint;  // the source and text last complained about
};

bool scanDue(const TrackSwitch& state, double now);
// Reads the variable, or the first line of the switch file in the first of
// `folders` (each ending in a separator) that has one, into the
// destination; logs one line for a text that names none.
void scanSwitch(const SwitchRules& rules, TrackSwitch& state, double now, const std::vector<std::string>& folders,
                LogLine log);

}  // namespace blob
