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
// binding and the next frame tries again), and binds what it made into the
// main program. The sizing and timing rules are in pass_sizing.h.
#pragma once

#include <GL/glew.h>

#include <array>
#include <memory>

#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "framework/params.h"
#include "fxbase/frame_context.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_sizing.h"
#include "fxbase/render_target_pair.h"

namespace fxbase {

// The most past frames the history keeps.
inline constexpr int kMaxHistoryFrames = 4;

class HistoryStage {
 public:
  struct Settings {
    int frames = 0;  // 1..kMaxHistoryFrames
    float scale = 0.5f;
    float interval = 0.1f;
  };

  bool compile();
  // The effect's "Delay" parameter, or null: it sets the capture interval.
  void useDelay(std::shared_ptr<ffglqs::Param> delay) { delay_ = std::move(delay); }
  void run(const FrameContext& frame, const Settings& settings);
  // echoTex0..3 (the newest capture first), echoAge and echoCount.
  void bindForMain(ShaderProgram& main, BoundTextures& textures, const FrameContext& frame, int frames) const;
  void release();

 private:
  ShaderProgram copyProgram_;
  std::shared_ptr<ffglqs::Param> delay_;
  std::array<RenderTarget, kMaxHistoryFrames> targets_;
  std::array<double, kMaxHistoryFrames> captureTimes_{};
  int writeIndex_ = 0;
  int widthMade_ = 0;
  int heightMade_ = 0;
  double lastCaptureTime_ = -1.0;
};

class PreStage {
 public:
  // Compiled by FXBase from the effect's assembled pre text.
  ShaderProgram& program() { return program_; }
  void run(const FrameContext& frame, const PreSizing& sizing);
  // preTex and preTexel into a program in use (the main or the state pass).
  void bindInto(ShaderProgram& program, BoundTextures& textures) const;
  void release();

 private:
  ShaderProgram program_;
  RenderTarget target_;
  int widthMade_ = 0;
  int heightMade_ = 0;
};

class StateStage {
 public:
  struct Settings {
    float scale = 1.0f;
    int iterations = 1;
  };

  // Compiled by FXBase from the effect's assembled state text.
  ShaderProgram& program() { return program_; }
  // `pre` is the pre stage when the effect has one: the state pass reads it.
  void run(const FrameContext& frame, const Settings& settings, const PreStage* pre);
  // stateTex, stateTexel and stateDt.
  void bindForMain(ShaderProgram& main, BoundTextures& textures) const;
  void release();

 private:
  ShaderProgram program_;
  RenderTargetPair pair_;
  int widthMade_ = 0;
  int heightMade_ = 0;
  double lastStateTime_ = -1.0;
  float stateDt_ = static_cast<float>(kDefaultFrameStep);
};

}  // namespace fxbase
