/*
 * Turns a switch's text into a UDP destination and keeps a TrackSwitch current. scanSwitch takes
 * the environment variable, or else the first switch file found along the folder list. It trims
 * that text with firstLine and parses it with parseDestination, while scanDue says when the next
 * scan may run. Each scan rewrites the state's destination, source and complaint, and a bad text
 * is logged only when its source or text differs from the one last logged.
 */
#include "blob/track_switch.h"

#include <cctype>

#include "platform/user_environment.h"

namespace blob {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
  // More than five digits is refused before the loop, so value never exceeds 99999 and cannot
  // overflow; leading zeros pass, so "00080" gives 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Port 0 is refused, so "0" and "65536" both give nothing.
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The text as it may appear in a log line: printable ASCII only, cut short.
std::string printable(std::string_view text) {
  constexpr std::size_t kShown = 80;
  std::string shown;
  // Control bytes and every byte from 0x7f up become '?', so the logged text stays one line of
  // ASCII.
  for (char c : text.substr(0, kShown)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > kShown) shown += "...";
  return shown;
}

}  // namespace

std::optional<platform::UdpEndpoint> parseDestination(std::string_view text, std::uint16_t defaultPort) {
  std::string_view host;
  std::optional<std::string_view> port;  // none: the address alone
  bool v6 = false;
  // In the bracketed form, "[::1]:9000" gives host "::1" and port "9000", and "[::1]" alone leaves
  // the port unset for the default; anything after the bracket other than a colon is refused.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    v6 = true;
  } else {
    // An IPv6 address needs its brackets: "::1:9000" is no destination.
    const std::size_t colon = text.find(':');
    // A second colon outside brackets refuses the text; with no colon at all, the host is the
    // whole text and the port stays unset.
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
  }

  platform::UdpEndpoint endpoint;
  const std::optional<std::uint16_t> portNumber =
      port ? parsePort(*port) : (defaultPort ? std::optional<std::uint16_t>(defaultPort) : std::nullopt);
  if (!portNumber) return std::nullopt;
  endpoint.port = *portNumber;
  if (!v6 && sameNoCase(host, "localhost")) {
    endpoint.address.bytes = {127, 0, 0, 1};
    return endpoint;
  }
  const std::optional<platform::IpAddress> address = platform::numericAddress(host, v6);
  if (!address) return std::nullopt;
  endpoint.address = *address;
  return endpoint;
}

std::string firstLine(std::string_view fileStart) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (fileStart.substr(0, kByteOrderMark.size()) == kByteOrderMark) fileStart.remove_prefix(kByteOrderMark.size());
  fileStart = fileStart.substr(0, fileStart.find('\n'));
  while (!fileStart.empty() && isBlank(fileStart.front())) fileStart.remove_prefix(1);
  while (!fileStart.empty() && isBlank(fileStart.back())) fileStart.remove_suffix(1);
  return std::string(fileStart);
}

bool scanDue(const TrackSwitch& state, double now) {
  // A scheduled time further ahead than the horizon also counts as due, so a nextScan out of line
  // with the clock cannot hold scans off; a fresh TrackSwitch, at 0, is due at once.
  return now >= state.nextScan || state.nextScan > now + platform::kSwitchScanHorizonSeconds;
}

void scanSwitch(const SwitchRules& rules, TrackSwitch& state, double now, const std::vector<std::string>& folders,
                LogLine log) {
  // The next scan is scheduled first, so every return below still waits a full interval before the
  // next read.
  state.nextScan = now + platform::kSwitchScanSeconds;

  std::optional<std::string> text = platform::environmentValue(rules.variable);
  std::string source = rules.variable;
  if (!text) {
    for (const std::string& folder : folders) {
      const std::string path = folder + rules.fileName;
      if ((text = platform::readFileStart(path, kSwitchFileBytes))) {
        source = path;
        break;
      }
    }
  }
  if (text) text = firstLine(*text);

  // Cleared before parsing, so a bad or vanished text turns the output off rather than keeping the
  // last destination.
  state.destination.reset();
  state.source.clear();
  if (!text) {
    // Forgetting the complaint here, and on a good text, means a bad text that comes back later is
    // logged again.
    state.complaint.clear();
    return;
  }
  if (std::optional<platform::UdpEndpoint> destination = parseDestination(*text, rules.defaultPort)) {
    state.destination = destination;
    state.source = source;
    state.complaint.clear();
    return;
  }
  const std::string complaint = source + '\n' + *text;
  // Same source and same text as last time: already logged, so nothing more is said.
  if (complaint == state.complaint) return;
  state.complaint = complaint;
  if (log) {
    const std::string form = rules.defaultPort
                                 ? "address:port or an address alone (port " + std::to_string(rules.defaultPort) + ")"
                                 : std::string("address:port");
    const std::string line =
        std::string(rules.logName) + ": ignoring " + source + " \"" + printable(*text) + "\": give " + form +
        " with a numeric IPv4 address, an IPv6 address in brackets or localhost, e.g. " + rules.example;
    log(line.c_str());
  }
}

}  // namespace blob
