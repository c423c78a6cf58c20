// The TUIO 1.1 form of one analysed frame's blob tracks: the protocol's 2D
// blob profile, one OSC bundle (time tag "immediately") per instance and
// frame, holding in this order
//
//   /tuio/2Dblb source <name>@<address> the instance's stream (see tuio_sink.h)
//   /tuio/2Dblb alive s...             the session id of every live track
//   /tuio/2Dblb set s x y a w h f X Y A m r
//                                      one for each live track
//   /tuio/2Dblb fseq f                 the bundle's frame id
//
// s is the track's session id (int32), the rest are floats: x, y the centre
// of the drawn box and w, h its size as fractions of the picture from its
// top-left corner, y downwards (PictureBox); a the angle, 0 (boxes are
// upright); f the blob's area as a fraction of the picture, at most w * h;
// X, Y its velocity in picture fractions per second and m the change of its
// speed per second; A and r, the rotation's velocity and acceleration, 0.
// TUIO clients tell entering and leaving tracks apart by the alive lists.
//
// A frame whose bundle would exceed one datagram (kMaxDatagramBytes) goes
// out as several bundles, each with the source, the whole alive list and the
// set messages that fit; all but the last carry frame id -1, which the
// protocol gives bundles that do not advance the frame count, and the last
// the frame's id. oscpack writes the messages; nothing here allocates.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blob/osc_packer.h"

namespace blob {

// The frame id of the bundles of a split frame but the last.
inline constexpr std::int32_t kTuioNoFrame = -1;

// One live track as a set message carries it.
struct TuioBlob {
  std::int32_t session = 0;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  float area = 0.0f;
  float vx = 0.0f, vy = 0.0f;
  float acceleration = 0.0f;
};

// Writes the frame as one bundle, or as several when it does not fit one
// datagram, handing each to `out`; answers how many. 0 when not even the
// source and alive messages fit (a source name far longer than the plugin's).
std::size_t writeTuioFrame(const char* source, std::int32_t frameId, const std::vector<TuioBlob>& blobs,
                           const DatagramOut& out);

}  // namespace blob
