// Stage "main" of the FXBase frame: the effect's main program over the
// whole picture. It chooses where to draw (the debris target when the debris
// stage offers it, a reduced-size target shared through the pool when the
// blit stage can scale it up, else the host framebuffer), binds the frame's inputs (frame_inputs.h) and draws with the
// main program specialised on its switches while their values hold (main_variant.h), in tiles when the effect asks for
// them (main_tiles.h). The effect's hooks run around the draw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/gl/shader_program.h"
#include "framework/params.h"
#include "fxbase/main_tiles.h"
#include "fxbase/main_variant.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/stage.h"
#include "fxbase/target_pool.h"

namespace fxbase {

class MainStage : public Stage {
 public:
  explicit MainStage(const StageSetup& setup);

  // Chooses the program of this frame's draw. The first frame after GL
  // set-up compiles the main program specialised on its switch values.
  void prepare(FrameContext& frame) override;
  void run(FrameContext& frame) override;
  void release() override;
  void forget() override { forgetSharedTarget(intermediateSlot_); }

  // Draws the screen quad over `viewport` of the bound destination in the
  // tiles of mainTileRuns: `use` sets the uniforms of a selection right
  // before its rectangles are drawn. A scissor box the destination has is
  // kept, and the scissor state is left as it was found.
  static void drawInTiles(const ffglex::ScreenQuad& quad, const PixelRect& viewport, float reach,
                          const TileSelector& select, const std::function<void(std::uint64_t selection)>& use);

  // The shared reduced-size target last acquired (null until a frame is
  // drawn below full scale, and after release), and the size it was
  // acquired at (0 x 0 when the last reduced frame drew at full size).
  const SharedTarget* intermediateSlot() const { return intermediateSlot_; }
  int intermediateWidth() const { return intermediateWidth_; }
  int intermediateHeight() const { return intermediateHeight_; }

 private:
  MainDestination chooseDestination(const FrameContext& frame);
  // This frame's values of the main program's switches.
  std::vector<MainSwitch> switchValues(const FrameContext& frame) const;
  void bindInputs(ffglex::ShaderProgram& program, const FrameContext& frame, bool ownTarget, BoundTextures& textures);
  void draw(ffglex::ShaderProgram& program, const FrameContext& frame, bool ownTarget);

  EffectHooks& hooks_;
  const std::string mainText_;
  const bool genericInertia_;
  const bool motionReveal_;
  // Parameters that switch parts of the main program off at 0.
  std::vector<std::pair<std::string, ffglqs::BoundParameter>> switchParameters_;

  ffglex::ShaderProgram* drawProgram_ = nullptr;  // this frame's, chosen by prepare()
  ffglex::ShaderProgram specialisedProgram_;
  std::vector<FixedUniform> specialisedFixed_;
  bool specialisationTried_ = false;
  bool warmMainProgram_ = false;  // the main program is still to be drawn once
  SharedTarget* intermediateSlot_ = nullptr;
  int intermediateWidth_ = 0;
  int intermediateHeight_ = 0;
};

}  // namespace fxbase
