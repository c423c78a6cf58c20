#include "fxbase/main_stage.h"

#include <optional>

#include "framework/gl/scoped_bindings.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/sizing.h"
#include "fxbase_glsl.h"

namespace fxbase {

MainStage::Destination MainStage::run(const FrameContext& frame, float phase, bool debrisOn, DebrisStage& debris,
                                      const Draw& draw) {
  const int iw = frame.internal.width;
  const int ih = frame.internal.height;

  Destination destination = Destination::Host;
  if (debrisOn && debris.prepare(iw, ih)) {
    destination = Destination::Debris;
  } else if (frame.scale < kFullScaleThreshold) {
    if (copyProgram_.programName() == 0 && !copyProgramFailed_)
      copyProgramFailed_ = !compileAuxiliary(copyProgram_, fxbase_glsl::kCopyFs);
    if (copyProgram_.programName() != 0 && acquireSharedTarget(intermediateSlot_, iw, ih)) {
      destination = Destination::Intermediate;
      intermediateWidth_ = iw;
      intermediateHeight_ = ih;
    } else {
      // Drawn at full size into the host framebuffer instead.
      intermediateWidth_ = 0;
      intermediateHeight_ = 0;
    }
  }

  // The host destination is the framebuffer and viewport found on entry,
  // drawn with the host's blending, scissor and colour mask. A shared target
  // is exactly iw x ih and drawn without blending or scissor, so the main
  // draw writes every one of its pixels: it needs no clear first.
  std::optional<ScopedFramebufferBinding> target;
  std::optional<HostOutputScope> hostOutput;
  if (destination == Destination::Host) {
    hostOutput.emplace(frame.host);
  } else {
    const SharedTarget* slot = destination == Destination::Debris ? &debris.target() : intermediateSlot_;
    target.emplace(slot->target.framebuffer());
    glViewport(0, 0, iw, ih);
  }

  // Bar clock: a phase falling back by more than half a bar starts a new bar.
  if (lastBarPhase_ - 0.5f > phase) ++barCount_;
  lastBarPhase_ = phase;
  draw(destination, static_cast<float>(barCount_) + phase);
  return destination;
}

void MainStage::drawInTiles(const ScreenQuad& quad, const PixelRect& viewport, float reach, const TileSelector& select,
                            const std::function<void(std::uint64_t selection)>& use) {
  // The host's scissor box, when its framebuffer is the destination and it
  // has one, limits the tiles; the plugin's own targets have none.
  const ScissorScope scissor;
  const GLint* box = scissor.box();
  const PixelRect clip = scissor.on() ? PixelRect{box[0], box[1], box[2], box[3]} : viewport;

  // Each rectangle is drawn with the same quad as the whole destination and
  // only scissored: every pixel is shaded exactly as in one draw.
  glEnable(GL_SCISSOR_TEST);
  for (const TileRun& run : mainTileRuns(viewport, clip, reach, select)) {
    use(run.selection);
    glScissor(run.pixels.x, run.pixels.y, run.pixels.width, run.pixels.height);
    quad.draw();
  }
}

void MainStage::blit(const FrameContext& frame) {
  const HostOutputScope output(frame.host);
  ScopedProgramUse use(copyProgram_.programName());
  BoundTextures textures;
  textures.bind(copyProgram_, "src", 0, intermediateSlot_->target.texture());
  frame.quad.draw();
}

void MainStage::release() {
  copyProgram_.release();
  copyProgramFailed_ = false;
  releaseSharedTarget(intermediateSlot_);
  intermediateWidth_ = intermediateHeight_ = 0;
}

}  // namespace fxbase
