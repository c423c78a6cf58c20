// Stage "fields" of the FXBase frame: the analysis fields at 480 texels wide
// and the viewport's aspect. One pass reads the input once for the mask and,
// when the effect wants one, the motion field; a separable blur and a
// temporal smoothing make the mask field; the physics (a prep pass and one
// solve) turns it into the spring and body-velocity fields; above four million output pixels the
// inertia displacement is low-passed once here instead of per pixel. The
// stage also owns the frame step: the seconds between frames from the host
// time, measured once per frame here.
#pragma once

#include <array>

#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "fxbase/frame_context.h"
#include "fxbase/physics_passes.h"
#include "fxbase/render_target_pair.h"

namespace fxbase {

class FieldStage {
 public:
  // What the effect needs of the stage, fixed when it is set up.
  struct Needs {
    bool motionField = false;
    bool inertiaField = false;  // the generic inertia's low-pass target
  };

  void setNeeds(const Needs& needs) { needs_ = needs; }
  bool compile();
  // Makes the targets at width x height unless they exist at that size.
  // False when any cannot be made; then the whole set is made again on the
  // next call.
  bool ensureTargets(int width, int height);
  // Draws this frame's fields, measures the frame step and hands both on
  // through the frame.
  void run(FrameContext& frame);

  int width() const { return widthMade_; }
  int height() const { return heightMade_; }
  const RenderTarget& mask() const { return maskFieldPair_.current(); }
  const RenderTarget& motion() const { return motionFieldPair_.current(); }
  const RenderTarget& bodyVelocity() const { return bodyVelocityPair_.current(); }
  const RenderTarget& inertia() const { return inertiaTarget_; }
  double frameDt() const { return frameDt_; }

  // Channel `channel` of a field target copied into the red channel of a
  // one-channel float target of the field size; null when its program or
  // target cannot be made. Sets the GL viewport back as it found it.
  const RenderTarget* channelCopy(const RenderTarget& field, int channel, const ScreenQuad& quad);

  void release();

 private:
  void releaseTargets();

  Needs needs_;
  ShaderProgram maskProgram_;
  ShaderProgram blurProgram_;
  ShaderProgram fullFrameBlurProgram_;  // the blur of a coverage of 1 everywhere
  bool otherBlurDrawn_ = false;         // the blur program this frame does not use, drawn once
  ShaderProgram temporalProgram_;
  ShaderProgram inertiaProgram_;
  // Compiled on first need; a failure stays until release().
  ShaderProgram channelProgram_;
  bool channelProgramFailed_ = false;

  RenderTarget maskTarget_;
  RenderTarget blurScratch_;
  RenderTargetPair maskFieldPair_;
  RenderTargetPair motionFieldPair_;
  // [k] draws the mask and motion passes' results into the mask target and
  // motion member k at once (with a motion field only).
  std::array<MultiTargetFramebuffer, 2> maskMotionTargets_;
  // The body-velocity and spring pairs flip together (one shared index).
  RenderTargetPair bodyVelocityPair_;
  RenderTargetPair springPair_;
  PhysicsPasses physics_;
  // [k] draws the physics' two results into spring member k and
  // body-velocity member k at once.
  std::array<MultiTargetFramebuffer, 2> physicsTargets_;
  RenderTarget inertiaTarget_;
  RenderTarget channelTarget_;  // made on first need
  int widthMade_ = 0;
  int heightMade_ = 0;

  WarmUp maskWarm_{kWarmUpFrames};
  WarmUp motionWarm_{0};
  WarmUp physicsWarm_{0};

  double frameDt_ = kDefaultFrameStep;
  double lastPhysicsTime_ = -1.0;
};

}  // namespace fxbase
