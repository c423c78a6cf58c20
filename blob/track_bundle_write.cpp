/*
 * Encodes track frames as OSC messages, one at a time in a 256-byte stack buffer, and packs them
 * with a BundlePacker, counting every bundle handed on; writeTrackFrame and writeTrackExits differ
 * only in which messages they write.
 */
#include <cstdio>

#include "blob/track_bundle.h"

namespace blob {

namespace {

// "/vyx/<instance>/<what>"; instance numbers are small, so this always fits.
struct Address {
  // snprintf cuts the text at 48 bytes rather than writing past the array.
  Address(int instance, const char* what) { std::snprintf(text, sizeof text, "/vyx/%d/%s", instance, what); }
  char text[48];
};

void writeBox(osc::OutboundPacketStream& out, const BlobBox& box) {
  const PictureBox picture = pictureBox(box);
  out << picture.x << picture.y << picture.w << picture.h;
}

// Encodes messages one at a time and packs them into bundles of one
// datagram each, starting a new bundle where the next message would not fit.
class MessageWriter {
 public:
  explicit MessageWriter(const DatagramOut& out) : packer_(out), message_(bytes_, sizeof bytes_) {}

  osc::OutboundPacketStream& begin(const Address& address) {
    message_.Clear();
    message_ << osc::BeginMessage(address.text);
    return message_;
  }
  void end() {
    message_ << osc::EndMessage;
    // A full bundle is sent first (counted only if it held a message), and the message then opens
    // the next bundle.
    if (!packer_.add(message_)) {
      if (packer_.finish()) ++bundles_;
      packer_.add(message_);  // alone it always fits: messages are a few dozen bytes
    }
  }
  void events(const Address& address, const std::vector<BlobTrack>& tracks) {
    for (const BlobTrack& track : tracks) {
      // Enter and exit messages share one layout: the id, then the picture box.
      writeBox(begin(address) << static_cast<osc::int32>(track.id), track.box);
      end();
    }
  }
  std::size_t finish() {
    if (packer_.finish()) ++bundles_;
    return bundles_;
  }

 private:
  BundlePacker packer_;
  char bytes_[256];
  osc::OutboundPacketStream message_;
  std::size_t bundles_ = 0;
};

}  // namespace

std::size_t writeTrackFrame(const TrackFrameInfo& info, const std::vector<BlobTrack>& live,
                            const std::vector<BlobTrack>& entered, const std::vector<BlobTrack>& exited,
                            const DatagramOut& out) {
  MessageWriter writer(out);
  writer.begin(Address(info.instance, "frame"))
      << static_cast<osc::int32>(info.frame) << info.hostTime << static_cast<osc::int32>(live.size());
  writer.end();
  writer.events(Address(info.instance, "enter"), entered);
  const Address blobAddress(info.instance, "blob");
  for (const BlobTrack& track : live) {
    osc::OutboundPacketStream& message = writer.begin(blobAddress);
    message << static_cast<osc::int32>(track.id);
    writeBox(message, track.box);
    // The age sent is the track's tracking steps.
    message << track.alpha << static_cast<osc::int32>(track.steps);
    writer.end();
  }
  writer.events(Address(info.instance, "exit"), exited);
  // Sends the last, partly filled bundle. A frame always holds its frame message, so it yields at
  // least one bundle, while writeTrackExits with no tracks yields none.
  return writer.finish();
}

std::size_t writeTrackExits(int instance, const std::vector<BlobTrack>& tracks, const DatagramOut& out) {
  MessageWriter writer(out);
  writer.events(Address(instance, "exit"), tracks);
  return writer.finish();
}

}  // namespace blob
