// The OSC sink: each analysed frame as the bundles of track_bundle.h, to the
// destination VYX_OSC or osc.txt names (kOscSwitch). A new stream starts
// with every live track entering, so a listener that joins late still
// learns the full set, and ends with an exit for every track still live.
//
// No GL: this lives in vyx_core.
#pragma once

#include <vector>

#include "blob/udp_track_sink.h"

namespace blob {

// The OSC output's switch, sender and open streams, process-wide.
TrackChannel& oscChannel();

class OscSink final : public UdpTrackSink {
 public:
  explicit OscSink(LogLine log);
  ~OscSink() override { finish(); }

 private:
  void writeFrame(const TrackFrame& frame, bool newStream, const DatagramOut& out) override;
  void writeClose(const DatagramOut& out) override;

  // The last frame's, for the exits that end the stream.
  int instance_ = 0;
  std::vector<BlobTrack> live_;
};

}  // namespace blob
