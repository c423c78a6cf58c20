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
  // Until every debris program exists (the drawing of each material
  // included), one program a frame: makes it and draws its pass over no
  // pixel with this frame's inputs, into targets made for that draw and
  // released after it unless debris runs.
  bool warmUp(FrameContext& frame) override;
  // Releases the programs, targets and the pool reference; the index and
  // the clocks carry on.
  void release() override;
  void forget() override { forgetSharedTarget(slot_); }

  DebrisSystem& system() { return system_; }
  const DebrisSystem& system() const { return system_; }

 private:
  bool ready(int width, int height, int row);
  bool targetsReady(int width, int height);
  // The next program the warm-up makes (DebrisSystem::compileProgram's
  // numbering) with material row `row` chosen now; -1 when all exist.
  int programToWarm(int row) const;
  // Draws the pass of `program` over no pixel.
  void warmPass(const FrameContext& frame, int program);
  DebrisStep stepInputs(const FrameContext& frame, TextureName picture, float seed) const;
  DebrisDraw drawInputs(const FrameContext& frame, TextureName picture) const;
  float aspect() const;

  // Set when a warm-up step failed: the warm-up makes nothing more.
  bool warmUpEnded_ = false;

  DebrisSystem system_;
  CompileOnFirstNeed compile_;
  SharedTarget* slot_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace fxbase
