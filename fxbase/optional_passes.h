// The optional passes of the FXBase frame, run between the analysis fields
// and the main pass for effects that switch them on:
//   "hist"  keeps up to four past frames of the input (echoTex0..3), captured
//           at the history interval or the effect's "Delay";
//   "pre"   evaluates the effect's fxPre into a reduced-size float target
//           (preTex), for smooth content too costly to draw per output pixel;
//   "state" evaluates the effect's fxState into a ping-pong pair that carries
//           the effect's memory from frame to frame (stateTex).
// FXBase's stage functions (optional_passes.cpp) read the frame through the
// record below; the sizing and timing rules are in pass_sizing.h.
#pragma once

#include <GL/glew.h>

#include "fxbase/sizing.h"

namespace fxbase {

// What the optional passes read of the frame, filled by renderFrame after
// the field stage.
struct OptionalPassFrame {
  GLint viewport[4];      // x, y, w, h of the GL viewport found on entry
  InternalSize internal;  // size the main pass draws at
  GLuint currentInput;    // the input texture or the newest stabilised copy
  float maxU;
  float maxV;
  float fieldTexelX;
  float fieldTexelY;

  int width() const { return viewport[2]; }
  int height() const { return viewport[3]; }
};

}  // namespace fxbase
