// The optional stages of the FXBase frame, run between the analysis fields
// and the main pass for effects that switch them on:
//   "hist"  keeps up to four past frames of the input (echoTex0..3), captured
//           at the history interval or the effect's "Delay";
//   "pre"   evaluates the effect's fxPre into a reduced-size float target
//           (preTex), for smooth content too costly to draw per output pixel;
//   "state" evaluates the effect's fxState into a ping-pong pair that carries
//           the effect's memory from frame to frame (stateTex).
// Each owns its program and targets, makes the targets when their size
// changes (recording 0 x 0 when that fails, so that the main pass skips the
// binding and the next frame tries again), and hands what it made on through
// the frame (frame_inputs.h binds it). A stage the effect did not switch on
// does nothing. The sizing and timing rules are in pass_sizing.h.
#pragma once

#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>

#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "framework/params.h"
#include "fxbase/effect_setup.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_sizing.h"
#include "fxbase/render_target_pair.h"
#include "fxbase/stage.h"

namespace fxbase {

class HistoryStage : public Stage {
 public:
  explicit HistoryStage(const StageSetup& setup);

  bool setUpGL() override;
  // Captures when due, and hands echoTex0..3 (the newest capture first),
  // echoAge and echoCount on.
  void run(FrameContext& frame) override;
  void release() override;

 private:
  void capture(const FrameContext& frame);

  const int frames_;  // 0: the effect keeps no history
  const PassSizes& sizes_;
  // The effect's "Delay" parameter, or null: it sets the capture interval.
  const std::shared_ptr<ffglqs::Param> delay_;
  ffglex::ShaderProgram copyProgram_;
  std::array<ffglex::RenderTarget, kMaxHistoryFrames> targets_;
  std::array<double, kMaxHistoryFrames> captureTimes_{};
  int writeIndex_ = 0;
  int widthMade_ = 0;
  int heightMade_ = 0;
  double lastCaptureTime_ = -1.0;
};

// The pre and state stages draw one of the effect's own texts, compiled at
// GL set-up like its main program, when the effect switched them on.
class EffectTextStage : public Stage {
 public:
  bool setUpGL() override { return !enabled_ || hooks_.compileEffectText(program_, text_); }

 protected:
  EffectTextStage(const StageSetup& setup, bool enabled, const std::string& text)
      : enabled_(enabled), sizes_(setup.effect.passSizes), text_(text), hooks_(setup.hooks) {}

  const bool enabled_;
  const PassSizes& sizes_;
  const std::string text_;
  EffectHooks& hooks_;
  ffglex::ShaderProgram program_;
  int widthMade_ = 0;
  int heightMade_ = 0;
};

class PreStage : public EffectTextStage {
 public:
  explicit PreStage(const StageSetup& setup) : EffectTextStage(setup, setup.effect.preEnabled, setup.texts.pre) {}

  // Hands preTex and preTexel on.
  void run(FrameContext& frame) override;
  void release() override;

 private:
  ffglex::RenderTarget target_;
};

class StateStage : public EffectTextStage {
 public:
  explicit StateStage(const StageSetup& setup) : EffectTextStage(setup, setup.effect.stateEnabled, setup.texts.state) {}

  // Hands stateTex, stateTexel and stateDt on.
  void run(FrameContext& frame) override;
  void release() override;

 private:
  RenderTargetPair pair_;
  double lastStateTime_ = -1.0;
  float stateDt_ = static_cast<float>(kDefaultFrameStep);
};

}  // namespace fxbase
