/*
 * Turns each frame into the bundles of writeTrackFrame and keeps that frame's instance and live
 * tracks, so that closing the stream can send an exit for each of them.
 */
#include "blob/osc_sink.h"

#include <cfloat>
#include <cmath>

#include "blob/track_bundle.h"

namespace blob {

TrackChannel& oscChannel() {
  static TrackChannel channel(kOscSwitch);
  return channel;
}

OscSink::OscSink(LogLine log) : UdpTrackSink(oscChannel(), log) { live_.reserve(BlobAnalysis::kMaxTracks); }

void OscSink::writeFrame(const TrackFrame& frame, bool newStream, const DatagramOut& out) {
  static const std::vector<BlobTrack> kNone;
  TrackFrameInfo info;
  info.instance = frame.instance;
  info.frame = frame.frame;
  // Hosts may send anything as their time; receivers get a number.
  const bool representable = std::isfinite(frame.hostTime) && std::fabs(frame.hostTime) <= FLT_MAX;
  info.hostTime = representable ? static_cast<float>(frame.hostTime) : 0.0f;
  // On a new stream the listener has no frame before, so every live track goes out as entering and
  // no exits are sent.
  writeTrackFrame(info, frame.live, newStream ? frame.live : frame.entered, newStream ? kNone : frame.exited, out);
  instance_ = frame.instance;
  live_ = frame.live;
}

void OscSink::writeClose(const DatagramOut& out) { writeTrackExits(instance_, live_, out); }

}  // namespace blob
