// Datagrams over UDP: numeric IP addresses, a sending socket that never
// blocks, and a receiving socket bound to the loopback address. The plugin
// sends its blob tracks with one of these from the host's render thread, so
// nothing here waits unless a timeout is asked for, resolves a name, or
// raises; a failure is an answer of false with the system's error code.
//
// BSD sockets on Linux, Winsock on Windows (started once per process on
// first use).
//
// No GL: this lives in vyx_core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct IpAddress {
  bool v6 = false;
  // Network order; an IPv4 address uses the first four bytes.
  std::array<std::uint8_t, 16> bytes{};

  bool operator==(const IpAddress& other) const { return v6 == other.v6 && bytes == other.bytes; }
  bool operator!=(const IpAddress& other) const { return !(*this == other); }
};

struct UdpEndpoint {
  IpAddress address;
  std::uint16_t port = 0;

  bool operator==(const UdpEndpoint& other) const { return address == other.address && port == other.port; }
  bool operator!=(const UdpEndpoint& other) const { return !(*this == other); }
};

// The address written in `text`, strictly numeric: a dotted quad of decimal
// numbers without leading zeros when !v6, the usual IPv6 text (no brackets,
// no zone) when v6. Never consults a resolver.
std::optional<IpAddress> numericAddress(std::string_view text, bool v6);

// "127.0.0.1", or "::1" for IPv6.
std::string addressText(const IpAddress& address);
// "127.0.0.1:9000", or "[::1]:9000" for IPv6.
std::string endpointText(const UdpEndpoint& endpoint);

// The address of this machine that datagrams to `destination` leave from,
// as the system's routes choose it: the address a receiver sees them come
// from. Asks no name server and sends nothing; nothing when there is no
// route.
std::optional<IpAddress> localAddressTowards(const UdpEndpoint& destination);

// The system's text for an error code from UdpSocket.
std::string socketErrorText(int code);

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // A non-blocking socket for sending to IPv4 and IPv6 destinations alike
  // (one dual-stack socket; IPv4 only where the system has no IPv6).
  bool openForSending(int* error = nullptr);
  // A non-blocking socket bound to 127.0.0.1 (or ::1 when `v6`) on `port`,
  // or on a free port the system chooses when `port` is 0.
  bool bindLoopback(std::uint16_t port = 0, bool v6 = false, int* error = nullptr);
  bool isOpen() const { return handle_ >= 0; }
  // The bound port (0 when not bound).
  std::uint16_t localPort() const;

  // Hands one datagram to the system without waiting: false when it was not
  // taken (full buffer, unreachable network, closed socket...), with the
  // error code.
  bool sendTo(const UdpEndpoint& destination, const void* data, std::size_t size, int* error = nullptr);
  // One datagram into `buffer`, waiting at most `timeoutMs` (0: only what is
  // already there). Its size, cut to `capacity`, or nothing.
  std::optional<std::size_t> receive(void* buffer, std::size_t capacity, int timeoutMs);

  void close();

 private:
  std::intptr_t handle_ = -1;
  bool dualStack_ = false;
};

}  // namespace platform
