// Stages "main" and "blit" of the FXBase frame, apart from the main draw
// itself: where the main pass draws (the host framebuffer at full scale, a
// reduced-size target shared through the pool, or the debris target), the
// bar clock it reads, and the copy of a reduced-size picture back into the
// host framebuffer. The main draw, with the effect's hooks, is FXBase's: run()
// calls it with the destination bound.
#pragma once

#include <functional>

#include "framework/gl/shader_program.h"
#include "fxbase/debris_stage.h"
#include "fxbase/frame_context.h"
#include "fxbase/main_tiles.h"
#include "fxbase/target_pool.h"

namespace fxbase {

class MainStage {
 public:
  enum class Destination { Host, Intermediate, Debris };
  using Draw = std::function<void(Destination destination, float beatClock)>;

  // Host bars elapsed before this frame's main pass counts a new one: what
  // the passes before it read.
  float beatClockBefore(float phase) const { return static_cast<float>(barCount_) + phase; }
  // Chooses the destination (the debris target when debris is on and can be
  // prepared, a shared target below full scale, else the host framebuffer),
  // binds it, advances the bar clock and draws.
  Destination run(const FrameContext& frame, float phase, bool debrisOn, DebrisStage& debris, const Draw& draw);
  // Draws the screen quad over `viewport` of the bound destination in the
  // tiles of mainTileRuns: `use` sets the uniforms of a selection right
  // before its rectangles are drawn. A scissor box the destination has is
  // kept, and the scissor state is left as it was found.
  static void drawInTiles(const ScreenQuad& quad, const PixelRect& viewport, float reach, const TileSelector& select,
                          const std::function<void(std::uint64_t selection)>& use);
  // Stage "blit": the reduced-size picture into the host framebuffer.
  void blit(const FrameContext& frame);

  // The shared reduced-size target last acquired (null until a frame is
  // drawn below full scale, and after release), and the size it was
  // acquired at (0 x 0 when the last reduced frame drew at full size).
  const SharedTarget* intermediateSlot() const { return intermediateSlot_; }
  int intermediateWidth() const { return intermediateWidth_; }
  int intermediateHeight() const { return intermediateHeight_; }

  void release();
  // For an instance destroyed without its GL clean-up.
  void forget() { forgetSharedTarget(intermediateSlot_); }

 private:
  // Compiled on first need; a failure keeps frames at full size until release().
  ShaderProgram copyProgram_;
  bool copyProgramFailed_ = false;
  SharedTarget* intermediateSlot_ = nullptr;
  int intermediateWidth_ = 0;
  int intermediateHeight_ = 0;
  int barCount_ = 0;
  float lastBarPhase_ = 0.0f;
};

}  // namespace fxbase
