#include "blob/tuio_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace blob {

static_assert(kMaxTuioBundleBytes <= kMaxDatagramBytes);

namespace {

const TuioBlob* findSession(const std::vector<TuioBlob>& blobs, std::int32_t session) {
  const auto found =
      std::find_if(blobs.begin(), blobs.end(), [session](const TuioBlob& entry) { return entry.session == session; });
  return found == blobs.end() ? nullptr : &*found;
}

// Frame ids count the process's TUIO bundles, whichever instance sends them:
// clients drop a bundle whose id is below the last one they took, so ids
// must keep rising across instances and across an instance made anew.
std::int32_t nextFrameId() {
  static std::int32_t last = 0;
  last = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
  return last;
}

}  // namespace

TuioMotion::TuioMotion() {
  current_.reserve(BlobAnalysis::kMaxTracks);
  previous_.reserve(BlobAnalysis::kMaxTracks);
}

const std::vector<TuioBlob>& TuioMotion::update(const TrackFrame& frame) {
  const double step = frame.hostTime - previousTime_;
  const bool measured = started_ && std::isfinite(step) && step >= kMinStepSeconds;
  previous_.swap(current_);
  current_.clear();
  for (const BlobTrack& track : frame.live) {
    const PictureBox box = pictureBox(track.box);
    TuioBlob entry;
    entry.session = track.id;
    entry.x = box.x;
    entry.y = box.y;
    entry.w = box.w;
    entry.h = box.h;
    entry.area = track.area;
    if (const TuioBlob* before = started_ ? findSession(previous_, track.id) : nullptr) {
      if (measured) {
        entry.vx = static_cast<float>((box.x - before->x) / step);
        entry.vy = static_cast<float>((box.y - before->y) / step);
        const double speedChange = std::hypot(entry.vx, entry.vy) - std::hypot(before->vx, before->vy);
        entry.acceleration = static_cast<float>(speedChange / step);
      } else {
        entry.vx = before->vx;
        entry.vy = before->vy;
      }
    }
    current_.push_back(entry);
  }
  previousTime_ = frame.hostTime;
  started_ = true;
  return current_;
}

std::size_t TuioSink::write(const TrackFrame& frame, bool newStream, char* buffer, std::size_t capacity) {
  if (newStream) motion_.restart();
  char source[32];
  std::snprintf(source, sizeof source, "VyxPlinset-%d", frame.instance);
  return writeTuioBundle(buffer, capacity, source, nextFrameId(), motion_.update(frame));
}

}  // namespace blob
