// GLYM_Plinset, the box-fill effect: dims the picture, fills the box of
// every tracked blob with a pixelated copy of the picture tinted by the
// blob's identity (blue, red, green), and outlines it. Its behaviour is its
// twelve parameters, its fragment source (effect/plinset.glsl) and the
// tracking it inherits from BlobFX.
#pragma once

#include "blob/blob_fx.h"

class GLYM_Plinset : public BlobFX {
 public:
  GLYM_Plinset();
};
