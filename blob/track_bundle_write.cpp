#include <osc/OscOutboundPacketStream.h>

#include <cstdio>

#include "blob/track_bundle.h"

namespace blob {

namespace {

// "/vyx/<instance>/<what>"; instance numbers are small, so this always fits.
struct Address {
  Address(int instance, const char* what) { std::snprintf(text, sizeof text, "/vyx/%d/%s", instance, what); }
  char text[48];
};

void writeBox(osc::OutboundPacketStream& out, const BlobBox& box) {
  const PictureBox picture = pictureBox(box);
  out << picture.x << picture.y << picture.w << picture.h;
}

void writeEvents(osc::OutboundPacketStream& out, const Address& address, const std::vector<BlobTrack>& tracks) {
  for (const BlobTrack& track : tracks) {
    out << osc::BeginMessage(address.text) << static_cast<osc::int32>(track.id);
    writeBox(out, track.box);
    out << osc::EndMessage;
  }
}

}  // namespace

std::size_t writeTrackBundle(char* buffer, std::size_t capacity, const TrackFrameInfo& info,
                             const std::vector<BlobTrack>& live, const std::vector<BlobTrack>& entered,
                             const std::vector<BlobTrack>& exited) {
  try {
    osc::OutboundPacketStream out(buffer, capacity);
    out << osc::BeginBundleImmediate;
    out << osc::BeginMessage(Address(info.instance, "frame").text) << static_cast<osc::int32>(info.frame)
        << info.hostTime << static_cast<osc::int32>(live.size()) << osc::EndMessage;
    writeEvents(out, Address(info.instance, "enter"), entered);
    const Address blobAddress(info.instance, "blob");
    for (const BlobTrack& track : live) {
      out << osc::BeginMessage(blobAddress.text) << static_cast<osc::int32>(track.id);
      writeBox(out, track.box);
      out << track.alpha << static_cast<osc::int32>(track.steps) << osc::EndMessage;
    }
    writeEvents(out, Address(info.instance, "exit"), exited);
    out << osc::EndBundle;
    return out.Size();
  } catch (const osc::Exception&) {
    return 0;  // out of room: this frame's bundle is dropped
  }
}

}  // namespace blob
