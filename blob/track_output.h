// An instance's track output: after every tracking step the blob tracker hands the
// tracks to its TrackOutput, which asks each sink whether it is on and, when
// one is, builds the frame's TrackFrame (track_frame.h) and hands it to
// every sink that is. The plugin's sinks are OSC and TUIO, each switched on
// its own; switched off, a frame costs one steady-clock read and a
// comparison per sink.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "blob/track_frame.h"
#include "blob/track_sink.h"
#include "blob/track_switch.h"

namespace blob {

// The smallest instance number not in use (from 1), and giving it back.
int claimInstanceNumber();
void releaseInstanceNumber(int number);

class TrackOutput {
 public:
  // The plugin's sinks, logging through `log`.
  explicit TrackOutput(LogLine log);
  explicit TrackOutput(std::vector<std::unique_ptr<TrackSink>> sinks);
  ~TrackOutput();
  TrackOutput(const TrackOutput&) = delete;
  TrackOutput& operator=(const TrackOutput&) = delete;

  // After a tracking step.
  void frameAnalysed(std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks);

  // The number that tells this instance's tracks from other instances'; 0
  // until a sink first takes a frame, then the same for the instance's life.
  int instanceNumber() const { return instance_; }

 private:
  std::vector<std::unique_ptr<TrackSink>> sinks_;
  TrackFrameBuilder frames_;
  int instance_ = 0;
};

}  // namespace blob
