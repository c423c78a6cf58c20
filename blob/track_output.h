// Sends each analysed frame's blob tracks over OSC (track_bundle.h) while the
// switch is on (osc_switch.h). BlobFX owns one TrackOutput and hands it the
// tracks after every tracking step.
//
// Off, a frame costs one steady-clock read and a comparison. On, it costs
// building one bundle in a buffer on the stack and one non-blocking send on
// a UDP socket shared by the whole process, opened on first use: the render
// thread never waits for the network. A bundle the system does not take (full
// buffer, unreachable network) is dropped; drops are counted, the first one
// of each destination is logged with its reason and the count when sending
// stops. No thread, no lock: like the rest of the plugin's process-wide
// state, this is used from the host's render thread only.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blob/blob_analysis.h"
#include "blob/osc_switch.h"
#include "platform/udp_socket.h"

namespace trackosc {

// The process's one sending socket and where it sends.
class OscSender {
 public:
  // Starts, redirects or stops sending, with a log line for each; `source`
  // says what chose the destination.
  void switchTo(const std::optional<platform::UdpEndpoint>& destination, const std::string& source, LogLine log);
  const std::optional<platform::UdpEndpoint>& destination() const { return destination_; }
  // Changes with every switchTo that changes the destination.
  std::uint32_t generation() const { return generation_; }

  // One datagram to the destination, never waiting; false when dropped.
  bool send(const char* data, std::size_t size, LogLine log);

  // Since the destination was last chosen.
  std::uint64_t sentCount() const { return sent_; }
  std::uint64_t droppedCount() const { return dropped_; }

 private:
  platform::UdpSocket socket_;
  bool socketFailed_ = false;   // opening failed for this destination: don't retry every frame
  bool failureLogged_ = false;  // for this destination
  std::optional<platform::UdpEndpoint> destination_;
  std::uint32_t generation_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t dropped_ = 0;
};
OscSender& oscSender();

// The smallest instance number not in use (from 1), and giving it back.
int claimInstanceNumber();
void releaseInstanceNumber(int number);

class TrackOutput {
 public:
  explicit TrackOutput(LogLine log);
  ~TrackOutput();
  TrackOutput(const TrackOutput&) = delete;
  TrackOutput& operator=(const TrackOutput&) = delete;

  // After a tracking step: re-reads the switch when its scan is due and,
  // while it is on, sends this frame's bundle.
  void frameAnalysed(std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks);

  // The number in this instance's OSC addresses; 0 until its first bundle,
  // then the same for the instance's life.
  int instanceNumber() const { return instance_; }

 private:
  void send(std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks);

  LogLine log_;
  int instance_ = 0;
  // The sender's generation of the last bundle; another one means a new
  // stream, in which every live track enters again.
  std::uint32_t generation_ = 0;
  // The tracks of the last bundle, to tell which entered and which left.
  std::vector<BlobTrack> previous_;
  std::vector<BlobTrack> entered_;
  std::vector<BlobTrack> exited_;
};

}  // namespace trackosc
