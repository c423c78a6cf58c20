// What the OSC and TUIO sinks share: each kind of output has one channel
// for the whole process, a switch (track_switch.h) and a sender on a
// non-blocking UDP socket opened on first use, and each instance's sink
// sends one datagram per analysed frame through it while the switch names a
// destination.
//
// Off, a frame costs the sink a comparison. On, it costs building one
// datagram in a buffer on the stack and one send that never waits: the
// render thread never waits for the network. A datagram the system does not
// take (full buffer, unreachable network) is dropped; drops are counted, the
// first one of each destination is logged with its reason and the count
// when sending stops. No thread, no lock: like the rest of the plugin's
// process-wide state, this is used from the host's render thread only.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "blob/track_sink.h"
#include "blob/track_switch.h"
#include "platform/udp_socket.h"

namespace blob {

// Room for the largest datagram of any format: 16 live tracks, 16 that
// entered and 16 that left in one frame, at any instance number.
inline constexpr std::size_t kMaxDatagramBytes = 4096;

// A channel's sending socket and where it sends.
class TrackSender {
 public:
  // `logName` starts each of its log lines.
  explicit TrackSender(const char* logName) : logName_(logName) {}

  // Starts, redirects or stops sending, with a log line for each; `source`
  // says what chose the destination.
  void switchTo(const std::optional<platform::UdpEndpoint>& destination, const std::string& source, LogLine log);
  const std::optional<platform::UdpEndpoint>& destination() const { return destination_; }
  // Changes with every switchTo: a new stream, to a new listener maybe.
  std::uint32_t generation() const { return generation_; }

  // One datagram to the destination, never waiting; false when dropped.
  bool send(const char* data, std::size_t size, LogLine log);

  // Since the destination was last chosen.
  std::uint64_t sentCount() const { return sent_; }
  std::uint64_t droppedCount() const { return dropped_; }

 private:
  void logLine(LogLine log, const std::string& text) const;

  const char* logName_;
  platform::UdpSocket socket_;
  bool socketFailed_ = false;   // opening failed for this destination: don't retry every frame
  bool failureLogged_ = false;  // for this destination
  std::optional<platform::UdpEndpoint> destination_;
  std::uint32_t generation_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t dropped_ = 0;
};

// One kind of output's switch and sender, process-wide.
struct TrackChannel {
  explicit TrackChannel(const SwitchRules& switchRules) : rules(switchRules), sender(switchRules.logName) {}

  const SwitchRules& rules;
  TrackSwitch state;
  TrackSender sender;
};
TrackChannel& oscChannel();
TrackChannel& tuioChannel();

// Re-reads the channel's switch when its scan is due and points the sender
// where it says; true while there is a destination.
bool followSwitch(TrackChannel& channel, double now, LogLine log);

// A sink that writes each frame as one datagram and sends it through its
// channel. The format's writer learns whether the frame starts a stream:
// the first frame after the switch chose a destination, which is a new
// listener's first, maybe.
class UdpTrackSink : public TrackSink {
 public:
  bool active(double now) final;
  void send(const TrackFrame& frame) final;

 protected:
  UdpTrackSink(TrackChannel& channel, LogLine log) : channel_(channel), log_(log) {}
  // The frame's datagram in `buffer`; its size, 0 when it does not fit.
  virtual std::size_t write(const TrackFrame& frame, bool newStream, char* buffer, std::size_t capacity) = 0;

 private:
  TrackChannel& channel_;
  LogLine log_;
  // The sender's generation of the last frame sent.
  std::uint32_t generation_ = 0;
};

}  // namespace blob
