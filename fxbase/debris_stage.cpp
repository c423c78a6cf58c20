#include "fxbase/debris_stage.h"

namespace fxbase {

void DebrisStage::prepare(FrameContext& frame) {
  if (frame.debrisOn && ready(frame.internal.width, frame.internal.height)) frame.debrisTarget = slot_;
}

bool DebrisStage::ready(int width, int height) {
  return compile_.ensure(system_.programsReady(), [this] { return system_.compilePrograms(); }) &&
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
  draw.width = frame.width();
  draw.height = frame.height();
  draw.lastDt = static_cast<float>(frame.frameDt);
  draw.aspect = aspect();
  draw.ptime = static_cast<float>(system_.ptime());
  draw.material = kMaterials[static_cast<std::size_t>(clampMaterialIndex(frame.material.row))];
  return draw;
}

void DebrisStage::run(FrameContext& frame) {
  if (frame.destination != MainDestination::Debris) return;
  warmUpStep_ = kDebrisPrograms;
  const TextureName picture{frame.mainPicture->target.texture()};
  const DebrisStep step = stepInputs(frame, picture, system_.advanceClock(frame.frameDt));
  system_.simulate(frame.quad, step);
  system_.cutAtlas(frame.quad, picture, step.aspect);
  system_.flip();

  const DebrisDraw draw = drawInputs(frame, picture);
  system_.listPieces(frame.quad, draw);

  const ffglex::HostOutputScope output(frame.host);
  system_.draw(frame.quad, draw);
}

bool DebrisStage::warmUp(FrameContext& frame) {
  if (warmUpStep_ >= kDebrisPrograms || compile_.failed()) return false;
  const int step = warmUpStep_++;
  // One program a frame, made as debris would make it and drawn over no
  // pixel with this frame's inputs and targets made as debris makes them,
  // so the driver compiles it for the state it will draw with. A
  // failure ends the warm-up, and debris switched on later fails as it
  // would have.
  if (!targetsReady(frame.internal.width, frame.internal.height) ||
      !compile_.ensure(false, [this, step] { return system_.compileProgram(step); })) {
    warmUpStep_ = kDebrisPrograms;
  } else {
    warmPass(frame, step);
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

void DebrisStage::warmPass(const FrameContext& frame, int pass) {
  const TextureName picture{slot_->target.texture()};
  if (pass == 0) {
    const NoPixelScope noPixel;
    system_.simulate(frame.quad, stepInputs(frame, picture, 1.0f));
  } else if (pass == 1) {
    const NoPixelScope noPixel;
    system_.cutAtlas(frame.quad, picture, aspect());
  } else if (pass == 2) {
    const NoPixelScope noPixel;
    system_.listPieces(frame.quad, drawInputs(frame, picture));
  } else {
    // The drawing reads the piece lists when they exist, as they do when it
    // runs: the lists target is made first, so the driver compiles the
    // drawing for the textures it will read.
    {
      const NoPixelScope noPixel;
      system_.listPieces(frame.quad, drawInputs(frame, picture));
    }
    const ffglex::HostOutputScope output(frame.host);
    const NoPixelScope noPixel;
    system_.draw(frame.quad, drawInputs(frame, picture));
  }
}

void DebrisStage::release() {
  releaseSharedTarget(slot_);
  system_.release();
  width_ = height_ = 0;
  compile_.reset();
  warmUpStep_ = 0;
}

}  // namespace fxbase
