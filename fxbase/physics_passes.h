// The body physics of the field stage, in two passes. The prep pass writes,
// at every texel of a float target that pads the field on each side, the
// optical flow's terms: the tracked signal's spatial gradient and its change
// since the last frame. The solve reads them once per position of its 5 x 5
// window (instead of five signal reads and one spring read each), together
// with the mask field and the last body-motion and spring fields, and
// writes the next spring and body-motion fields in one draw. The terms are
// linear in the signal, so this is the same maths in another order; only
// float rounding differs.
#pragma once

#include <cstdint>

#include "framework/gl/gl_names.h"
#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"

namespace fxbase {

using ffglex::TextureName;

// Texels of padding on each side of the terms' target: the window reaches 3
// field texels past a texel centre, and a filtered read one more.
inline constexpr int kFlowTermsPadding = 4;

class PhysicsPasses {
 public:
  struct Inputs {
    TextureName maskField;  // this frame's
    TextureName physField;  // the last frame's body motion
    TextureName spring;     // the last frame's
    float texelX = 0.0f;    // one field texel
    float texelY = 0.0f;
    float dt = 0.0f;  // the frame step, seconds
    float warm = 0.0f;
    float inertia = 0.0f;
  };

  bool compile();
  // The terms' target for a field of width x height, unless it exists.
  bool makeTarget(std::uint32_t fieldWidth, std::uint32_t fieldHeight);
  // Both passes; the solve draws into `into` (spring field at location 0,
  // body-motion field at location 1) at its size. Sets the viewport.
  void run(const Inputs& inputs, const ffglex::MultiTargetFramebuffer& into, const ffglex::ScreenQuad& quad);

  const ffglex::RenderTarget& flowTerms() const { return terms_; }
  void releaseTarget() { terms_.release(); }
  void release();

 private:
  ffglex::ShaderProgram prepProgram_;
  ffglex::ShaderProgram solveProgram_;
  ffglex::RenderTarget terms_;
};

}  // namespace fxbase
