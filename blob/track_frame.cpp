/*
 * Converts track boxes to picture coordinates and builds each frame's entered and exited lists by
 * comparing ids with the frame before, with a linear search per track.
 */
#include "blob/track_frame.h"

#include <algorithm>

namespace blob {

namespace {

bool holdsId(const std::vector<BlobTrack>& tracks, std::int32_t id) {
  return std::any_of(tracks.begin(), tracks.end(), [id](const BlobTrack& track) { return track.id == id; });
}

}  // namespace

PictureBox pictureBox(const BlobBox& box) {
  // Track boxes count y from the bottom of the picture upwards.
  PictureBox picture;
  picture.x = 0.5f * (box.x0 + box.x1);
  // The centre flips to count from the top: a box from 0.1 to 0.3 has its centre 0.2 above the
  // bottom, so 0.8 below the top.
  picture.y = 1.0f - 0.5f * (box.y0 + box.y1);
  picture.w = box.x1 - box.x0;
  picture.h = box.y1 - box.y0;
  return picture;
}

void diffTracks(const std::vector<BlobTrack>& previous, const std::vector<BlobTrack>& current,
                std::vector<BlobTrack>& entered, std::vector<BlobTrack>& exited) {
  entered.clear();
  exited.clear();
  for (const BlobTrack& track : current)
    if (!holdsId(previous, track.id)) entered.push_back(track);
  for (const BlobTrack& track : previous)
    if (!holdsId(current, track.id)) exited.push_back(track);
}

TrackFrameBuilder::TrackFrameBuilder() {
  // Sized once: a frame never allocates after this.
  previous_.reserve(BlobAnalysis::kMaxTracks);
  frame_.live.reserve(BlobAnalysis::kMaxTracks);
  frame_.entered.reserve(BlobAnalysis::kMaxTracks);
  frame_.exited.reserve(BlobAnalysis::kMaxTracks);
}

const TrackFrame& TrackFrameBuilder::next(int instance, std::int32_t frame, double hostTime,
                                          const std::vector<BlobTrack>& tracks) {
  // The swap moves the last frame's live tracks into previous_ without copying, and both vectors
  // keep their reserved capacity for the copy below.
  previous_.swap(frame_.live);
  // The clear comes after the swap so that a first or restarted frame compares against nothing,
  // whatever was live before.
  if (!started_) previous_.clear();
  started_ = true;
  frame_.live = tracks;
  diffTracks(previous_, frame_.live, frame_.entered, frame_.exited);
  frame_.instance = instance;
  frame_.frame = frame;
  frame_.hostTime = hostTime;
  return frame_;
}

}  // namespace blob
