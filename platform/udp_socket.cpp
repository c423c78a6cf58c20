#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

int lastError() { return errno; }

void setError(int* error, int code) {
  if (error) *error = code;
}

// A socket address for `endpoint` that a socket of the given kind accepts:
// a dual-stack socket reaches IPv4 destinations through their mapped IPv6
// form (::ffff:a.b.c.d).
socklen_t fillAddress(const UdpEndpoint& endpoint, bool dualStack, sockaddr_storage& storage) {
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
    in6.sin6_addr.s6_addr[10] = 0xff;
    in6.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&in6.sin6_addr.s6_addr[12], address.bytes.data(), 4);
  }
  return sizeof in6;
}

int openDatagramSocket(int family) { return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

std::optional<IpAddress> numericAddress(std::string_view text, bool v6) {
  // inet_pton wants a terminated string; longer texts are no address.
  char terminated[INET6_ADDRSTRLEN] = {};
  if (text.empty() || text.size() >= sizeof terminated) return std::nullopt;
  std::memcpy(terminated, text.data(), text.size());
  IpAddress address;
  address.v6 = v6;
  if (::inet_pton(v6 ? AF_INET6 : AF_INET, terminated, address.bytes.data()) != 1) return std::nullopt;
  return address;
}

std::string endpointText(const UdpEndpoint& endpoint) {
  char text[INET6_ADDRSTRLEN] = {};
  const IpAddress& address = endpoint.address;
  if (!::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text)) return {};
  const std::string port = std::to_string(endpoint.port);
  return address.v6 ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

std::string socketErrorText(int code) {
  char text[256] = {};
  // The GNU strerror_r may answer a static text instead of filling ours.
  const char* message = ::strerror_r(code, text, sizeof text);
  return message ? message : text;
}

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), dualStack_(other.dualStack_) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    dualStack_ = other.dualStack_;
  }
  return *this;
}

bool UdpSocket::openForSending(int* error) {
  close();
  int fd = openDatagramSocket(AF_INET6);
  if (fd >= 0) {
    const int no = 0;
    if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) == 0) {
      handle_ = fd;
      dualStack_ = true;
      return true;
    }
    ::close(fd);
  }
  // No IPv6 here (disabled in the kernel, say): IPv4 destinations still work.
  fd = openDatagramSocket(AF_INET);
  if (fd < 0) {
    setError(error, lastError());
    return false;
  }
  handle_ = fd;
  dualStack_ = false;
  return true;
}

bool UdpSocket::bindLoopback(std::uint16_t port, bool v6, int* error) {
  close();
  const int fd = openDatagramSocket(v6 ? AF_INET6 : AF_INET);
  if (fd < 0) {
    setError(error, lastError());
    return false;
  }
  UdpEndpoint loopback;
  loopback.address.v6 = v6;
  if (v6)
    loopback.address.bytes[15] = 1;
  else
    loopback.address.bytes = {127, 0, 0, 1};
  loopback.port = port;
  sockaddr_storage storage;
  const socklen_t length = fillAddress(loopback, false, storage);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    setError(error, lastError());
    ::close(fd);
    return false;
  }
  handle_ = fd;
  dualStack_ = false;
  return true;
}

std::uint16_t UdpSocket::localPort() const {
  if (handle_ < 0) return 0;
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  return 0;
}

bool UdpSocket::sendTo(const UdpEndpoint& destination, const void* data, std::size_t size, int* error) {
  if (handle_ < 0) {
    setError(error, EBADF);
    return false;
  }
  sockaddr_storage storage;
  const socklen_t length = fillAddress(destination, dualStack_, storage);
  const ssize_t sent = ::sendto(static_cast<int>(handle_), data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&storage), length);
  if (sent < 0 || static_cast<std::size_t>(sent) != size) {
    setError(error, sent < 0 ? lastError() : EMSGSIZE);
    return false;
  }
  return true;
}

std::optional<std::size_t> UdpSocket::receive(void* buffer, std::size_t capacity, int timeoutMs) {
  if (handle_ < 0) return std::nullopt;
  pollfd waiting{static_cast<int>(handle_), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&waiting, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  const ssize_t received = ::recv(static_cast<int>(handle_), buffer, capacity, MSG_DONTWAIT);
  if (received < 0) return std::nullopt;
  return static_cast<std::size_t>(received);
}

void UdpSocket::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  dualStack_ = false;
}

}  // namespace platform
