// GLYM_Plinset, the box-fill effect: dims the picture, fills the box of
// every tracked blob with a pixelated copy of the picture tinted by the
// blob's identity (blue, red, green), and outlines it. Its behaviour is its
// twelve parameters, its fragment source (effect/plinset.glsl) and the blob
// tracker it owns (blob/blob_tracker.h), which FXBase runs as the effect's
// component: it analyses the fields each frame and gives the main pass its
// tracks, tile by tile.
#pragma once

#include <memory>

#include "fxbase/fx_base.h"

namespace blob {
class BlobTracker;
}

class GLYM_Plinset : public FXBase {
 public:
  GLYM_Plinset();
  ~GLYM_Plinset() override;

  const blob::BlobTracker& tracker() const { return *tracker_; }
  blob::BlobTracker& tracker() { return *tracker_; }

 private:
  // Held apart so that the effect's header needs none of the tracker's: its
  // read-back, its tracking and its sinks stay the blob room's own.
  std::unique_ptr<blob::BlobTracker> tracker_;
};
