/*
 * Builds OSC bundles in one fixed buffer the size of a datagram: begin writes the header, add
 * appends each encoded message behind its big-endian size, and finish hands the bytes to the
 * output and begins again; a bundle with no message is never handed on.
 */
#include "blob/osc_packer.h"

#include <cstdint>
#include <cstring>

namespace blob {

namespace {

// Every element of a bundle starts with its size, a big-endian int32.
constexpr std::size_t kSizeFieldBytes = 4;

}  // namespace

void BundlePacker::begin() {
  static constexpr char kHeader[kHeaderBytes] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0', 0, 0, 0, 0, 0, 0, 0, 1};
  std::memcpy(buffer_, kHeader, kHeaderBytes);
  size_ = kHeaderBytes;
}

bool BundlePacker::fits(std::size_t messageBytes) const {
  // Two subtractions instead of one sum so nothing can overflow; size_ never passes the buffer's
  // end, so neither difference wraps. With 12 bytes left, a message of 8 fits and one of 9 does
  // not.
  return messageBytes <= sizeof buffer_ - size_ && kSizeFieldBytes <= sizeof buffer_ - size_ - messageBytes;
}

bool BundlePacker::add(const osc::OutboundPacketStream& message) {
  const std::size_t bytes = message.Size();
  if (!fits(bytes)) return false;
  const auto length = static_cast<std::uint32_t>(bytes);
  const char sizeField[kSizeFieldBytes] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                           static_cast<char>(length >> 8), static_cast<char>(length)};
  std::memcpy(buffer_ + size_, sizeField, kSizeFieldBytes);
  std::memcpy(buffer_ + size_ + kSizeFieldBytes, message.Data(), bytes);
  size_ += kSizeFieldBytes + bytes;
  return true;
}

bool BundlePacker::finish() {
  if (empty()) return false;
  out_(buffer_, size_);
  begin();
  return true;
}

}  // namespace blob
