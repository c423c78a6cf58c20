// The TUIO sink: each analysed frame as the TUIO 1.1 blob bundles of
// tuio_bundle.h, to the destination VYX_TUIO or tuio.txt names (kTuioSwitch;
// port 3333 when only an address is given), so that any TUIO client
// receives the tracks.
//
// Streams stay apart: each instance's source is
// "VyxPlinset-<process id>-<instance>@<address>", the address being this
// machine's towards the destination, and session ids are issued from one
// counter for the whole process, so no two tracks of one process share one
// even for a client that ignores the source. A stream ends with a bundle
// whose alive list is empty.
//
// No GL: this lives in vyx_core.
#pragma once

#include <vector>

#include "blob/tuio_bundle.h"
#include "blob/udp_track_sink.h"

namespace blob {

// The TUIO output's switch, sender and open streams, process-wide.
TrackChannel& tuioChannel();

// The blob's area as a fraction of the picture within the box `box`: the
// share of its own box that the detection the track last matched filled,
// taken over to the (eased) box that is sent, so that it never exceeds
// box.w * box.h. Rounded down to a float.
float areaInBox(const BlobTrack& track, const PictureBox& box);

// The tracks as set messages carry them, frame to frame of one instance:
// session ids, and velocities from the tracks' own positions per host
// second. A track seen for the first time gets the process's next session
// id and moves at 0. A frame whose host time is not at least a millisecond
// past the frame before's (a host that sends no time, or the same time
// twice, or a jump back) measures nothing: tracks keep their velocities and
// accelerate by 0.
class TuioMotion {
 public:
  static constexpr double kMinStepSeconds = 0.001;

  TuioMotion();
  // The frame's live tracks as set messages carry them, in their order.
  const std::vector<TuioBlob>& update(const TrackFrame& frame);
  // The next frame starts a new stream: no velocity is measured against the
  // frame before; tracks keep their session ids.
  void restart() { started_ = false; }

 private:
  struct Entry {
    std::int32_t track;
    TuioBlob blob;
  };
  std::vector<Entry> current_;
  std::vector<Entry> previous_;
  std::vector<TuioBlob> blobs_;
  double previousTime_ = 0.0;
  bool started_ = false;
};

class TuioSink final : public UdpTrackSink {
 public:
  explicit TuioSink(LogLine log) : UdpTrackSink(tuioChannel(), log) {}
  ~TuioSink() override { finish(); }

 private:
  void writeFrame(const TrackFrame& frame, bool newStream, const DatagramOut& out) override;
  void writeClose(const DatagramOut& out) override;

  TuioMotion motion_;
  char source_[96] = {};
};

}  // namespace blob
