// Stage "stab" of the FXBase frame: the stabiliser, which smooths the
// input's transparent edges over time into a pair the size of the input's
// allocation, and the framework's motion reveal, which marks where the
// stabilised picture changes and keeps a fading trail of it. Runs while
// "Scope" is "Person" with "Edge_Smooth" on, or while the reveal is wanted;
// a pass that is switched on starts cold, since its pair holds an old picture.
#pragma once

#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "fxbase/frame_context.h"
#include "fxbase/render_target_pair.h"
#include "fxbase/sizing.h"

namespace fxbase {

class StabiliserStage {
 public:
  bool compile();
  // Sets frame.currentInput to the stabilised picture when it ran.
  // motionReveal: the effect's main wrapper has the framework's reveal.
  void run(FrameContext& frame, bool motionReveal);
  // The reveal trail for the main pass; not valid while none could be made.
  const RenderTarget& revealField() const { return revealPair_.current(); }
  void release();

 private:
  // The reveal's programs are compiled on first need; a failure disables
  // the reveal until release().
  bool revealReady();

  ShaderProgram stabiliserProgram_;
  ShaderProgram revealChangeProgram_;
  ShaderProgram revealProgram_;
  bool revealProgramFailed_ = false;
  RenderTargetPair stabilisedPair_;
  RenderTargetPair revealPair_;
  RenderTarget revealChange_;  // 0/1: changed since the previous stabilised frame
  int widthMade_ = 0;
  int heightMade_ = 0;
  bool stabiliserActive_ = false;
  bool revealActive_ = false;
  WarmUp stabiliserWarm_{kWarmUpFrames};
  WarmUp revealWarm_{kWarmUpFrames};
};

}  // namespace fxbase
