// Stage "blit" of the FXBase frame: a picture the main pass drew at a
// reduced render scale, scaled up into the host framebuffer by linear
// filtering. Its copy program is compiled on first need, when the frame
// starts below full scale; while it cannot be made, the main pass draws at
// full size into the host framebuffer instead.
#pragma once

#include "framework/gl/shader_program.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/stage.h"

namespace fxbase {

class BlitStage : public Stage {
 public:
  explicit BlitStage(const StageSetup&) {}

  // Below full scale: frame.blitReady while the copy program exists.
  void prepare(FrameContext& frame) override;
  void run(FrameContext& frame) override;
  void release() override;

 private:
  ffglex::ShaderProgram copyProgram_;
  CompileOnFirstNeed compile_;
};

}  // namespace fxbase
