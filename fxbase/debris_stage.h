// Stage "debris" of the FXBase frame: the debris system, the shared target
// the main pass draws into when debris is on, and the drawing of the final
// frame from it. Its preparation decides, before any stage runs, whether
// this frame goes through the debris target at all.
#pragma once

#include "fxbase/debris.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/stage.h"
#include "fxbase/target_pool.h"

namespace fxbase {

class DebrisStage : public Stage {
 public:
  explicit DebrisStage(const StageSetup&) {}

  // With debris on: acquires the debris target and programs for the
  // internal size and offers the target to the main pass
  // (frame.debrisTarget); otherwise, or when that fails, the frame goes to
  // the intermediate or host destination. A failed compile stays failed
  // until release().
  void prepare(FrameContext& frame) override;
  // When the main pass drew into the debris target: simulates, cuts the
  // atlas and draws the final frame into the host framebuffer at the
  // viewport found on entry.
  void run(FrameContext& frame) override;
  // While debris has not run since the GL set-up, one program a frame:
  // makes it and draws its pass over no pixel with this frame's inputs, into
  // targets made for that draw and released after it.
  bool warmUp(FrameContext& frame) override;
  // Releases the programs, targets and the pool reference; the index and
  // the clocks carry on.
  void release() override;
  void forget() override { forgetSharedTarget(slot_); }

  DebrisSystem& system() { return system_; }
  const DebrisSystem& system() const { return system_; }

 private:
  bool ready(int width, int height);
  bool targetsReady(int width, int height);
  // Draws pass `pass` (the order of DebrisSystem::compileProgram) over no
  // pixel.
  void warmPass(const FrameContext& frame, int pass);
  DebrisStep stepInputs(const FrameContext& frame, TextureName picture, float seed) const;
  DebrisDraw drawInputs(const FrameContext& frame, TextureName picture) const;
  float aspect() const;

  // Programs the warm-up made and drew; kDebrisPrograms once debris ran.
  int warmUpStep_ = 0;

  DebrisSystem system_;
  CompileOnFirstNeed compile_;
  SharedTarget* slot_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace fxbase
