// Stage "fields" of the FXBase frame: the analysis fields at 480 texels wide
// and the viewport's aspect. One pass reads the input once for the mask and,
// when the effect wants one, the motion field; a separable blur and a
// temporal smoothing make the mask field; the physics (a prep pass and one
// solve) turns it into the spring field and the body motion (physField); above
// four million output pixels the inertia displacement is low-passed once here
// instead of per pixel. The stage also owns the frame step: the seconds
// between frames from the host time, measured once per frame here and
// written into the frame (FXBase starts the next frame with it). At its end
// the effect analyses the fields (EffectHooks::analyseFrame). Its targets
// are made at frame start, before any stage runs (start()).
#pragma once

#include <array>

#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/physics_passes.h"
#include "fxbase/render_target_pair.h"
#include "fxbase/stage.h"

namespace fxbase {

class FieldStage : public Stage, public AnalysisFields {
 public:
  explicit FieldStage(const StageSetup& setup);

  bool setUpGL() override;
  // Makes the targets at the frame's field size (ensureTargets); a frame
  // whose targets cannot be made is refused.
  bool start(FrameContext& frame) override;
  // Draws this frame's fields, measures the frame step and hands both on
  // through the frame, then lets the effect analyse the fields.
  void run(FrameContext& frame) override;
  void release() override;

  int width() const { return widthMade_; }
  int height() const { return heightMade_; }
  const ffglex::RenderTarget& mask() const override { return maskFieldPair_.current(); }
  const ffglex::RenderTarget& motion() const override { return motionFieldPair_.current(); }
  const ffglex::RenderTarget& physField() const { return physFieldPair_.current(); }
  const ffglex::RenderTarget& inertia() const { return inertiaTarget_; }
  const ffglex::RenderTarget* channelCopy(const ffglex::RenderTarget& field, int channel) override;

 private:
  // Makes the targets at width x height unless they exist at that size.
  // False when any cannot be made; then the whole set is made again on the
  // next call.
  bool ensureTargets(int width, int height);
  void releaseTargets();

  const bool motionFieldWanted_;
  const bool inertiaFieldWanted_;  // the generic inertia's low-pass target
  EffectHooks& hooks_;
  const ffglex::ScreenQuad& quad_;
  ffglex::ShaderProgram maskProgram_;
  ffglex::ShaderProgram blurProgram_;
  ffglex::ShaderProgram fullFrameBlurProgram_;  // the blur of a coverage of 1 everywhere
  bool otherBlurDrawn_ = false;                 // the blur program this frame does not use, drawn once
  ffglex::ShaderProgram temporalProgram_;
  ffglex::ShaderProgram inertiaProgram_;
  ffglex::ShaderProgram channelProgram_;
  CompileOnFirstNeed channelCompile_;

  ffglex::RenderTarget maskTarget_;
  ffglex::RenderTarget blurScratch_;
  RenderTargetPair maskFieldPair_;
  RenderTargetPair motionFieldPair_;
  // [k] draws the mask and motion passes' results into the mask target and
  // motion member k at once (with a motion field only).
  std::array<ffglex::MultiTargetFramebuffer, 2> maskMotionTargets_;
  // The body-motion and spring pairs flip together (one shared index).
  RenderTargetPair physFieldPair_;
  RenderTargetPair springPair_;
  PhysicsPasses physics_;
  // [k] draws the physics' two results into spring member k and
  // body-motion member k at once.
  std::array<ffglex::MultiTargetFramebuffer, 2> physicsTargets_;
  ffglex::RenderTarget inertiaTarget_;
  ffglex::RenderTarget channelTarget_;  // made on first need
  int widthMade_ = 0;
  int heightMade_ = 0;

  WarmUp maskWarm_{kWarmUpFrames};
  WarmUp motionWarm_{0};
  WarmUp physicsWarm_{0};

  double lastPhysicsTime_ = -1.0;
};

}  // namespace fxbase
