#include "fxbase/debris_stage.h"

namespace fxbase {

void DebrisStage::prepare(FrameContext& frame) {
  if (frame.debrisOn && ready(frame.internal.width, frame.internal.height, frame.material.row))
    frame.debrisTarget = slot_;
}

bool DebrisStage::ready(int width, int height, int row) {
  return compile_.ensure(system_.programsReady(row), [this, row] { return system_.compilePrograms(row); }) &&
         targetsReady(width, height);
}

bool DebrisStage::targetsReady(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (!acquireSharedTarget(slot_, width, height)) return false;
  if (width == width_ && height == height_ && system_.targetsReady()) return true;
  // Made once and then kept: a new internal size only moves the debris
  // target in the pool, the particles carry on.
  if (!system_.targetsReady() && !system_.makeTargets()) return false;
  width_ = width;
  height_ = height;
  return true;
}

float DebrisStage::aspect() const {
  return height_ < 1 ? 1.7778f : static_cast<float>(width_) / static_cast<float>(height_);
}

DebrisStep DebrisStage::stepInputs(const FrameContext& frame, TextureName picture, float seed) const {
  DebrisStep step;
  step.picture = picture;
  step.physField = frame.physField;
  step.maskField = frame.maskField;
  step.useMotion = static_cast<bool>(frame.motionField);
  step.motionField = step.useMotion ? frame.motionField : frame.maskField;
  step.dt = static_cast<float>(frame.frameDt);
  step.amount = frame.debrisAmount;
  step.inertia = frame.inertia;
  step.seed = seed;
  step.aspect = aspect();
  step.collide = frame.collide;
  step.ground = frame.ground;
  step.material = kMaterials[static_cast<std::size_t>(clampMaterialIndex(frame.material.row))];
  return step;
}

DebrisDraw DebrisStage::drawInputs(const FrameContext& frame, TextureName picture) const {
  DebrisDraw draw;
  draw.picture = picture;
  draw.x = frame.viewport[0];
  draw.y = frame.viewport[1];
  draw.width = frame.width();
  draw.height = frame.height();
  draw.lastDt = static_cast<float>(frame.frameDt);
  draw.aspect = aspect();
  draw.ptime = static_cast<float>(system_.ptime());
  draw.materialRow = clampMaterialIndex(frame.material.row);
  return draw;
}

void DebrisStage::run(FrameContext& frame) {
  if (frame.destination != MainDestination::Debris) return;
  const TextureName picture{frame.mainPicture->target.texture()};
  const DebrisStep step = stepInputs(frame, picture, system_.advanceClock(frame.frameDt));
  system_.simulate(frame.quad, step);
  system_.cutAtlas(frame.quad, picture, step.aspect);
  system_.flip();

  const DebrisDraw draw = drawInputs(frame, picture);
  // The reach, lists and drawing passes share their units: each texture is
  // bound once.
  BoundTextures units;
  system_.listPieces(frame.quad, draw, units);

  const ffglex::HostOutputScope output(frame.host);
  system_.draw(frame.quad, draw, units);
}

int DebrisStage::programToWarm(int row) const {
  for (int k = 0; k < kDebrisSharedPrograms; ++k)
    if (!system_.programReady(k)) return k;
  // The drawing of the material chosen now first, as it is the likeliest
  // to be switched on; then every other material's.
  const int chosen = DebrisSystem::drawingProgramIndex(clampMaterialIndex(row));
  if (!system_.programReady(chosen)) return chosen;
  for (int k = kDebrisSharedPrograms; k < kDebrisPrograms; ++k)
    if (!system_.programReady(k)) return k;
  return -1;
}

bool DebrisStage::warmUp(FrameContext& frame) {
  if (warmUpEnded_ || compile_.failed()) return false;
  const int program = programToWarm(frame.material.row);
  if (program < 0) return false;
  // One program a frame, made as debris would make it and drawn over no
  // pixel with this frame's inputs and targets made as debris makes them,
  // so the driver compiles it for the state it will draw with. It goes on
  // while debris runs, for the materials not drawn yet. A failure ends the
  // warm-up, and debris switched on later fails as it would have.
  if (!targetsReady(frame.internal.width, frame.internal.height) ||
      !compile_.ensure(false, [this, program] { return system_.compileProgram(program); })) {
    warmUpEnded_ = true;
  } else {
    warmPass(frame, program);
  }
  // Targets are made for the warm-up's draw only: until debris runs, the
  // debris target is the pool's to share and the state takes no memory.
  if (!frame.debrisTarget) {
    releaseSharedTarget(slot_);
    system_.releaseTargets();
    width_ = height_ = 0;
  }
  return true;
}

void DebrisStage::warmPass(const FrameContext& frame, int program) {
  const TextureName picture{slot_->target.texture()};
  if (program == 0) {
    const NoPixelScope noPixel;
    system_.simulate(frame.quad, stepInputs(frame, picture, 1.0f));
  } else if (program == 1) {
    const NoPixelScope noPixel;
    system_.cutAtlas(frame.quad, picture, aspect());
  } else if (program == 2) {
    const NoPixelScope noPixel;
    BoundTextures units;
    system_.projectPieces(frame.quad, drawInputs(frame, picture), units);
  } else if (program == 3) {
    const NoPixelScope noPixel;
    system_.listPieces(frame.quad, drawInputs(frame, picture));
  } else {
    // The drawing reads the piece lists when they exist, as they do when it
    // runs: the lists target is made first, so the driver compiles the
    // drawing for the textures it will read.
    DebrisDraw draw = drawInputs(frame, picture);
    if (program >= kDebrisSharedPrograms) draw.materialRow = program - kDebrisSharedPrograms;
    {
      const NoPixelScope noPixel;
      system_.listPieces(frame.quad, draw);
    }
    const ffglex::HostOutputScope output(frame.host);
    const NoPixelScope noPixel;
    system_.draw(frame.quad, draw);
  }
}

void DebrisStage::release() {
  releaseSharedTarget(slot_);
  system_.release();
  width_ = height_ = 0;
  compile_.reset();
  warmUpEnded_ = false;
}

}  // namespace fxbase
