/*
 * Wraps UDP datagram sockets in one class that stores its handle as an intptr_t, with -1 meaning
 * closed, so that every method checks handle_ first and converts it back with systemSocket. A
 * small block for each platform supplies the socket type, error codes, non-blocking opening,
 * closing and a wait for readability, and everything after that block is shared. fillAddress turns
 * a UdpEndpoint into the sockaddr the system calls take. When openForSending has recorded a
 * dual-stack socket, fillAddress writes IPv4 destinations in mapped IPv6 form. Each open closes
 * any socket the object already holds, and failures pass the system's error code out through an
 * optional pointer.
 */
#include "platform/udp_socket.h"

// The BSD socket calls are the same on both systems; what differs (headers,
// the socket handle, errors, non-blocking mode, closing, Winsock's start-up)
// is in the few lines of this block.
#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // inet_pton and inet_ntop: Windows 7 and later
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstring>
#include <utility>

namespace platform {

namespace {

#ifdef _WIN32
using SystemSocket = SOCKET;
using AddressLength = int;
// These two codes let sendTo report its own failures in the system's terms: kBadHandle when the
// object holds no socket, kMessageTooLong when fewer bytes were taken than were given.
constexpr int kBadHandle = WSAENOTSOCK;
constexpr int kMessageTooLong = WSAEMSGSIZE;

int lastError() { return WSAGetLastError(); }

// Winsock counts its users; the plugin's one reference lasts for the
// process, so no socket call ever meets a stopped Winsock.
bool winsockStarted() {
  // A function-local static runs WSAStartup once even with concurrent first callers; a failed
  // start is remembered, so every later open fails too.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// SIO_UDP_CONNRESET: switched off, a datagram refused by a closed port does
// not fail the socket's next call with WSAECONNRESET, as it does by default.
constexpr DWORD kUdpConnectionReset = 0x9800000C;

SystemSocket openDatagramSocket(int family) {
  if (!winsockStarted()) return INVALID_SOCKET;
  const SystemSocket handle = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
  if (handle == INVALID_SOCKET) return handle;
  u_long nonBlocking = 1;
  // A socket that cannot be made non-blocking is closed rather than returned, so no caller ever
  // holds a blocking one.
  if (::ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) {
    ::closesocket(handle);
    return INVALID_SOCKET;
  }
  // Best effort: without it a refused datagram only costs the next send.
  BOOL reportResets = FALSE;
  DWORD returned = 0;
  ::WSAIoctl(handle, kUdpConnectionReset, &reportResets, sizeof reportResets, nullptr, 0, &returned, nullptr, nullptr);
  return handle;
}

bool isValid(SystemSocket handle) { return handle != INVALID_SOCKET; }
void closeSocket(SystemSocket handle) { ::closesocket(handle); }
constexpr int kSendFlags = 0;

int waitReadable(SystemSocket handle, int timeoutMs) {
  WSAPOLLFD waiting{handle, POLLRDNORM, 0};
  return ::WSAPoll(&waiting, 1, timeoutMs);
}
#else
using SystemSocket = int;
using AddressLength = socklen_t;
constexpr int kBadHandle = EBADF;
constexpr int kMessageTooLong = EMSGSIZE;

int lastError() { return errno; }

// Non-blocking and close-on-exec are set by the same call that creates the socket, and protocol 0
// selects UDP for SOCK_DGRAM.
SystemSocket openDatagramSocket(int family) { return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

bool isValid(SystemSocket handle) { return handle >= 0; }
void closeSocket(SystemSocket handle) { ::close(handle); }
// MSG_DONTWAIT keeps each send non-blocking on its own, and MSG_NOSIGNAL keeps a send from raising
// SIGPIPE.
constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;

int waitReadable(SystemSocket handle, int timeoutMs) {
  pollfd waiting{handle, POLLIN, 0};
  int ready = 0;
  do {
    // A signal that interrupts the wait restarts it instead of counting as a failure.
    ready = ::poll(&waiting, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready;
}
#endif

SystemSocket systemSocket(std::intptr_t handle) { return static_cast<SystemSocket>(handle); }

void setError(int* error, int code) {
  if (error) *error = code;
}

AddressLength fillAddress(const UdpEndpoint& endpoint, bool dualStack, sockaddr_storage& storage) {
  // Zeroing first leaves the fields not set below, such as IPv6 flow info and scope id, at 0; the
  // returned length matches the family written.
  std::memset(&storage, 0, sizeof storage);
  const IpAddress& address = endpoint.address;
  if (!address.v6 && !dualStack) {
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(endpoint.port);
    std::memcpy(&in.sin_addr, address.bytes.data(), 4);
    return sizeof in;
  }
  auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(endpoint.port);
  if (address.v6) {
    std::memcpy(&in6.sin6_addr, address.bytes.data(), 16);
  } else {
    // These two bytes with the IPv4 bytes at 12 to 15 form the IPv4-mapped address ::ffff:a.b.c.d,
    // through which a dual-stack socket reaches an IPv4 destination.
    in6.sin6_addr.s6_addr[10] = 0xff;
    in6.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&in6.sin6_addr.s6_addr[12], address.bytes.data(), 4);
  }
  return sizeof in6;
}

}  // namespace

std::optional<IpAddress> numericAddress(std::string_view text, bool v6) {
  // inet_pton wants a terminated string; longer texts are no address.
  char terminated[INET6_ADDRSTRLEN] = {};
  // The length check keeps room for the terminator, and empty text is refused at once. An IPv4
  // result fills bytes 0 to 3 and leaves the rest zero, so equal addresses compare equal.
  if (text.empty() || text.size() >= sizeof terminated) return std::nullopt;
  std::memcpy(terminated, text.data(), text.size());
  IpAddress address;
  address.v6 = v6;
  // inet_pton answers 1 only for a complete parse of the given family, and any other answer is
  // treated as no address.
  if (::inet_pton(v6 ? AF_INET6 : AF_INET, terminated, address.bytes.data()) != 1) return std::nullopt;
  return address;
}

std::string addressText(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  // A failed conversion gives an empty string, which endpointText passes on as its own empty
  // answer.
  if (!::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text)) return {};
  return text;
}

std::string endpointText(const UdpEndpoint& endpoint) {
  const std::string address = addressText(endpoint.address);
  if (address.empty()) return {};
  const std::string port = std::to_string(endpoint.port);
  // The brackets keep the port's colon apart from the colons inside an IPv6 address.
  return endpoint.address.v6 ? "[" + address + "]:" + port : address + ":" + port;
}

std::optional<IpAddress> localAddressTowards(const UdpEndpoint& destination) {
  // Connecting a datagram socket only picks the route and the local address.
  const int family = destination.address.v6 ? AF_INET6 : AF_INET;
  const SystemSocket handle = openDatagramSocket(family);
  if (!isValid(handle)) return std::nullopt;
  sockaddr_storage storage;
  // Without mapping, the destination keeps its own family, which matches the socket opened above.
  const AddressLength length = fillAddress(destination, false, storage);
  std::optional<IpAddress> local;
  sockaddr_storage bound{};
  AddressLength boundLength = sizeof bound;
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&storage), length) == 0 &&
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
    IpAddress address;
    // The bound family decides the copy: 16 bytes for IPv6, or 4 bytes for IPv4 into the first
    // four bytes.
    address.v6 = bound.ss_family == AF_INET6;
    if (address.v6)
      std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6&>(bound).sin6_addr, 16);
    else
      std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in&>(bound).sin_addr, 4);
    local = address;
  }
  // The probe socket is closed whether or not a route was found.
  closeSocket(handle);
  return local;
}

