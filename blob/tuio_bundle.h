// The TUIO 1.1 form of one analysed frame's blob tracks: the protocol's 2D
// blob profile, one OSC bundle (time tag "immediately") per instance and
// frame, holding in this order
//
//   /tuio/2Dblb source <name>          "VyxPlinset-<instance>": each instance
//                                      is a source of its own
//   /tuio/2Dblb alive s...             the session id of every live track
//   /tuio/2Dblb set s x y a w h f X Y A m r
//                                      one for each live track
//   /tuio/2Dblb fseq f                 the bundle's frame id
//
// s is the track's id (int32), the rest are floats: x, y the centre of the
// drawn box and w, h its size as fractions of the picture from its top-left
// corner, y downwards (PictureBox); a the angle, 0 (boxes are upright); f the
// blob's measured area as a fraction of the picture; X, Y its velocity in
// picture fractions per second and m the change of its speed per second; A
// and r, the rotation's velocity and acceleration, 0. TUIO clients tell
// entering and leaving tracks apart by the alive lists.
//
// The writer fills a caller's buffer and never allocates. oscpack writes the
// OSC format.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace blob {

// Room for the largest bundle: 16 live tracks, any instance number.
inline constexpr std::size_t kMaxTuioBundleBytes = 2048;

// One live track as a set message carries it.
struct TuioBlob {
  std::int32_t session = 0;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  float area = 0.0f;
  float vx = 0.0f, vy = 0.0f;
  float acceleration = 0.0f;
};

// Writes the bundle into `buffer` and answers its size; 0 when it does not
// fit in `capacity`.
std::size_t writeTuioBundle(char* buffer, std::size_t capacity, const char* source, std::int32_t frameId,
                            const std::vector<TuioBlob>& blobs);

}  // namespace blob
