#include "fxbase/main_stage.h"

#include <optional>

#include "framework/gl/gl_state.h"
#include "framework/gl/scoped_bindings.h"
#include "framework/plugin.h"
#include "fxbase/frame_inputs.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/sizing.h"

namespace fxbase {

MainStage::MainStage(const StageSetup& setup)
    : hooks_(setup.hooks),
      mainText_(setup.texts.main),
      genericInertia_(setup.effect.genericInertia),
      motionReveal_(setup.effect.motionReveal) {
  for (const std::string& name : setup.effect.mainSwitches)
    if (setup.parameters.findParameter(name))
      switchParameters_.emplace_back(name, setup.parameters.bindParameter(name, 0.0f));
}

MainDestination MainStage::chooseDestination(const FrameContext& frame) {
  if (frame.debrisTarget) return MainDestination::Debris;
  if (frame.scale >= kFullScaleThreshold) return MainDestination::Host;
  if (frame.blitReady && acquireSharedTarget(intermediateSlot_, frame.internal.width, frame.internal.height)) {
    intermediateWidth_ = frame.internal.width;
    intermediateHeight_ = frame.internal.height;
    return MainDestination::Intermediate;
  }
  // Drawn at full size into the host framebuffer instead.
  intermediateWidth_ = 0;
  intermediateHeight_ = 0;
  return MainDestination::Host;
}

void MainStage::run(FrameContext& frame) {
  frame.destination = chooseDestination(frame);

  // The host destination is the framebuffer and viewport found on entry,
  // drawn with the host's blending, scissor and colour mask. A shared target
  // is exactly the internal size and drawn without blending or scissor, so
  // the main draw writes every one of its pixels: it needs no clear first.
  std::optional<ffglex::ScopedFramebufferBinding> target;
  std::optional<ffglex::HostOutputScope> hostOutput;
  if (frame.destination == MainDestination::Host) {
    hostOutput.emplace(frame.host);
  } else {
    frame.mainPicture = frame.destination == MainDestination::Debris ? frame.debrisTarget : intermediateSlot_;
    target.emplace(frame.mainPicture->target.framebuffer());
    ffglex::glstate::viewport(0, 0, frame.internal.width, frame.internal.height);
  }
  draw(*drawProgram_, frame, frame.destination != MainDestination::Host);
}

std::vector<MainSwitch> MainStage::switchValues(const FrameContext& frame) const {
  std::vector<MainSwitch> switches;
  for (const auto& [name, parameter] : switchParameters_) switches.push_back({name, parameter.value()});
  // Without a reveal field the reveal look is off.
  if (motionReveal_ && !frame.revealField)
    for (MainSwitch& s : switches)
      if (s.name == "Motion_Mode") s.value = 0.0f;
  if (genericInertia_) switches.push_back({"fxInertiaPre", frame.inertiaPrefilter ? 1.0f : 0.0f, true});
  return switches;
}

void MainStage::prepare(FrameContext& frame) {
  const std::vector<MainSwitch> switches = switchValues(frame);
  if (!specialisationTried_ && hooks_.specialisesMainProgram()) {
    // Once per GL set-up. A program that fails to build leaves the main
    // program to draw every frame.
    specialisationTried_ = true;
    specialisedFixed_ = uniformsToFix(switches);
    if (!specialisedFixed_.empty())
      warmMainProgram_ = hooks_.compileEffectText(specialisedProgram_, fixUniforms(mainText_, specialisedFixed_));
  }
  const bool specialised = specialisedProgram_.programName() != 0 && fixedValuesHold(specialisedFixed_, switches);
  drawProgram_ = specialised ? &specialisedProgram_ : &hooks_.effectMainProgram();
}

void MainStage::bindInputs(ffglex::ShaderProgram& program, const FrameContext& frame, bool ownTarget,
                           BoundTextures& textures) {
  bindFrameInputs(program, kMainProgram, frame, textures);
  if (ownTarget)
    program.setVec2("resolution", static_cast<float>(frame.internal.width), static_cast<float>(frame.internal.height));
  if (genericInertia_) program.setFloat("fxInertiaPre", frame.inertiaField ? 1.0f : 0.0f);
  // The wrapper must not mix by whatever sits on the reveal's unit when
  // there is no reveal field (its program or targets could not be made).
  if (motionReveal_ && !frame.revealField) program.setFloat("Motion_Mode", 0.0f);
}

void MainStage::draw(ffglex::ShaderProgram& program, const FrameContext& frame, bool ownTarget) {
  ffglex::ShaderProgram& mainProgram = hooks_.effectMainProgram();
  if (warmMainProgram_) {
    // The frame that made the specialised program also draws the main
    // program once, over no pixel, with this frame's inputs: a driver that
    // compiles a program at its first draw (llvmpipe) does it now, not in
    // the frame that switches a part on.
    warmMainProgram_ = false;
    ffglex::ScopedProgramUse use(mainProgram.programName());
    BoundTextures textures;
    bindInputs(mainProgram, frame, ownTarget, textures);
    drawOverNoPixel(frame.quad);
  }
  // The effect base left the main program in use with its automatic and
  // parameter uniforms set, but the field passes switched programs since;
  // its uniform values are kept by the program. A specialised program gets
  // them here.
  ffglex::ScopedProgramUse use(program.programName());
  if (&program != &mainProgram) frame.uploadUniforms(program);
  BoundTextures textures;
  bindInputs(program, frame, ownTarget, textures);

  hooks_.beginMainDraw(program);
  if (hooks_.drawsMainInTiles()) {
    const PixelRect destination = ownTarget
                                      ? PixelRect{0, 0, frame.internal.width, frame.internal.height}
                                      : PixelRect{frame.viewport[0], frame.viewport[1], frame.width(), frame.height()};
    drawInTiles(
        frame.quad, destination, genericInertia_ ? inertiaReach(frame.inertia) : 0.0f,
        [this](const TileArea& area) { return hooks_.tileSelection(area); },
        [this, &program](std::uint64_t selection) { hooks_.useTileSelection(program, selection); });
  } else {
    frame.quad.draw();
  }
  hooks_.endMainDraw();
}

void MainStage::drawInTiles(const ffglex::ScreenQuad& quad, const PixelRect& viewport, float reach,
                            const TileSelector& select, const std::function<void(std::uint64_t selection)>& use) {
  // The host's scissor box, when its framebuffer is the destination and it
  // has one, limits the tiles; the plugin's own targets have none.
  const ScissorScope scissor;
  const GLint* box = scissor.box();
  const PixelRect clip = scissor.on() ? PixelRect{box[0], box[1], box[2], box[3]} : viewport;

  // Each rectangle is drawn with the same quad as the whole destination and
  // only scissored: every pixel is shaded exactly as in one draw.
  ffglex::glstate::scissorTest(true);
  for (const TileRun& run : mainTileRuns(viewport, clip, reach, select)) {
    use(run.selection);
    ffglex::glstate::scissorBox(run.pixels.x, run.pixels.y, run.pixels.width, run.pixels.height);
    quad.draw();
  }
}

void MainStage::release() {
  specialisedProgram_.release();
  specialisedFixed_.clear();
  specialisationTried_ = false;
  warmMainProgram_ = false;
  releaseSharedTarget(intermediateSlot_);
  intermediateWidth_ = intermediateHeight_ = 0;
}

}  // namespace fxbase
