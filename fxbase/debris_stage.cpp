#include "fxbase/debris_stage.h"

namespace fxbase {

void DebrisStage::prepare(FrameContext& frame) {
  if (frame.debrisOn && ready(frame.internal.width, frame.internal.height)) frame.debrisTarget = slot_;
}

bool DebrisStage::ready(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (!compile_.ensure(system_.programsReady(), [this] { return system_.compilePrograms(); })) return false;
  if (!acquireSharedTarget(slot_, width, height)) return false;
  if (width == width_ && height == height_ && system_.targetsReady()) return true;
  // Made once and then kept: a new internal size only moves the debris
  // target in the pool, the particles carry on.
  if (!system_.targetsReady() && !system_.makeTargets()) return false;
  width_ = width;
  height_ = height;
  return true;
}

void DebrisStage::run(FrameContext& frame) {
  if (frame.destination != MainDestination::Debris) return;
  const float aspect = height_ < 1 ? 1.7778f : static_cast<float>(width_) / static_cast<float>(height_);
  const float seed = system_.advanceClock(frame.frameDt);
  const TextureName picture{frame.mainPicture->target.texture()};
  const MaterialRow& material = kMaterials[static_cast<std::size_t>(clampMaterialIndex(frame.material.row))];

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
  step.aspect = aspect;
  step.collide = frame.collide;
  step.ground = frame.ground;
  step.material = material;
  system_.simulate(frame.quad, step);
  system_.cutAtlas(frame.quad, picture, aspect);
  system_.flip();

  DebrisDraw draw;
  draw.picture = picture;
  draw.width = frame.width();
  draw.height = frame.height();
  draw.lastDt = static_cast<float>(frame.frameDt);
  draw.aspect = aspect;
  draw.ptime = static_cast<float>(system_.ptime());
  draw.material = material;
  system_.listPieces(frame.quad, draw);

  const ffglex::HostOutputScope output(frame.host);
  system_.draw(frame.quad, draw);
}

void DebrisStage::release() {
  releaseSharedTarget(slot_);
  system_.release();
  width_ = height_ = 0;
  compile_.reset();
}

}  // namespace fxbase
