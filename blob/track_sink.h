// Where an instance's track frames go: one small interface that each output
// format implements (OSC in osc_sink.h, TUIO in tuio_sink.h). TrackOutput
// asks every sink each analysed frame whether it is on, builds the frame only
// when one is, and hands it to those that are.
//
// No GL: this lives in vyx_core.
#pragma once

#include "blob/track_frame.h"

namespace blob {

class TrackSink {
 public:
  virtual ~TrackSink() = default;

  // Every analysed frame, first: whether this frame goes to the sink. A sink
  // follows its switch here; `now` is steady-clock seconds. Cheap when off.
  virtual bool active(double now) = 0;
  // Only in a frame for which active() answered true.
  virtual void send(const TrackFrame& frame) = 0;
};

}  // namespace blob
