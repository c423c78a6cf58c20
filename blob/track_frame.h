// One analysed frame's tracks in the form every output format starts from:
// which instance sent them, the frame and the host's time, the live tracks
// and which of them entered and which left since the frame before. A sink
// (track_sink.h) turns it into its own format; nothing here knows one.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstdint>
#include <vector>

#include "blob/blob_analysis.h"

namespace blob {

struct TrackFrame {
  int instance = 0;  // the instance's number among those sending (from 1)
  std::int32_t frame = 0;
  double hostTime = 0.0;  // seconds, as the host sent them
  std::vector<BlobTrack> live;
  std::vector<BlobTrack> entered;  // live tracks that the frame before did not hold
  std::vector<BlobTrack> exited;   // tracks of the frame before that are gone, as they were then
};

// Centre and size of a box as fractions 0..1 of the picture, origin at its
// top-left corner, x to the right and y downwards, as image and tracking
// software count.
struct PictureBox {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
PictureBox pictureBox(const BlobBox& box);

// The tracks in `current` whose id `previous` lacks, and those of
// `previous` whose id `current` lacks, each in its list's order.
void diffTracks(const std::vector<BlobTrack>& previous, const std::vector<BlobTrack>& current,
                std::vector<BlobTrack>& entered, std::vector<BlobTrack>& exited);

// Makes each frame's TrackFrame from the tracks, remembering the frame
// before to tell which tracks entered and left. After a restart, or at
// first, every live track enters and none exits.
class TrackFrameBuilder {
 public:
  TrackFrameBuilder();
  const TrackFrame& next(int instance, std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks);
  void restart() { started_ = false; }

 private:
  TrackFrame frame_;
  std::vector<BlobTrack> previous_;
  bool started_ = false;
};

}  // namespace blob
