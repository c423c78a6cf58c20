#include "blob/tuio_bundle.h"

namespace blob {

namespace {

constexpr const char* kProfile = "/tuio/2Dblb";

// Boxes are upright and never turn.
constexpr float kAngle = 0.0f;
constexpr float kRotationVelocity = 0.0f;
constexpr float kRotationAcceleration = 0.0f;

void writeSet(osc::OutboundPacketStream& out, const TuioBlob& entry) {
  out.Clear();
  out << osc::BeginMessage(kProfile) << "set" << static_cast<osc::int32>(entry.session) << entry.x << entry.y << kAngle
      << entry.w << entry.h << entry.area << entry.vx << entry.vy << kRotationVelocity << entry.acceleration
      << kRotationAcceleration << osc::EndMessage;
}

void writeFseq(osc::OutboundPacketStream& out, std::int32_t frameId) {
  out.Clear();
  out << osc::BeginMessage(kProfile) << "fseq" << static_cast<osc::int32>(frameId) << osc::EndMessage;
}

}  // namespace

std::size_t writeTuioFrame(const char* source, std::int32_t frameId, const std::vector<TuioBlob>& blobs,
                           const DatagramOut& out) {
  char sourceBytes[kMaxDatagramBytes], aliveBytes[kMaxDatagramBytes], bytes[kMaxDatagramBytes];
  osc::OutboundPacketStream sourceMessage(sourceBytes, sizeof sourceBytes);
  osc::OutboundPacketStream aliveMessage(aliveBytes, sizeof aliveBytes);
  osc::OutboundPacketStream message(bytes, sizeof bytes);
  try {
    sourceMessage << osc::BeginMessage(kProfile) << "source" << source << osc::EndMessage;
    aliveMessage << osc::BeginMessage(kProfile) << "alive";
    for (const TuioBlob& entry : blobs) aliveMessage << static_cast<osc::int32>(entry.session);
    aliveMessage << osc::EndMessage;
  } catch (const osc::Exception&) {
    return 0;  // a source name longer than a datagram
  }
  // Every frame id, -1 included, takes the same room.
  writeFseq(message, frameId);
  const std::size_t fseqBytes = message.Size();

  BundlePacker packer(out);
  std::size_t bundles = 0;
  std::size_t next = 0;
  do {
    packer.begin();
    if (!packer.add(sourceMessage) || !packer.add(aliveMessage)) return 0;
    const std::size_t first = next;
    for (; next < blobs.size(); ++next) {
      writeSet(message, blobs[next]);
      if (!packer.fits(message.Size() + 4 + fseqBytes)) break;
      packer.add(message);
    }
    // Not one set fits beside the source and alive messages: the rest of
    // the frame is dropped rather than sent as bundles that carry nothing.
    if (next == first && next < blobs.size()) return bundles;
    writeFseq(message, next == blobs.size() ? frameId : kTuioNoFrame);
    packer.add(message);
    packer.finish();
    ++bundles;
  } while (next < blobs.size());
  return bundles;
}

}  // namespace blob
