#include "blob/tuio_bundle.h"

#include <osc/OscOutboundPacketStream.h>

namespace blob {

namespace {

constexpr const char* kProfile = "/tuio/2Dblb";

}  // namespace

std::size_t writeTuioBundle(char* buffer, std::size_t capacity, const char* source, std::int32_t frameId,
                            const std::vector<TuioBlob>& blobs) {
  // Boxes are upright and never turn.
  constexpr float kAngle = 0.0f;
  constexpr float kRotationVelocity = 0.0f;
  constexpr float kRotationAcceleration = 0.0f;
  try {
    osc::OutboundPacketStream out(buffer, capacity);
    out << osc::BeginBundleImmediate;
    out << osc::BeginMessage(kProfile) << "source" << source << osc::EndMessage;
    out << osc::BeginMessage(kProfile) << "alive";
    for (const TuioBlob& entry : blobs) out << static_cast<osc::int32>(entry.session);
    out << osc::EndMessage;
    for (const TuioBlob& entry : blobs) {
      out << osc::BeginMessage(kProfile) << "set" << static_cast<osc::int32>(entry.session) << entry.x << entry.y
          << kAngle << entry.w << entry.h << entry.area << entry.vx << entry.vy << kRotationVelocity
          << entry.acceleration << kRotationAcceleration << osc::EndMessage;
    }
    out << osc::BeginMessage(kProfile) << "fseq" << static_cast<osc::int32>(frameId) << osc::EndMessage;
    out << osc::EndBundle;
    return out.Size();
  } catch (const osc::Exception&) {
    return 0;  // out of room: this frame's bundle is dropped
  }
}

}  // namespace blob
