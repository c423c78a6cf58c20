// The OSC sink: each analysed frame as the bundle of track_bundle.h, to the
// destination VYX_OSC or osc.txt names (kOscSwitch). A new stream starts
// with every live track entering, so a listener that joins late still
// learns the full set.
//
// No GL: this lives in vyx_core.
#pragma once

#include "blob/udp_track_sink.h"

namespace blob {

class OscSink final : public UdpTrackSink {
 public:
  explicit OscSink(LogLine log) : UdpTrackSink(oscChannel(), log) {}

 private:
  std::size_t write(const TrackFrame& frame, bool newStream, char* buffer, std::size_t capacity) override;
};

}  // namespace blob