std::string socketErrorText(int code) {
  char text[256] = {};
#ifdef _WIN32
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  // The text length FormatMessageA returns is used, so a code with no system text falls through to
  // the error-number fallback below.
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
#else
  // The GNU strerror_r may answer a static text instead of filling ours.
  const char* message = ::strerror_r(code, text, sizeof text);
  return message ? message : text;
#endif
}

UdpSocket::~UdpSocket() { close(); }

// The source is left at -1, so its destructor and close do nothing.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), dualStack_(other.dualStack_) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    // The self-move check keeps an object from closing the socket it is about to take.
    close();
    handle_ = std::exchange(other.handle_, -1);
    dualStack_ = other.dualStack_;
  }
  return *this;
}

bool UdpSocket::openForSending(int* error) {
  close();
  SystemSocket handle = openDatagramSocket(AF_INET6);
  if (isValid(handle)) {
    // Through char*: Winsock's option values are typed as text.
    const int no = 0;
    // Clearing IPV6_V6ONLY lets this IPv6 socket also carry IPv4 traffic, which fillAddress then
    // writes in mapped form. If the option is refused, the socket is closed and an IPv4 one is
    // tried.
    if (::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&no), sizeof no) == 0) {
      handle_ = static_cast<std::intptr_t>(handle);
      dualStack_ = true;
      return true;
    }
    closeSocket(handle);
  }
  // No IPv6 here (disabled in the kernel, say): IPv4 destinations still work.
  handle = openDatagramSocket(AF_INET);
  if (!isValid(handle)) {
    // Only the IPv4 attempt's error is reported, because the IPv6 attempt's error is not kept.
    setError(error, lastError());
    return false;
  }
  handle_ = static_cast<std::intptr_t>(handle);
  dualStack_ = false;
  return true;
}

