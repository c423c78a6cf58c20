/*
 * Turns each instance's analysed frames into TUIO blob bundles. TuioMotion keeps the previous
 * frame's entries by track id, which carries session ids over and lets velocity be measured.
 * TuioSink rebuilds its source name and restarts the motion whenever a new stream opens, then
 * writes each frame with the next process-wide frame id. Closing a stream writes one bundle with
 * an empty alive list.
 */
#include "blob/tuio_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/process.h"

namespace blob {

namespace {

// Counts from 1 for the whole process and wraps to 1 after the largest int32.
std::int32_t nextInProcess(std::int32_t& last) {
  // Wraps before the increment would overflow: after 2147483647 comes 1, so ids are never 0 or
  // negative and never equal kTuioNoFrame.
  last = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
  return last;
}

// Frame ids count the process's TUIO frames, whichever instance sends them:
// clients drop a bundle whose id is below the last one they took, so ids
// must keep rising across instances and across an instance made anew.
std::int32_t nextFrameId() {
  static std::int32_t last = 0;
  return nextInProcess(last);
}

std::int32_t nextSessionId() {
  static std::int32_t last = 0;
  return nextInProcess(last);
}

}  // namespace

TrackChannel& tuioChannel() {
  static TrackChannel channel(kTuioSwitch);
  return channel;
}

float areaInBox(const BlobTrack& track, const PictureBox& box) {
  const BlobBox& matched = track.targetBox;
  const double matchedArea = static_cast<double>(matched.x1 - matched.x0) * static_cast<double>(matched.y1 - matched.y0);
  // This is the share of the matched detection's box that the blob fills. For example, area 50 in
  // a 10 by 10 box gives 0.5, which becomes 0.1 in a 0.5 by 0.4 picture box; an empty matched box
  // counts as full.
  double fill = matchedArea > 0.0 ? track.area / matchedArea : 1.0;
  // Also catches a NaN share.
  if (!(fill > 0.0)) return 0.0f;
  fill = std::min(fill, 1.0);
  const double area = fill * static_cast<double>(box.w) * static_cast<double>(box.h);
  if (!(area > 0.0)) return 0.0f;
  float rounded = static_cast<float>(area);
  // The float nearest the double may lie above it; stepping one float towards 0 keeps the result
  // at or below fill * w * h.
  if (static_cast<double>(rounded) > area) rounded = std::nextafter(rounded, 0.0f);
  return rounded;
}

TuioMotion::TuioMotion() {
  current_.reserve(BlobAnalysis::kMaxTracks);
  previous_.reserve(BlobAnalysis::kMaxTracks);
  blobs_.reserve(BlobAnalysis::kMaxTracks);
}

const std::vector<TuioBlob>& TuioMotion::update(const TrackFrame& frame) {
  const double step = frame.hostTime - previousTime_;
  const bool measured = started_ && std::isfinite(step) && step >= kMinStepSeconds;
  // The last frame's entries become previous_; all three vectors were reserved for kMaxTracks, so
  // up to that many tracks cost no allocation.
  previous_.swap(current_);
  current_.clear();
  blobs_.clear();
  for (const BlobTrack& track : frame.live) {
    const PictureBox box = pictureBox(track.box);
    TuioBlob entry;
    entry.x = box.x;
    entry.y = box.y;
    entry.w = box.w;
    entry.h = box.h;
    entry.area = areaInBox(track, box);
    const auto before = std::find_if(previous_.begin(), previous_.end(),
                                     [&track](const Entry& known) { return known.track == track.id; });
    if (before == previous_.end()) {
      entry.session = nextSessionId();
    } else {
      entry.session = before->blob.session;
      if (measured) {
        // For example, x moving from 0.50 to 0.52 over a 0.02 s step gives vx 1.0; acceleration is
        // the change of speed, not of each component, per second.
        entry.vx = static_cast<float>((box.x - before->blob.x) / step);
        entry.vy = static_cast<float>((box.y - before->blob.y) / step);
        const double speedChange = std::hypot(entry.vx, entry.vy) - std::hypot(before->blob.vx, before->blob.vy);
        entry.acceleration = static_cast<float>(speedChange / step);
      } else if (started_) {
        entry.vx = before->blob.vx;
        entry.vy = before->blob.vy;
      }
    }
    current_.push_back({track.id, entry});
    blobs_.push_back(entry);
  }
  // The time is taken even when the step measured nothing, so the next step counts from this
  // frame.
  previousTime_ = frame.hostTime;
  started_ = true;
  return blobs_;
}

void TuioSink::writeFrame(const TrackFrame& frame, bool newStream, const DatagramOut& out) {
  if (newStream) {
    // snprintf cuts a longer name to 95 characters; the address is the one the sender found for
    // its current destination.
    motion_.restart();
    std::snprintf(source_, sizeof source_, "VyxPlinset-%lu-%d@%s", static_cast<unsigned long>(platform::processId()),
                  frame.instance, sender().localAddress().c_str());
  }
  writeTuioFrame(source_, nextFrameId(), motion_.update(frame), out);
}

void TuioSink::writeClose(const DatagramOut& out) {
  static const std::vector<TuioBlob> kNone;
  writeTuioFrame(source_, nextFrameId(), kNone, out);
}

}  // namespace blob
