// Stage "debris" of the FXBase frame: the debris system, the shared target
// the main pass draws into when debris is on, and the drawing of the final
// frame from it. prepare() decides, before the main pass, whether this frame
// goes through the debris target at all.
#pragma once

#include "fxbase/debris.h"
#include "fxbase/frame_context.h"
#include "fxbase/materials.h"
#include "fxbase/target_pool.h"

namespace fxbase {

class DebrisStage {
 public:
  // Acquires the debris target and programs for the internal size; false
  // sends the frame to the intermediate or host destination instead. A
  // failed compile stays failed until release().
  bool prepare(int width, int height);
  // The shared target prepare() acquired (only after it answered true).
  const SharedTarget& target() const { return *slot_; }
  // Simulates, cuts the atlas and draws the final frame into the host
  // framebuffer at the viewport found on entry.
  void run(const FrameContext& frame, const MaterialRow& material);

  DebrisSystem& system() { return system_; }
  const DebrisSystem& system() const { return system_; }

  // Releases the programs, targets and the pool reference; the index and
  // the clocks carry on.
  void release();
  // For an instance destroyed without its GL clean-up: lets go of the pool
  // reference without a GL call.
  void forget() { forgetSharedTarget(slot_); }

 private:
  DebrisSystem system_;
  SharedTarget* slot_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool programsFailed_ = false;
};

}  // namespace fxbase
