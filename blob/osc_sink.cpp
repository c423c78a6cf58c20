#include "blob/osc_sink.h"

#include <cfloat>
#include <cmath>

#include "blob/track_bundle.h"

namespace blob {

static_assert(kMaxBundleBytes <= kMaxDatagramBytes);

std::size_t OscSink::write(const TrackFrame& frame, bool newStream, char* buffer, std::size_t capacity) {
  static const std::vector<BlobTrack> kNone;
  TrackFrameInfo info;
  info.instance = frame.instance;
  info.frame = frame.frame;
  // Hosts may send anything as their time; receivers get a number.
  const bool representable = std::isfinite(frame.hostTime) && std::fabs(frame.hostTime) <= FLT_MAX;
  info.hostTime = representable ? static_cast<float>(frame.hostTime) : 0.0f;
  return writeTrackBundle(buffer, capacity, info, frame.live, newStream ? frame.live : frame.entered,
                          newStream ? kNone : frame.exited);
}

}  // namespace blob
