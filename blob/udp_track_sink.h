// What the OSC and TUIO sinks share: each kind of output has one channel
// for the whole process, a switch (track_switch.h) and a sender on a
// non-blocking UDP socket opened on first use, and each instance's sink
// sends its frames through it while the switch names a destination: one
// datagram per analysed frame, or a few when a frame does not fit one
// (kMaxDatagramBytes).
//
// A sink's stream opens with the first frame it sends to a destination and
// closes, with a last datagram that tells the listener every track is gone,
// when the switch turns the output off or points it elsewhere (every stream
// of the channel, to the old destination), when its instance is deleted, or
// when the plugin's module goes with instances still open (then without a
// log line: the host's log function may be gone). When the channel's last
// stream closes, or the switch changes, the log says that sending stopped,
// with the datagrams sent and dropped.
//
// Off, a frame costs the sink a comparison. On, it costs building the
// datagrams in buffers on the stack and sends that never wait: the render
// thread never waits for the network. A datagram the system does not take
// (full buffer, unreachable network) is dropped; drops are counted and the
// first one of each destination is logged with its reason. No thread, no
// lock: like the rest of the plugin's process-wide state, this is used from
// the host's render thread only.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blob/osc_packer.h"
#include "blob/track_sink.h"
#include "blob/track_switch.h"
#include "platform/udp_socket.h"

namespace blob {

// A channel's sending socket and where it sends.
class TrackSender {
 public:
  // `logName` starts each of its log lines.
  explicit TrackSender(const char* logName) : logName_(logName) {}

  // Starts, redirects or stops sending, with a log line for each; `source`
  // says what chose the destination.
  void switchTo(const std::optional<platform::UdpEndpoint>& destination, const std::string& source, LogLine log);
  const std::optional<platform::UdpEndpoint>& destination() const { return destination_; }
  // This machine's address towards the destination, as text ("127.0.0.1",
  // "::1"); "0.0.0.0" when the system knows no route there.
  const std::string& localAddress() const { return localAddress_; }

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
  std::string localAddress_;
  std::uint64_t sent_ = 0;
  std::uint64_t dropped_ = 0;
};

class UdpTrackSink;

// One kind of output's switch, sender and open streams, process-wide.
struct TrackChannel {
  explicit TrackChannel(const SwitchRules& switchRules) : rules(switchRules), sender(switchRules.logName) {}
  // As the module goes: closes the streams of instances the host never
  // deleted, unless the process is ending.
  ~TrackChannel();
  TrackChannel(const TrackChannel&) = delete;
  TrackChannel& operator=(const TrackChannel&) = delete;

  // Closes every open stream, each with its last datagram to the sender's
  // destination.
  void closeStreams(LogLine log);

  const SwitchRules& rules;
  TrackSwitch state;
  TrackSender sender;
  std::vector<UdpTrackSink*> streams;  // the sinks whose stream is open
};

// Re-reads the channel's switch when its scan is due and points the sender
// where it says, closing the streams to the old destination first; true
// while there is a destination.
bool followSwitch(TrackChannel& channel, double now, LogLine log);

// A sink that writes each frame as datagrams and sends them through its
// channel. The format's writer learns whether the frame opens a stream: the
// first frame to a destination, which is a new listener's first, maybe.
class UdpTrackSink : public TrackSink {
 public:
  ~UdpTrackSink() override;
  UdpTrackSink(const UdpTrackSink&) = delete;
  UdpTrackSink& operator=(const UdpTrackSink&) = delete;

  bool active(double now) final;
  void send(const TrackFrame& frame) final;
  // Sends the stream's last datagram and leaves the channel's open streams;
  // nothing when no stream is open.
  void closeStream(LogLine log);
  // Leaves the channel's open streams without sending anything.
  void dropStream();

 protected:
  UdpTrackSink(TrackChannel& channel, LogLine log) : channel_(channel), log_(log) {}
  const TrackSender& sender() const { return channel_.sender; }
  // For each sink's destructor, while its writer still exists: closes the
  // stream; when it was the channel's last, sending stops.
  void finish();
  // The frame's datagrams, handed to `out`.
  virtual void writeFrame(const TrackFrame& frame, bool newStream, const DatagramOut& out) = 0;
  // The stream's last datagrams: every track of the last frame written is gone.
  virtual void writeClose(const DatagramOut& out) = 0;

 private:
  // Hands each datagram to the channel's sender.
  DatagramOut toSender(LogLine log);

  TrackChannel& channel_;
  LogLine log_;
  bool open_ = false;
};

}  // namespace blob
