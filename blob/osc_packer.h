// OSC bundles that each fit one datagram. The track sinks encode their
// messages one at a time and hand them to a BundlePacker, which gathers them
// into bundles (time tag "immediately") of at most kMaxDatagramBytes and
// hands each finished bundle on; a frame too large for one datagram goes out
// as several bundles instead of one that the network would fragment.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstddef>
#include <functional>

#include <osc/OscOutboundPacketStream.h>

namespace blob {

// The largest datagram either sink sends: the payload of one IPv6 datagram
// in one 1,500-byte Ethernet frame (1,500 - 40 - 8), so that no bundle is
// fragmented on the way, over IPv4 or IPv6, and a client reading into a
// 1,500-byte buffer gets it whole.
inline constexpr std::size_t kMaxDatagramBytes = 1452;

// Takes one finished datagram.
using DatagramOut = std::function<void(const char* data, std::size_t size)>;

class BundlePacker {
 public:
  explicit BundlePacker(const DatagramOut& out) : out_(out) { begin(); }

  // Starts a new bundle.
  void begin();
  // Whether messages of these many bytes (encoded, without their size
  // field) still fit in the bundle begun.
  bool fits(std::size_t messageBytes) const;
  // Appends an encoded message; false, leaving the bundle as it was, when it
  // does not fit.
  bool add(const osc::OutboundPacketStream& message);
  // Hands the bundle to the output when it holds a message; answers whether
  // it did.
  bool finish();
  bool empty() const { return size_ == kHeaderBytes; }

 private:
  static constexpr std::size_t kHeaderBytes = 16;  // "#bundle", its NUL and the time tag

  const DatagramOut& out_;
  char buffer_[kMaxDatagramBytes];
  std::size_t size_ = kHeaderBytes;
};

}  // namespace blob
