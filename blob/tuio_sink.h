// The TUIO sink: each analysed frame as the TUIO 1.1 blob bundle of
// tuio_bundle.h, to the destination VYX_TUIO or tuio.txt names (kTuioSwitch;
// port 3333 when only an address is given), so that any TUIO client
// receives the tracks.
//
// No GL: this lives in vyx_core.
#pragma once

#include <vector>

#include "blob/tuio_bundle.h"
#include "blob/udp_track_sink.h"

namespace blob {

// The tracks' velocities from their own positions per host second, frame to
// frame of one stream. A track seen for the first time moves at 0. A frame
// whose host time is not at least a millisecond past the frame before's (a
// host that sends no time, or the same time twice, or a jump back) measures
// nothing: tracks keep their velocities and accelerate by 0.
class TuioMotion {
 public:
  static constexpr double kMinStepSeconds = 0.001;

  TuioMotion();
  // The frame's live tracks as set messages carry them, in their order.
  const std::vector<TuioBlob>& update(const TrackFrame& frame);
  // The next frame starts a new stream: every track is new again.
  void restart() { started_ = false; }

 private:
  std::vector<TuioBlob> current_;
  std::vector<TuioBlob> previous_;
  double previousTime_ = 0.0;
  bool started_ = false;
};

class TuioSink final : public UdpTrackSink {
 public:
  explicit TuioSink(LogLine log) : UdpTrackSink(tuioChannel(), log) {}

 private:
  std::size_t write(const TrackFrame& frame, bool newStream, char* buffer, std::size_t capacity) override;

  TuioMotion motion_;
};

}  // namespace blob