bool UdpSocket::bindLoopback(std::uint16_t port, bool v6, int* error) {
  close();
  const SystemSocket handle = openDatagramSocket(v6 ? AF_INET6 : AF_INET);
  if (!isValid(handle)) {
    setError(error, lastError());
    return false;
  }
  UdpEndpoint loopback;
  loopback.address.v6 = v6;
  // ::1 is fifteen zero bytes followed by a 1.
  if (v6)
    loopback.address.bytes[15] = 1;
  else
    loopback.address.bytes = {127, 0, 0, 1};
  loopback.port = port;
  sockaddr_storage storage;
  const AddressLength length = fillAddress(loopback, false, storage);
  // Port 0 lets the system choose a free port, which localPort can read back afterwards.
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    setError(error, lastError());
    closeSocket(handle);
    return false;
  }
  handle_ = static_cast<std::intptr_t>(handle);
  dualStack_ = false;
  return true;
}

std::uint16_t UdpSocket::localPort() const {
  // Both a closed object and a failed query answer 0, as does an unknown address family.
  if (handle_ < 0) return 0;
  sockaddr_storage storage{};
  AddressLength length = sizeof storage;
  if (::getsockname(systemSocket(handle_), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  return 0;
}

bool UdpSocket::sendTo(const UdpEndpoint& destination, const void* data, std::size_t size, int* error) {
  if (handle_ < 0) {
    setError(error, kBadHandle);
    return false;
  }
  sockaddr_storage storage;
  // On a dual-stack socket, IPv4 destinations are written in mapped IPv6 form.
  const AddressLength length = fillAddress(destination, dualStack_, storage);
  const auto sent = ::sendto(systemSocket(handle_), static_cast<const char*>(data), static_cast<int>(size), kSendFlags,
                             reinterpret_cast<const sockaddr*>(&storage), length);
  // A datagram that was only partly taken counts as a failure and is reported as kMessageTooLong.
  if (sent < 0 || static_cast<std::size_t>(sent) != size) {
    setError(error, sent < 0 ? lastError() : kMessageTooLong);
    return false;
  }
  return true;
}

std::optional<std::size_t> UdpSocket::receive(void* buffer, std::size_t capacity, int timeoutMs) {
  if (handle_ < 0) return std::nullopt;
  // A negative timeout becomes 0, which only polls. A timeout, a wait error and an empty socket
  // all answer nothing.
  if (waitReadable(systemSocket(handle_), timeoutMs < 0 ? 0 : timeoutMs) <= 0) return std::nullopt;
  const auto received = ::recv(systemSocket(handle_), static_cast<char*>(buffer), static_cast<int>(capacity), 0);
  if (received < 0) return std::nullopt;
  return static_cast<std::size_t>(received);
}

void UdpSocket::close() {
  // Closing is repeatable: the handle becomes -1 after the first call, so later calls close
  // nothing.
  if (handle_ >= 0) closeSocket(systemSocket(handle_));
  handle_ = -1;
  dualStack_ = false;
}

}  // namespace platform
