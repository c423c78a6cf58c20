// Stage "stab" of the FXBase frame: the stabiliser, which smooths the
// input's transparent edges over time into a pair the size of the input's
// allocation, and the framework's motion reveal, which marks where the
// stabilised picture changes and keeps a fading trail of it. Runs while
// "Scope" is "Person" with "Edge_Smooth" on, or while the reveal is wanted;
// a pass that is switched on starts cold, since its pair holds an old picture.
#pragma once

#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/render_target_pair.h"
#include "fxbase/sizing.h"
#include "fxbase/stage.h"

namespace fxbase {

class StabiliserStage : public Stage {
 public:
  explicit StabiliserStage(const StageSetup& setup) : motionReveal_(setup.effect.motionReveal) {}

  bool setUpGL() override;
  // Sets frame.currentInput to the stabilised picture when it ran, and
  // frame.revealField to the reveal trail while one exists.
  void run(FrameContext& frame) override;
  // Until the stabiliser has run: draws it once over no pixel, into a pair
  // made for that draw and released after it. Then, for an effect with the
  // motion reveal, until the reveal's two programs exist: makes one a frame
  // and draws it over no pixel likewise.
  bool warmUp(FrameContext& frame) override;
  void release() override;

 private:
  void runPasses(FrameContext& frame);
  // The stabilised pair's size for this frame's input.
  static PassSize pairSize(const FrameContext& frame);
  void drawStabiliser(const FrameContext& frame, bool wholePair);
  // The reveal's two passes: what changed since the previous stabilised
  // frame, then the fading trail of it, at the pair's size.
  void drawRevealChange(const FrameContext& frame);
  void drawReveal(const FrameContext& frame, const PassSize& size);
  // The reveal's programs are compiled on first need unless the warm-up made
  // them; a failure disables the reveal until release().
  bool revealReady();
  bool revealProgramsMade() const;
  // The change program, or the trail's; true when it exists.
  bool compileRevealProgram(bool change);
  bool warmStabiliser(FrameContext& frame);
  bool warmReveal(FrameContext& frame);

  const bool motionReveal_;  // the effect's main wrapper has the framework's reveal
  ffglex::ShaderProgram stabiliserProgram_;
  ffglex::ShaderProgram revealChangeProgram_;
  ffglex::ShaderProgram revealProgram_;
  CompileOnFirstNeed revealCompile_;
  RenderTargetPair stabilisedPair_;
  RenderTargetPair revealPair_;
  ffglex::RenderTarget revealChange_;  // 0/1: changed since the previous stabilised frame
  int widthMade_ = 0;
  int heightMade_ = 0;
  bool stabiliserActive_ = false;
  bool revealActive_ = false;
  bool stabiliserDrawn_ = false;
  WarmUp stabiliserWarm_{kWarmUpFrames};
  WarmUp revealWarm_{kWarmUpFrames};
};

}  // namespace fxbase
